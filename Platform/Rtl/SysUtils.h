// Exceptions, formatting, text routines and local files of the run-time library.
#pragma once

#include "System.h"

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <variant>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Exceptions. Thrown by value, caught by reference; the class name is the platform's.

class Exception : public TObject, public std::exception {
  RTL_CLASS_INFO(Exception, TObject)
public:
  explicit Exception(const AnsiString& msg = AnsiString()) : FMessage(msg) {}
  const AnsiString& Message() const { return FMessage; }
  void SetMessage(const AnsiString& m) { FMessage = m; }
  const char* what() const noexcept override { return FMessage.c_str(); }
  int HelpContext = 0;

private:
  AnsiString FMessage;
};

#define RTL_EXCEPTION(Name, Parent)                                                \
  class Name : public Parent {                                                     \
    RTL_CLASS_INFO(Name, Parent)                                                   \
  public:                                                                          \
    using Parent::Parent;                                                          \
  };

RTL_EXCEPTION(EAbort, Exception)
RTL_EXCEPTION(EHeapException, Exception)
RTL_EXCEPTION(EOutOfMemory, EHeapException)
RTL_EXCEPTION(EInOutError, Exception)
RTL_EXCEPTION(EExternal, Exception)
RTL_EXCEPTION(EMathError, EExternal)
RTL_EXCEPTION(EInvalidOp, EMathError)
RTL_EXCEPTION(EZeroDivide, EMathError)
RTL_EXCEPTION(EOverflow, EMathError)
RTL_EXCEPTION(EUnderflow, EMathError)
RTL_EXCEPTION(EIntError, EExternal)
RTL_EXCEPTION(ERangeError, EIntError)
RTL_EXCEPTION(EIntOverflow, EIntError)
RTL_EXCEPTION(EConvertError, Exception)
RTL_EXCEPTION(EAssertionFailed, Exception)
RTL_EXCEPTION(EInvalidCast, Exception)
RTL_EXCEPTION(EInvalidPointer, Exception)
RTL_EXCEPTION(EOSError, Exception)
RTL_EXCEPTION(EVariantError, Exception)
RTL_EXCEPTION(EVariantTypeCastError, EVariantError)
RTL_EXCEPTION(EVariantOverflowError, EVariantError)
RTL_EXCEPTION(EStreamError, Exception)
RTL_EXCEPTION(EFileStreamError, EStreamError)
RTL_EXCEPTION(EFOpenError, EFileStreamError)
RTL_EXCEPTION(EFCreateError, EFileStreamError)
RTL_EXCEPTION(EReadError, EStreamError)
RTL_EXCEPTION(EEncodingError, Exception)

extern const char* const SInvalidOp;  // "Invalid floating point operation"

// Assertions name the message, the source unit and the line: "msg (Unit.cpp, line N)".
[[noreturn]] void AssertErrorHandler(const AnsiString& msg, const char* file, int line);
#define Assert(cond, msg)                                                          \
  do {                                                                             \
    if (!(cond)) ::AssertErrorHandler((msg), __FILE__, __LINE__);                  \
  } while (0)

// ---------------------------------------------------------------------------------------------
// The decimal digits of a floating-point value, shared by every routine that writes numbers so
// that they all round alike: |value| = 0.Digits * 10^Exponent, taken from the value's exact
// binary value and rounded half away from zero to at most `precision` significant digits and at
// most `decimals` digits after the decimal point.

struct TFloatRec {
  enum TKind { Finite, Infinite, NaN };
  TKind Kind = Finite;
  bool Negative = false;  // never set for a value that rounds to zero
  int Exponent = 0;
  std::string Digits;  // without trailing zeros; empty for zero
  // The digit at `index` counted from the first significant one, '0' beyond the stored ones.
  char DigitAt(int index) const {
    return index >= 0 && index < static_cast<int>(Digits.size()) ? Digits[static_cast<std::size_t>(index)] : '0';
  }
};
constexpr int NoDigitLimit = 1 << 20;
TFloatRec FloatToDecimal(long double v, int precision, int decimals);
// Keeps the first `keep` significant digits of rec, rounding half away from zero.
void RoundDecimal(TFloatRec& rec, int keep);
// The one spelling of infinity and NaN: "INF", "-INF", "NAN".
AnsiString FloatSpecialText(const TFloatRec& rec);

// ---------------------------------------------------------------------------------------------
// Format: the platform's %s, %d, %u, %x, %g, %f, %e, %n, %% with optional width and precision.
// %f and %n write `precision` decimals (2 by default), %e `precision` significant digits (15 by
// default) and a signed exponent of at least three digits, %g the general form below.

class TVarRec {
public:
  using Value = std::variant<int64_t, uint64_t, long double, AnsiString, const void*>;
  TVarRec(int v) : V(int64_t(v)) {}
  TVarRec(long v) : V(int64_t(v)) {}
  TVarRec(long long v) : V(int64_t(v)) {}
  TVarRec(unsigned v) : V(uint64_t(v)) {}
  TVarRec(unsigned long v) : V(uint64_t(v)) {}
  TVarRec(unsigned long long v) : V(uint64_t(v)) {}
  TVarRec(unsigned short v) : V(uint64_t(v)) {}
  TVarRec(short v) : V(int64_t(v)) {}
  TVarRec(double v) : V((long double)v) {}
  TVarRec(long double v) : V(v) {}
  TVarRec(const char* v) : V(AnsiString(v ? v : "")) {}
  TVarRec(const AnsiString& v) : V(v) {}
  TVarRec(const std::string& v) : V(AnsiString(v)) {}
  TVarRec(const void* p) : V(p) {}
  Value V;
};

AnsiString FormatV(const AnsiString& fmt, const std::vector<TVarRec>& args);
// The platform's general number form: fixed while the integer digits fit the precision and the
// magnitude is at least 0.00001, else scientific ("1E20", "1.5E-7").
AnsiString FormatGeneral(long double v, int precision, char decimalSep);

template <class... A> AnsiString Format(const AnsiString& fmt, const A&... args) {
  return FormatV(fmt, std::vector<TVarRec>{TVarRec(args)...});
}

// ---------------------------------------------------------------------------------------------
// Locale settings that the conversions read; filled from the user's locale at start, settable by tests.

struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  AnsiString ShortDateFormat = "M/d/yyyy";
  AnsiString LongDateFormat = "dddd, MMMM d, yyyy";
  AnsiString ShortTimeFormat = "h:nn AMPM";
  AnsiString LongTimeFormat = "h:nn:ss AMPM";
  AnsiString TimeAMString = "AM";
  AnsiString TimePMString = "PM";
  AnsiString TrueBoolStr = "True";
  AnsiString FalseBoolStr = "False";
  AnsiString ShortMonthNames[12];
  AnsiString LongMonthNames[12];
  AnsiString ShortDayNames[7];
  AnsiString LongDayNames[7];
  int TwoDigitYearCenturyWindow = 50;
};
extern TFormatSettings FormatSettings;
// The platform's defaults (English names, '.' decimal separator, M/d/yyyy).
TFormatSettings DefaultFormatSettings();
// Reads the user's locale (LC_NUMERIC, LC_TIME) into FormatSettings.
void GetLocaleFormatSettings();

// ---------------------------------------------------------------------------------------------
// Text routines.

AnsiString Trim(const AnsiString& s);       // drops codes 32 and below at both ends
AnsiString TrimLeft(const AnsiString& s);
AnsiString TrimRight(const AnsiString& s);
AnsiString UpperCase(const AnsiString& s);      // ASCII letters only
AnsiString LowerCase(const AnsiString& s);      // ASCII letters only
AnsiString AnsiUpperCase(const AnsiString& s);  // every cp1251 letter
AnsiString AnsiLowerCase(const AnsiString& s);
bool SameText(const AnsiString& a, const AnsiString& b);  // ASCII letters ignore case
int CompareText(const AnsiString& a, const AnsiString& b);
bool AnsiSameText(const AnsiString& a, const AnsiString& b);  // cp1251 letters ignore case
AnsiString StringOfChar(char c, int count);
AnsiString StrPasLimited(const char* p, std::size_t max);  // up to the first zero, at most max bytes

// ---------------------------------------------------------------------------------------------
// Local files. Names are cp1251 texts; they reach the file system as UTF-8.

// Only a regular file (through links) counts: a folder, FIFO, device or socket does not.
bool FileExists(const AnsiString& fileName);
// Something of that name exists (through links) that is neither a regular file nor a folder.
bool IsSpecialFile(const AnsiString& fileName);
bool DirectoryExists(const AnsiString& dirName);
AnsiString ExtractFileName(const AnsiString& path);  // after the last '/'
AnsiString ExtractFilePath(const AnsiString& path);  // up to and including the last '/'
AnsiString ExtractFileExt(const AnsiString& path);   // from the last '.' after the last '/'; else empty
AnsiString ExpandFileName(const AnsiString& path);
AnsiString IncludeTrailingPathDelimiter(const AnsiString& s);
std::string LocalPath(const AnsiString& fileName);   // the UTF-8 form handed to the OS
// The cp1251 form of a name that the file system gave (UTF-8). A name that cp1251 cannot hold,
// or that is no valid UTF-8, raises EEncodingError: it would reach the OS as another name.
AnsiString LocalNameToAnsi(std::string_view localName);
AnsiString SysErrorMessage(int errorCode);
