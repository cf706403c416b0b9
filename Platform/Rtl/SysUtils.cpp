/*
 * Supplies the runtime's helpers for strings, number formatting and file names, with text held as
 * single bytes in code page 1251. File names turn into UTF-8 through LocalPath on their way to the
 * OS, and names and messages from it come back through Utf8ToAnsi. Floating-point text is made in
 * two stages: FloatToDecimal produces exact decimal digits with an exponent and has RoundDecimal
 * cut them, then a text builder lays them out. FormatV parses a template, sends each argument down
 * that path or through its own integer, string and pointer cases, and pads the result. It takes
 * its separators from the global FormatSettings.
 */
#include "SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Unicode code points of the bytes 0x80..0xFF; 0x98 has no character and maps to U+0098.
constexpr char16_t kHigh[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039,
    0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408,
    0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB,
    0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

// Three bytes are enough, because the callers' values come from ASCII or the 16-bit table above.
// For example 0x0410 gives 0xD0 0x90.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Upper and lower case pairs of cp1251 beyond the two Cyrillic alphabets' main blocks.
constexpr unsigned char kUpperPairs[][2] = {
    {0x83, 0x81}, {0x90, 0x80}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9D, 0x8D}, {0x9E, 0x8E},
    {0x9F, 0x8F}, {0xA2, 0xA1}, {0xB3, 0xB2}, {0xB4, 0xA5}, {0xB8, 0xA8}, {0xBA, 0xAA},
    {0xBC, 0xA3}, {0xBE, 0xBD}, {0xBF, 0xAF}};

unsigned char AnsiUpperChar(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  // The main block's small letters 0xE0..0xFF lie 32 above their capitals 0xC0..0xDF.
  if (c >= 0xE0) return static_cast<unsigned char>(c - 32);
  // Each pair holds the small letter first, so 0xB8 becomes 0xA8; AnsiLowerChar searches the same
  // pairs the other way round. A byte without a pair is returned unchanged.
  for (auto& p : kUpperPairs)
    if (p[0] == c) return p[1];
  return c;
}

unsigned char AnsiLowerChar(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (c >= 0xC0 && c <= 0xDF) return static_cast<unsigned char>(c + 32);
  for (auto& p : kUpperPairs)
    if (p[1] == c) return p[0];
  return c;
}

}  // namespace

char32_t Cp1251ToUnicode(unsigned char b) { return b < 0x80 ? char32_t(b) : char32_t(kHigh[b - 0x80]); }

// Searches the table backwards: 0x20AC stands at index 8 and gives 0x88. The result is -1 when the
// code page has no such character, so callers must test it before narrowing to a char.
int UnicodeToCp1251(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == c) return 0x80 + i;
  return -1;
}

std::string AnsiToUtf8(std::string_view s) {
  std::string out;
  // Two bytes per character suit Cyrillic letters; characters that need three may make the string
  // grow.
  out.reserve(s.size() * 2);
  for (unsigned char b : s) AppendUtf8(out, Cp1251ToUnicode(b));
  return out;
}

AnsiString Utf8ToAnsi(std::string_view s) {
  AnsiString out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    char32_t c;
    std::size_t n;
    if (b < 0x80) { c = b; n = 1; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; n = 2; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; n = 3; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; n = 4; }
    else { out.push_back('?'); ++i; continue; }
    // A sequence cut off by the end of the input is malformed, and this test also keeps the loop
    // below inside the string.
    bool ok = i + n <= s.size();
    for (std::size_t k = 1; ok && k < n; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (t & 0x3F);
    }
    // Steps over one byte, not the whole sequence, so that decoding picks up again at the next
    // valid character. A string ending in the cut sequence 0xE2 0x82 gives two question marks.
    if (!ok) { out.push_back('?'); ++i; continue; }
    i += n;
    int m = UnicodeToCp1251(c);
    // A well-formed character outside the code page gives a single question mark, however many
    // bytes it took.
    out.push_back(m < 0 ? '?' : static_cast<char>(m));
  }
  return out;
}

// ---------------------------------------------------------------------------------------------

const char* const SInvalidOp = "Invalid floating point operation";

void AssertErrorHandler(const AnsiString& msg, const char* file, int line) {
  // Keeps what follows the last slash, so the message shows the file's name without its build
  // path.
  const char* base = std::strrchr(file, '/');
  base = base ? base + 1 : file;
  throw EAssertionFailed(Format("%s (%s, line %d)", msg.empty() ? AnsiString("Assertion failure") : msg,
                                AnsiString(base), line));
}

// ---------------------------------------------------------------------------------------------
// Format

namespace {

// printf in the C locale's form, whatever locale a toolkit has set for the process.
class CNumericScope {
public:
  // uselocale affects the calling thread alone and returns its previous locale, which the
  // destructor puts back, also when an exception leaves the scope.
  CNumericScope() : FOld(uselocale(Loc())) {}
  ~CNumericScope() { uselocale(FOld); }
  CNumericScope(const CNumericScope&) = delete;
  CNumericScope& operator=(const CNumericScope&) = delete;

private:
  static locale_t Loc() {
    // Created on first use and kept for the life of the process, so each scope costs two uselocale
    // calls.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
  }
  locale_t FOld;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Decimal digits

void RoundDecimal(TFloatRec& rec, int keep) {
  // The digits read as 0.d1d2d3... times ten to the power Exponent, and keep counts digits from
  // the first. Keep 0 can still round up: 0.6 without decimals is "6" with Exponent 0 and becomes
  // "1" with Exponent 1. A negative keep gives zero.
  std::string& d = rec.Digits;
  if (keep < static_cast<int>(d.size())) {
    // The digits are exact, so a 5 at the cut means half or more: away from zero.
    bool up = keep >= 0 && d[static_cast<std::size_t>(keep)] >= '5';
    d.resize(static_cast<std::size_t>(std::max(keep, 0)));
    if (up) {
      std::size_t i = d.size();
      while (i > 0 && d[i - 1] == '9') d[--i] = '0';
      if (i > 0) {
        ++d[i - 1];
      } else {
        // The carry ran through every kept digit: 9.96 cut to two digits goes from "99" to "00" to
        // "100", Exponent rises from 1 to 2, and the trim below leaves "1", that is 10.
        d.insert(d.begin(), '1');
        ++rec.Exponent;
      }
    }
    while (!d.empty() && d.back() == '0') d.pop_back();
  }
  // Everything was rounded away, so the sign goes too: -0.25 without decimals becomes 0, not -0.
  if (d.empty()) {
    rec.Exponent = 0;
    rec.Negative = false;
  }
}

TFloatRec FloatToDecimal(long double v, int precision, int decimals) {
  TFloatRec rec;
  if (std::isnan(v)) {
    rec.Kind = TFloatRec::NaN;
    return rec;
  }
  rec.Negative = std::signbit(v);
  if (std::isinf(v)) {
    rec.Kind = TFloatRec::Infinite;
    return rec;
  }
  if (v == 0) {
    // Negative zero is given out as plain zero, with no digits and no sign.
    rec.Negative = false;
    return rec;
  }
  // |v| = M * 2^(e-64) with a 64-bit M: at most 64 - e digits after the point and fewer than
  // e * log10(2) + 1 before it. Asked for that many, printf writes the exact expansion, with
  // nothing left to round in its own way.
  const long double a = std::fabs(v);
  int e;
  std::frexp(a, &e);
  // 0.30103 is a little above log10(2). For a value below 1 the result can be negative, as zeros
  // before the first digit need no room in exponent form: e = -100 gives -30 + 164 = 134 digits.
  const int leading = static_cast<int>(std::floor(e * 0.30103)) + 1;
  const int exactDigits = std::max(leading + std::max(64 - e, 0), 0);
  // The 32 extra bytes hold the first digit, the point, the exponent and the terminator; if they
  // do not suffice, the call is repeated with the length printf reported.
  std::string buf(static_cast<std::size_t>(exactDigits) + 32, '\0');
  int n;
  {
    CNumericScope c;
    n = std::snprintf(buf.data(), buf.size(), "%.*Le", exactDigits, a);
    if (n >= 0 && static_cast<std::size_t>(n) >= buf.size()) {
      buf.resize(static_cast<std::size_t>(n) + 1);
      n = std::snprintf(buf.data(), buf.size(), "%.*Le", exactDigits, a);
    }
  }
  buf.resize(static_cast<std::size_t>(std::max(n, 0)));
  const std::size_t epos = buf.find('e');
  if (epos == std::string::npos) throw EInvalidOp(SInvalidOp);  // printf failed: no digits to give
  for (std::size_t i = 0; i < epos; ++i)
    if (buf[i] >= '0' && buf[i] <= '9') rec.Digits.push_back(buf[i]);
  // printf puts the point after the first digit, this record before it, hence the + 1: 1.5 prints
  // as 1.5...e+00 and becomes "15" with Exponent 1.
  rec.Exponent = std::atoi(buf.c_str() + epos + 1) + 1;
  while (!rec.Digits.empty() && rec.Digits.back() == '0') rec.Digits.pop_back();
  // Both limits as a count of significant digits; long long keeps the sum from overflowing.
  const long long keep = std::min<long long>(precision, static_cast<long long>(rec.Exponent) + decimals);
  // With two decimals, 1234.5678 has Exponent 4 and keeps 6 digits. The lower bound can be -1
  // because RoundDecimal treats all negative counts alike.
  RoundDecimal(rec, static_cast<int>(std::clamp<long long>(keep, -1, NoDigitLimit)));
  return rec;
}

// Meant for records that are not Finite: whatever is not NaN comes out as an infinity.
AnsiString FloatSpecialText(const TFloatRec& rec) {
  if (rec.Kind == TFloatRec::NaN) return "NAN";
  return rec.Negative ? "-INF" : "INF";
}

namespace {

// Fixed notation with `decimals` digits after the separator, the integral digits grouped by
// `thousands` when it is not zero.
std::string FixedText(const TFloatRec& rec, int decimals, char decimalSep, char thousands) {
  // Stays "0" for values below 1, whose Exponent is zero or negative.
  std::string intPart(1, '0');
  if (rec.Exponent > 0) {
    intPart.resize(static_cast<std::size_t>(rec.Exponent));
    // Trailing zeros are stripped from Digits, so 1200 is "12" with Exponent 4; places are
    // therefore asked for through DigitAt instead of being indexed directly.
    for (int k = 0; k < rec.Exponent; ++k) intPart[static_cast<std::size_t>(k)] = rec.DigitAt(k);
  }
  std::string out = rec.Negative ? "-" : "";
  for (std::size_t k = 0; k < intPart.size(); ++k) {
    out.push_back(intPart[k]);
    std::size_t left = intPart.size() - 1 - k;
    // Counts the digits still to come, so groups form from the right: in 1234567 a separator
    // follows the 1, with 6 left, and the 4, with 3 left.
    if (thousands && left > 0 && left % 3 == 0) out.push_back(thousands);
  }
  if (decimals > 0) {
    out.push_back(decimalSep);
    // The position can start below zero: 0.05 is "5" with Exponent -1, so its two decimals are
    // places -1 and 0.
    for (int j = 0; j < decimals; ++j) out.push_back(rec.DigitAt(rec.Exponent + j));
  }
  return out;
}

// d.ddd with `digits` significant digits, then E, the exponent's sign and at least three digits.
std::string ScientificText(const TFloatRec& rec, int digits, char decimalSep) {
  std::string out = rec.Negative ? "-" : "";
  out.push_back(rec.DigitAt(0));
  if (digits > 1) {
    out.push_back(decimalSep);
    for (int j = 1; j < digits; ++j) out.push_back(rec.DigitAt(j));
  }
  // Zero has no digits and Exponent 0; without this case it would show an exponent of -1.
  int exp = rec.Digits.empty() ? 0 : rec.Exponent - 1;
  out.push_back('E');
  out.push_back(exp < 0 ? '-' : '+');
  std::string e = std::to_string(std::abs(exp));
  if (e.size() < 3) e.insert(0, 3 - e.size(), '0');
  return out + e;
}

}  // namespace

AnsiString FormatGeneral(long double v, int precision, char decimalSep) {
  // At least one digit is needed by the layouts below, and no more than 18 are given.
  precision = std::clamp(precision, 1, 18);
  const TFloatRec rec = FloatToDecimal(v, precision, NoDigitLimit);
  if (rec.Kind != TFloatRec::Finite) return FloatSpecialText(rec);
  if (rec.Digits.empty()) return "0";
  const std::string& digits = rec.Digits;
  const int exp = rec.Exponent - 1;  // of the first digit
  std::string out;
  // Plain notation holds while the integral part fits the precision: with 15 digits, 123456 has
  // exp 5 and stays plain, while 1E15 has exp 15 and takes the exponent form.
  if (exp < precision && std::fabs(v) >= 0.00001L) {
    if (exp < 0) {
      out = "0";
      out.push_back(decimalSep);
      // Restores the zeros between the separator and the first digit: 0.00123 has exp -3 and gets
      // two.
      out.append(static_cast<std::size_t>(-exp - 1), '0');
      out += digits;
    } else {
      std::string ip = digits.substr(0, std::min<std::size_t>(digits.size(), exp + 1));
      // Puts back integral zeros that were stripped: 1200 arrives as "12" with exp 3 and gets two.
      ip.append(static_cast<std::size_t>(exp + 1) - ip.size(), '0');
      out = ip;
      if (digits.size() > static_cast<std::size_t>(exp + 1)) {
        out.push_back(decimalSep);
        out += digits.substr(static_cast<std::size_t>(exp + 1));
      }
    }
  } else {
    out = digits.substr(0, 1);
    if (digits.size() > 1) {
      out.push_back(decimalSep);
      out += digits.substr(1);
    }
    // Unlike ScientificText, this form writes no plus sign and does not pad the exponent, as in
    // 1.5E20.
    out.push_back('E');
    out += std::to_string(exp);
  }
  if (rec.Negative) out.insert(out.begin(), '-');
  return out;
}

namespace {

// The bad template is passed as an argument, not as a template, so its own percent signs are not
// parsed again and this cannot recurse.
[[noreturn]] void FormatError(const AnsiString& fmt) {
  throw EConvertError(Format("Format '%s' invalid or incompatible with argument", fmt));
}

AnsiString Pad(const AnsiString& s, int width, bool left) {
  // A width of -1, meaning none was given, ends here too. Text longer than the width is not cut.
  if (width <= s.Length()) return s;
  AnsiString fill(static_cast<std::size_t>(width - s.Length()), ' ');
  return left ? s + fill : fill + s;
}

}  // namespace

AnsiString FormatV(const AnsiString& fmt, const std::vector<TVarRec>& args) {
  AnsiString out;
  // Arguments are taken in turn from here. An explicit index moves the counter, so "%1:s %s" uses
  // arguments 1 and 2, counted from 0.
  std::size_t next = 0;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c != '%') { out.push_back(c); continue; }
    if (++i >= fmt.size()) FormatError(fmt);
    if (fmt[i] == '%') { out.push_back('%'); continue; }
    // [index:] [-] [width] [.prec] type
    std::size_t start = i;
    int index = -1;
    while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i]))) ++i;
    // Leading digits may be an index or a width, and the colon decides. Without one the scan goes
    // back to start and reads them again as the width. A bare colon counts as index 0.
    if (i < fmt.size() && fmt[i] == ':') {
      index = std::atoi(fmt.c_str() + start);
      ++i;
    } else {
      i = start;
    }
    bool left = false;
    if (i < fmt.size() && fmt[i] == '-') { left = true; ++i; }
    int width = -1, prec = -1;
    if (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i]))) {
      width = 0;
      while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i]))) width = width * 10 + (fmt[i++] - '0');
    }
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      prec = 0;
      while (i < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[i]))) prec = prec * 10 + (fmt[i++] - '0');
    }
    if (i >= fmt.size()) FormatError(fmt);
    // Type letters are accepted in either case; hexadecimal digits come out in capitals for both.
    char type = static_cast<char>(std::tolower(static_cast<unsigned char>(fmt[i])));
    if (index >= 0) next = static_cast<std::size_t>(index);
    // Running out of arguments raises an error, while surplus arguments are ignored.
    if (next >= args.size()) FormatError(fmt);
    const TVarRec::Value& a = args[next++].V;
    AnsiString piece;
    char buf[128];
    switch (type) {
      case 's':
        if (auto* s = std::get_if<AnsiString>(&a)) piece = *s;
        else FormatError(fmt);
        // For strings the precision is a maximum length in bytes.
        if (prec >= 0 && piece.Length() > prec) piece.resize(static_cast<std::size_t>(prec));
        break;
      case 'd':
      case 'u':
      case 'x': {
        uint64_t mag;
        bool neg = false;
        if (auto* i64 = std::get_if<int64_t>(&a)) {
          neg = *i64 < 0 && type == 'd';
          // Negating in unsigned arithmetic also works for the smallest int64_t, whose positive
          // counterpart does not fit the signed type.
          mag = neg ? uint64_t(0) - uint64_t(*i64) : uint64_t(*i64);
          // A negative value under u shows its low 32 bits: -1 prints as 4294967295. Under x it
          // keeps all 64 bits.
          if (type == 'u' && *i64 < 0) mag = uint32_t(*i64);
        } else if (auto* u64 = std::get_if<uint64_t>(&a)) {
          mag = *u64;
        } else {
          FormatError(fmt);
        }
        std::snprintf(buf, sizeof buf, type == 'x' ? "%llX" : "%llu", static_cast<unsigned long long>(mag));
        AnsiString digits(buf);
        // For integers the precision is a minimum digit count: 42 with precision 5 gives 00042.
        // The sign is added afterwards and is not counted.
        if (prec > digits.Length()) digits = AnsiString(static_cast<std::size_t>(prec - digits.Length()), '0') + digits;
        piece = neg ? "-" + digits : digits;
        break;
      }
      case 'g':
      case 'f':
      case 'e':
      case 'n': {
        long double v;
        if (auto* f = std::get_if<long double>(&a)) v = *f;
        else FormatError(fmt);
        const char sep = FormatSettings.DecimalSeparator;
        if (type == 'g') {
          piece = FormatGeneral(v, prec < 0 ? 15 : prec, sep);
          break;
        }
        // The number means significant digits for e, 15 by default and at least 1, but decimals
        // for f and n, 2 by default. The call below therefore passes it as a different limit.
        const int digits = type == 'e' ? (prec < 0 ? 15 : std::max(prec, 1)) : (prec < 0 ? 2 : prec);
        const TFloatRec rec = type == 'e' ? FloatToDecimal(v, digits, NoDigitLimit)
                                          : FloatToDecimal(v, NoDigitLimit, digits);
        if (rec.Kind != TFloatRec::Finite) piece = FloatSpecialText(rec);
        else if (type == 'e') piece = ScientificText(rec, digits, sep);
        else piece = FixedText(rec, digits, sep, type == 'n' ? FormatSettings.ThousandSeparator : 0);
        break;
      }
      case 'p': {
        const void* const* p = std::get_if<const void*>(&a);
        if (!p) FormatError(fmt);
        std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(*p)));
        piece = buf;
        break;
      }
      default:
        FormatError(fmt);
    }
    out += Pad(piece, width, left);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------

TFormatSettings DefaultFormatSettings() {
  static const char* shortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static const char* longMonths[12] = {"January", "February", "March", "April", "May", "June", "July",
                                       "August", "September", "October", "November", "December"};
  static const char* shortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* longDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  TFormatSettings fs;
  // The name tables count from 0: January and Sunday are at index 0.
  for (int i = 0; i < 12; ++i) {
    fs.ShortMonthNames[i] = shortMonths[i];
    fs.LongMonthNames[i] = longMonths[i];
  }
  for (int i = 0; i < 7; ++i) {
    fs.ShortDayNames[i] = shortDays[i];
    fs.LongDayNames[i] = longDays[i];
  }
  return fs;
}

// Filled during static initialisation, so initialisers in other source files cannot rely on it
// being ready. FormatV reads it without a lock.
TFormatSettings FormatSettings = DefaultFormatSettings();

// ---------------------------------------------------------------------------------------------

AnsiString TrimLeft(const AnsiString& s) {
  // Bytes up to 32 count as blank, control characters included. The unsigned cast matters where
  // char is signed: letters from 0x80 up would be negative and get trimmed.
  std::size_t b = 0;
  while (b < s.size() && static_cast<unsigned char>(s[b]) <= 32) ++b;
  return s.substr(b);
}

AnsiString TrimRight(const AnsiString& s) {
  std::size_t e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(0, e);
}

AnsiString Trim(const AnsiString& s) { return TrimRight(TrimLeft(s)); }

// Changes ASCII letters alone; AnsiUpperCase also covers the code page's other letters.
AnsiString UpperCase(const AnsiString& s) {
  AnsiString r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

AnsiString LowerCase(const AnsiString& s) {
  AnsiString r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

AnsiString AnsiUpperCase(const AnsiString& s) {
  AnsiString r(s);
  for (char& c : r) c = static_cast<char>(AnsiUpperChar(static_cast<unsigned char>(c)));
  return r;
}

AnsiString AnsiLowerCase(const AnsiString& s) {
  AnsiString r(s);
  for (char& c : r) c = static_cast<char>(AnsiLowerChar(static_cast<unsigned char>(c)));
  return r;
}

// Ignores ASCII case and orders by byte value, not alphabetically by language. As both sides are
// folded to capitals, an underscore (0x5F) sorts after the letters.
int CompareText(const AnsiString& a, const AnsiString& b) {
  std::string ua = UpperCase(a), ub = UpperCase(b);
  return ua.compare(ub) < 0 ? -1 : (ua == ub ? 0 : 1);
}

bool SameText(const AnsiString& a, const AnsiString& b) { return UpperCase(a) == UpperCase(b); }
bool AnsiSameText(const AnsiString& a, const AnsiString& b) { return AnsiUpperCase(a) == AnsiUpperCase(b); }

AnsiString StringOfChar(char c, int count) { return count > 0 ? AnsiString(static_cast<std::size_t>(count), c) : AnsiString(); }

// Stops at max before looking at the next byte, so a fixed-size field filled to its end needs no
// terminator.
AnsiString StrPasLimited(const char* p, std::size_t max) {
  if (!p) return AnsiString();
  std::size_t n = 0;
  while (n < max && p[n]) ++n;
  return AnsiString(std::string_view(p, n));
}

// ---------------------------------------------------------------------------------------------

std::string LocalPath(const AnsiString& fileName) { return AnsiToUtf8(fileName); }

bool FileExists(const AnsiString& fileName) {
  if (fileName.empty()) return false;
  struct stat st;
  // stat follows symbolic links, so a link to a regular file counts. Any failure, such as a
  // directory that may not be searched, reads as false.
  return ::stat(LocalPath(fileName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsSpecialFile(const AnsiString& fileName) {
  if (fileName.empty()) return false;
  struct stat st;
  return ::stat(LocalPath(fileName).c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

AnsiString LocalNameToAnsi(std::string_view localName) {
  AnsiString name = Utf8ToAnsi(localName);
  // Utf8ToAnsi puts a question mark where a character does not fit, so converting back and
  // comparing reveals the loss; a name with a real question mark passes.
  if (AnsiToUtf8(name) != localName)
    throw EEncodingError("The name holds characters that code page 1251 cannot represent");
  return name;
}

bool DirectoryExists(const AnsiString& dirName) {
  if (dirName.empty()) return false;
  struct stat st;
  return ::stat(LocalPath(dirName).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

AnsiString ExtractFileName(const AnsiString& path) {
  std::size_t p = path.rfind('/');
  // A path ending in a slash has an empty file name. This part and ExtractFilePath's, which keeps
  // the slash, join up to the original path.
  return p == std::string::npos ? path : AnsiString(path.substr(p + 1));
}

AnsiString ExtractFilePath(const AnsiString& path) {
  std::size_t p = path.rfind('/');
  return p == std::string::npos ? AnsiString() : AnsiString(path.substr(0, p + 1));
}

AnsiString ExtractFileExt(const AnsiString& path) {
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "a.b/c" has no extension. The dot is part
  // of the result, and ".profile" is all extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return AnsiString();
  return path.substr(dot);
}

AnsiString ExpandFileName(const AnsiString& path) {
  std::error_code ec;
  // The name is completed from the current directory and its "." and ".." parts are folded as
  // text, so the file need not exist and links are not resolved.
  auto p = std::filesystem::absolute(std::filesystem::path(LocalPath(path)), ec);
  if (ec) return path;
  return Utf8ToAnsi(p.lexically_normal().string());
}

AnsiString IncludeTrailingPathDelimiter(const AnsiString& s) {
  return (!s.empty() && s.back() == '/') ? s : s + "/";
}

// strerror may reuse its buffer on a later call, so the text is converted into a string of its own
// at once.
AnsiString SysErrorMessage(int errorCode) { return Utf8ToAnsi(std::strerror(errorCode)); }
