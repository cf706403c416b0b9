/*
 * Turns text into numbers, currency, booleans and dates and back, by the separators, names and
 * patterns in the global FormatSettings. A TryStrTo function reports failure by its result; the
 * StrTo function of the same kind calls it and raises EConvertError. A date-time is one
 * floating-point number, whole days plus the time as a fraction, which SplitDateTime takes apart
 * for decoding and formatting. FormatFloat and FormatDateTime interpret pattern strings.
 * GetLocaleFormatSettings refills FormatSettings from the environment, so it changes what later
 * calls accept and write.
 */
#include "Conversions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <langinfo.h>
#include <limits>
#include <locale.h>
#include <vector>

namespace {

// Numbers are read in the C locale's form after our separators are put back, so a
// process locale set by a toolkit (setlocale(LC_ALL, "")) cannot change them.
locale_t CLocale() {
  // Created once at the first use and kept for the life of the program, so it is not freed after a
  // call.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// Only ASCII letters change; other bytes, the Cyrillic letters of cp1251 among them, pass as they
// are.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

[[noreturn]] void ConvertError(const char* fmt, const AnsiString& s) { throw EConvertError(Format(fmt, s)); }

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  char u = Upper(c);
  return u >= 'A' && u <= 'F' ? u - 'A' + 10 : -1;
}

// Leading blanks, an optional sign, then decimal digits or $ and hexadecimal digits; nothing may
// follow. The magnitude may not pass the limit of the sign, hexadecimal ones included, so $FFFFFFFF
// is too large for 32 bits rather than -1.
bool ParseInteger(const AnsiString& s, int64_t lo, int64_t hi, int64_t& out) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  const unsigned base = i < s.size() && s[i] == '$' ? 16 : 10;
  if (base == 16) ++i;
  if (i == s.size()) return false;
  // The magnitude is built unsigned and has its own limit for each sign: for 32 bits 2147483647
  // without a minus and 2147483648 with one, which lets the lowest value be read.
  const uint64_t limit = neg ? uint64_t(0) - uint64_t(lo) : uint64_t(hi);
  uint64_t mag = 0;
  for (; i < s.size(); ++i) {
    int d = base == 16 ? HexValue(s[i]) : (IsDigit(s[i]) ? s[i] - '0' : -1);
    if (d < 0) return false;
    // Tested before the multiplication, so mag cannot overflow. At the last digit of 2147483648
    // mag is 214748364, above (2147483647 - 8) / 10 = 214748363, and the text is refused. After a
    // minus the limit is one higher, the quotient is 214748364 and the digit passes.
    if (mag > (limit - static_cast<unsigned>(d)) / base) return false;
    mag = mag * base + static_cast<unsigned>(d);
  }
  // Negating in unsigned arithmetic also reaches the lowest 64-bit value, whose magnitude has no
  // signed form.
  out = neg ? static_cast<int64_t>(uint64_t(0) - mag) : static_cast<int64_t>(mag);
  return true;
}

// The digits that FormatFloat starts from: |v| to 15 significant digits.
TFloatRec ToDecimal(Extended v) { return FloatToDecimal(std::fabs(v), 15, NoDigitLimit); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Integers

bool TryStrToInt(const AnsiString& s, int32_t& value) {
  // The limits passed here are those of 32 bits, so the cast below loses nothing. A refused text
  // leaves value as it was.
  int64_t v;
  if (!ParseInteger(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

int32_t StrToInt(const AnsiString& s) {
  int32_t v;
  if (!TryStrToInt(s, v)) ConvertError("'%s' is not a valid integer value", s);
  return v;
}

bool TryStrToInt64(const AnsiString& s, int64_t& value) {
  return ParseInteger(s, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), value);
}

int64_t StrToInt64(const AnsiString& s) {
  int64_t v;
  if (!TryStrToInt64(s, v)) ConvertError("'%s' is not a valid integer value", s);
  return v;
}

AnsiString IntToStr(int32_t v) { return std::to_string(v); }
AnsiString IntToStr(int64_t v) { return std::to_string(v); }
AnsiString IntToStr(uint32_t v) { return std::to_string(v); }

// ---------------------------------------------------------------------------------------------
// Floating point

bool TryStrToFloat(const AnsiString& s, Extended& value) {
  // The text is checked and copied piece by piece into c, so strtold_l gets only a complete
  // number. One digit on either side of the separator is enough: with a comma as separator ",5"
  // and "5," pass, "," alone does not. Thousands separators are not skipped here, unlike in
  // ParseLocaleCurrency.
  const char sep = FormatSettings.DecimalSeparator;
  std::size_t i = 0, n = s.size();
  while (i < n && IsBlank(s[i])) ++i;
  std::string c;  // the number in the C locale's form
  if (i < n && (s[i] == '+' || s[i] == '-')) c.push_back(s[i++]);
  int digits = 0;
  while (i < n && IsDigit(s[i])) { c.push_back(s[i++]); ++digits; }
  if (i < n && s[i] == sep) {
    c.push_back('.');
    ++i;
    while (i < n && IsDigit(s[i])) { c.push_back(s[i++]); ++digits; }
  }
  if (digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    c.push_back('e');
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) c.push_back(s[i++]);
    int expDigits = 0;
    while (i < n && IsDigit(s[i])) { c.push_back(s[i++]); ++expDigits; }
    // An exponent letter needs digits after it: 1E and 1E+ are refused rather than read as 1.
    if (expDigits == 0) return false;
  }
  while (i < n && IsBlank(s[i])) ++i;
  if (i != n) return false;
  errno = 0;
  Extended v = strtold_l(c.c_str(), nullptr, CLocale());
  // A number too large for Extended comes back as infinity and counts as unreadable.
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

bool TryStrToFloat(const AnsiString& s, double& value) {
  Extended e;
  // Where Extended is wider than double, 1E400 is finite up to here; it is refused instead of
  // becoming an infinite double.
  if (!TryStrToFloat(s, e) || std::fabs(e) > static_cast<Extended>(std::numeric_limits<double>::max())) return false;
  value = static_cast<double>(e);
  return true;
}

Extended StrToFloat(const AnsiString& s) {
  Extended v;
  if (!TryStrToFloat(s, v)) ConvertError("'%s' is not a valid floating point value", s);
  return v;
}

AnsiString FloatToStr(Extended v) { return FormatGeneral(v, 15, FormatSettings.DecimalSeparator); }

// Tells text that is no amount (Mismatch) from an amount out of range (Overflow), and sets value
// only with Ok. The digits are counted in ten-thousandths without floating point, so 0.1 is
// exactly 1000.
TCurrencyParse ParseLocaleCurrency(const AnsiString& s, Currency& value) {
  const char sep = FormatSettings.DecimalSeparator;
  const char thousands = FormatSettings.ThousandSeparator;
  std::size_t i = 0, n = s.size();
  while (i < n && IsBlank(s[i])) ++i;
  bool neg = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  std::string intDigits, fracDigits;
  while (i < n) {
    if (IsDigit(s[i])) {
      intDigits.push_back(s[i++]);
    } else if (s[i] == thousands && thousands != sep && !intDigits.empty() && i + 1 < n && IsDigit(s[i + 1])) {
      // A separator is skipped only between two digits. Group lengths are not checked: with a
      // comma, 1,234 and 12,34 both give 1234.
      ++i;
    } else {
      break;
    }
  }
  if (i < n && s[i] == sep) {
    ++i;
    while (i < n && IsDigit(s[i])) fracDigits.push_back(s[i++]);
  }
  while (i < n && IsBlank(s[i])) ++i;
  if (i != n || (intDigits.empty() && fracDigits.empty())) return TCurrencyParse::Mismatch;

  // Exact decimal arithmetic: whole units, four decimals, then ties to even on the rest.
  constexpr uint64_t kMaxUnits = 922337203685477ULL + 1;
  uint64_t units = 0;
  for (char d : intDigits) {
    units = units * 10 + static_cast<uint64_t>(d - '0');
    // Leaving inside the loop keeps units below about 9.2E14, so neither the next digit nor the
    // multiplication by 10000 can pass 64 bits. The exact limit is tested on count at the end.
    if (units > kMaxUnits) return TCurrencyParse::Overflow;
  }
  uint64_t count = units * 10000;
  for (std::size_t k = 0; k < 4; ++k)
    count += static_cast<uint64_t>(k < fracDigits.size() ? fracDigits[k] - '0' : 0) * (k == 0 ? 1000 : k == 1 ? 100 : k == 2 ? 10 : 1);
  if (fracDigits.size() > 4) {
    // A lone 5 in the fifth decimal rounds to the even count: 1.00005 stays at 10000, while
    // 1.00015 goes from 10001 to 10002. In 1.000051 the digit after the 5 makes it more than half,
    // so 10000 becomes 10001.
    char first = fracDigits[4];
    bool rest = fracDigits.find_first_not_of('0', 5) != std::string::npos;
    if (first > '5' || (first == '5' && (rest || (count & 1)))) ++count;
  }
  // The negative side reaches one count further, as in any signed 64-bit number.
  const uint64_t limit = neg ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
  if (count > limit) return TCurrencyParse::Overflow;
  value = Currency::FromCount(neg ? static_cast<int64_t>(uint64_t(0) - count) : static_cast<int64_t>(count));
  return TCurrencyParse::Ok;
}

// ---------------------------------------------------------------------------------------------
// FormatFloat

namespace {

// What Analyse learns from one section, needed before Render writes its first character. For
// #,##0.0# IntPlaces is 4, FirstIntZero 3, FracPlaces 2, MinFrac 1, and Thousands is set.
struct FloatSection {
  std::string Text;
  int IntPlaces = 0;      // 0 and # before the decimal point
  int FirstIntZero = -1;  // index of the first 0 among them
  int FracPlaces = 0;     // 0 and # after it
  int MinFrac = 0;        // up to the last 0 after it
  bool Thousands = false;
  bool Scientific = false;
};

// Splits the pattern at ; outside quotes.
std::vector<std::string> SplitSections(const std::string& f) {
  // Begins with one empty section, so the result has at least one element. Quotes stay in the
  // text, because Analyse and Render interpret them again.
  std::vector<std::string> out(1);
  char quote = 0;
  for (char c : f) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      out.emplace_back();
      continue;
    }
    out.back().push_back(c);
  }
  return out;
}

FloatSection Analyse(const std::string& text) {
  FloatSection s;
  s.Text = text;
  bool point = false;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '0' || c == '#') {
      if (point) {
        ++s.FracPlaces;
        if (c == '0') s.MinFrac = s.FracPlaces;
      } else {
        if (c == '0' && s.FirstIntZero < 0) s.FirstIntZero = s.IntPlaces;
        ++s.IntPlaces;
      }
    } else if (c == '.') {
      point = true;
    } else if (c == ',') {
      s.Thousands = true;
    } else if ((c == 'E' || c == 'e') && i + 1 < text.size() && (text[i + 1] == '+' || text[i + 1] == '-')) {
      s.Scientific = true;
      break;  // the exponent's own zeros are no digit places
    }
  }
  // Without a 0 the index lies past the last place and Render pads nothing: 0.5 under #.## shows
  // as .5.
  if (s.FirstIntZero < 0) s.FirstIntZero = s.IntPlaces;
  return s;
}

// The digits that the section shows: rounded to its decimals, or to its digit places when
// scientific. sciExp receives the exponent to show.
TFloatRec RoundFor(const FloatSection& sec, Extended a, int& sciExp) {
  TFloatRec d = ToDecimal(a);
  sciExp = 0;
  if (sec.Scientific) {
    RoundDecimal(d, std::max(sec.IntPlaces + sec.FracPlaces, 1));
    // Taken after the rounding, so that a carry into a new digit is counted. 12345 under 0.00E+00
    // keeps three digits, 123; Exponent 5 less one integer place gives 4, shown as 1.23E+04.
    if (!d.Digits.empty()) sciExp = d.Exponent - sec.IntPlaces;
  } else {
    // Exponent is the number of digits before the point, so the sum is the number of digits to
    // keep: 1234.567 with two decimals keeps 4 + 2 = 6. For 0.001 with one decimal it is -2 + 1 =
    // -1, and no digit remains.
    RoundDecimal(d, d.Exponent + sec.FracPlaces);
  }
  return d;
}

// Walks the pattern again and fills its places, k counting those before the point and j those
// after it. DigitAt has to give 0 outside the stored digits: 0.05 has Exponent -1, so its decimals
// are read from index -1 on. The minus goes before everything, literal text included.
AnsiString Render(const FloatSection& sec, const TFloatRec& d, int sciExp, bool minus) {
  std::string intDigits, frac;
  if (sec.Scientific) {
    for (int k = 0; k < sec.IntPlaces; ++k) intDigits.push_back(d.DigitAt(k));
    for (int j = 0; j < sec.FracPlaces; ++j) frac.push_back(d.DigitAt(sec.IntPlaces + j));
  } else {
    for (int k = 0; k < d.Exponent; ++k) intDigits.push_back(d.DigitAt(k));
    for (int j = 0; j < sec.FracPlaces; ++j) frac.push_back(d.DigitAt(d.Exponent + j));
  }
  while (static_cast<int>(frac.size()) > sec.MinFrac && frac.back() == '0') frac.pop_back();

  const std::string& t = sec.Text;
  const int L = static_cast<int>(intDigits.size());
  std::string out = minus ? "-" : "";
  // posFromRight is the number of integer digits still to follow, so a separator goes after the
  // digits at 3, 6, 9 and so on, but not after the last one.
  auto emitInt = [&](int posFromRight, char digit) {
    out.push_back(digit);
    if (sec.Thousands && !sec.Scientific && posFromRight > 0 && posFromRight % 3 == 0)
      out.push_back(FormatSettings.ThousandSeparator);
  };
  // A number longer than its pattern keeps all its digits; the surplus goes out at the first
  // place. 1234567 under #,##0 has L 7 and IntPlaces 4, so 1,23 is written here and 4,567 by the
  // places.
  auto emitExcess = [&] {
    for (int q = 0; q < L - sec.IntPlaces; ++q) emitInt(L - 1 - q, intDigits[static_cast<std::size_t>(q)]);
  };
  int k = 0, j = 0;
  bool point = false, exponentDone = false;
  char quote = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (quote) {
      if (c == quote) quote = 0;
      else out.push_back(c);
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (exponentDone) {
      out.push_back(c);
    } else if (c == '0' || c == '#') {
      if (!point) {
        if (k == 0) emitExcess();
        // p is the distance of this place from the last integer digit. For 5 under 000 L is 1: p 2
        // and p 1 lie beyond the digits and give 0 each, p 0 gives the 5, together 005.
        int p = sec.IntPlaces - 1 - k;
        if (p < L) emitInt(p, intDigits[static_cast<std::size_t>(L - 1 - p)]);
        else if (sec.Scientific || k >= sec.FirstIntZero) emitInt(p, '0');
        ++k;
      } else {
        // Decimals trimmed from frac leave their # places silent.
        if (j < static_cast<int>(frac.size())) out.push_back(frac[static_cast<std::size_t>(j)]);
        ++j;
      }
    } else if (c == '.') {
      if (!point) {
        // A pattern such as .00 has no integer place to carry the surplus, so the whole part goes
        // out here: 12.5 becomes 12.50.
        if (sec.IntPlaces == 0) emitExcess();
        point = true;
        // No separator without decimals: 3 under 0.## is just 3.
        if (!frac.empty()) out.push_back(FormatSettings.DecimalSeparator);
      }
    } else if (c == ',') {
      // only asks for thousands separators
    } else if ((c == 'E' || c == 'e') && i + 1 < t.size() && (t[i + 1] == '+' || t[i + 1] == '-')) {
      out.push_back(c);
      bool plus = t[++i] == '+';
      if (sciExp < 0) out.push_back('-');
      else if (plus) out.push_back('+');
      int zeros = 0;
      // The zeros after the sign set the least width of the exponent, four at most: 4 under E+00
      // is written +04. A longer exponent is not cut.
      while (i + 1 < t.size() && t[i + 1] == '0' && zeros < 4) { ++i; ++zeros; }
      std::string e = std::to_string(std::abs(sciExp));
      if (static_cast<int>(e.size()) < zeros) e.insert(0, static_cast<std::size_t>(zeros) - e.size(), '0');
      out += e;
      exponentDone = true;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

AnsiString FormatFloat(const AnsiString& format, Extended v) {
  if (format.empty() || !std::isfinite(v)) return FloatToStr(v);
  std::vector<std::string> sections = SplitSections(format);
  if (sections.size() > 3) sections.resize(3);
  const bool neg = v < 0;
  const Extended a = std::fabs(v);
  // The second section brings its own sign for negative numbers. A minus is added only when a
  // negative number has to use the first section.
  const std::size_t idx = (neg && sections.size() > 1 && !sections[1].empty()) ? 1 : 0;
  bool minus = neg && idx == 0;
  FloatSection sec = Analyse(sections[idx]);
  // Plain patterns stop at 1E18 and fall back on the general form; a scientific one takes any
  // finite size.
  if (!sec.Scientific && a >= 1e18L) return FloatToStr(v);
  int sciExp;
  TFloatRec d = RoundFor(sec, a, sciExp);
  // Tested after rounding, so a number that only rounds to zero is included: -0.001 under 0.00
  // gives 0.00 without a minus.
  if (d.Digits.empty()) {
    // Zero looks like zero: its own section, else the first without a sign.
    minus = false;
    sec = Analyse(sections.size() > 2 && !sections[2].empty() ? sections[2] : sections[0]);
    d = RoundFor(sec, 0, sciExp);
  }
  return Render(sec, d, sciExp, minus);
}

// ---------------------------------------------------------------------------------------------
// Booleans

bool TryStrToBool(const AnsiString& s, bool& value) {
  // Numbers are tried first, so the -1 and 0 that BoolToStr writes can be read back; any number
  // but zero is true.
  Extended f;
  if (TryStrToFloat(s, f)) {
    value = f != 0;
    return true;
  }
  if (!FormatSettings.TrueBoolStr.empty() && AnsiSameText(s, FormatSettings.TrueBoolStr)) {
    value = true;
    return true;
  }
  if (!FormatSettings.FalseBoolStr.empty() && AnsiSameText(s, FormatSettings.FalseBoolStr)) {
    value = false;
    return true;
  }
  return false;
}

bool StrToBool(const AnsiString& s) {
  bool b;
  if (!TryStrToBool(s, b)) ConvertError("'%s' is not a valid boolean value", s);
  return b;
}

AnsiString BoolToStr(bool b, bool useBoolStrs) {
  if (useBoolStrs) return b ? FormatSettings.TrueBoolStr : FormatSettings.FalseBoolStr;
  return b ? "-1" : "0";
}

// ---------------------------------------------------------------------------------------------
// Dates: day numbers of the proleptic Gregorian calendar, counted from 1899-12-30.

namespace {

constexpr int64_t kUnixDay = 25569;  // 1970-01-01

// Lets the year begin in March, so that the leap day comes last and one formula gives the days
// before each month; January and February count to the year before. For 1970-01-01 y is 1969, era
// 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 is 0, and kUnixDay makes it 25569.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  // Division truncates toward zero; the shift by 399 makes it round down, so year -1 falls in era
  // -1 and yoe stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + kUnixDay;
}

// The inverse of DaysFromCivil, with the same March-based year. Day 0 gives era 4, doe 109511, yoe
// 299, doy 304 and mp 9, which is 1899-12-30. January and February get their year back in the last
// line.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z = z - kUnixDay + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(era * 400 + yoe + (month <= 2));
}

// A date-time split into whole days and the milliseconds of the day, rounded to the millisecond.
void SplitDateTime(TDateTime dt, int64_t& days, int& msOfDay) {
  // The sign belongs to the days alone, and the time counts forward from midnight: -1.25 is day -1
  // at 6:00, -0.25 is day 0 at 6:00. Rounding comes before the split, so a time within half a
  // millisecond of midnight moves to the next day instead of showing hour 24.
  int64_t ms = Round(static_cast<Extended>(dt) * MSecsPerDay);
  days = ms / MSecsPerDay;
  msOfDay = static_cast<int>((ms < 0 ? -ms : ms) % MSecsPerDay);
}

int CurrentYear() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm.tm_year + 1900;
}

// The order of day, month and year in ShortDateFormat, by first appearance; a missing one
// takes the next free place in month, day, year order.
void DateOrder(char order[3]) {
  int n = 0;
  // Refusing repeated letters keeps n within the three places: dd/MM/yyyy gives D, M, Y however
  // often each letter stands there.
  auto add = [&](char u) {
    for (int i = 0; i < n; ++i)
      if (order[i] == u) return;
    order[n++] = u;
  };
  char quote = 0;
  for (char c : FormatSettings.ShortDateFormat) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (char u = Upper(c); u == 'D' || u == 'M' || u == 'Y') {
      add(u);
    }
  }
  for (char u : {'M', 'D', 'Y'}) add(u);
}

// Reads a text from position P on. A failed Number, Char or Word consumes nothing but blanks, so
// another reading can be tried at the same place. The text is held by reference and must outlive
// the scanner.
class Scanner {
public:
  explicit Scanner(const AnsiString& s) : S(s) {}
  void Blanks() {
    while (P < S.size() && IsBlank(S[P])) ++P;
  }
  bool AtEnd() {
    Blanks();
    return P == S.size();
  }
  bool Number(int& value, int& length) {
    Blanks();
    std::size_t start = P;
    int v = 0;
    while (P < S.size() && IsDigit(S[P]) && P - start < 9) v = v * 10 + (S[P++] - '0');
    // Nine digits always fit an int. A longer run fails as a whole, instead of leaving its tail to
    // be read as the next number.
    if (P == start || (P < S.size() && IsDigit(S[P]))) { P = start; return false; }
    value = v;
    length = static_cast<int>(P - start);
    return true;
  }
  bool Char(char c) {
    std::size_t save = P;
    Blanks();
    if (P < S.size() && S[P] == c) { ++P; return true; }
    P = save;
    return false;
  }
  bool Word(const AnsiString& w) {
    std::size_t save = P;
    Blanks();
    if (!w.empty() && P + w.size() <= S.size() && AnsiSameText(S.substr(P, w.size()), w)) {
      P += w.size();
      return true;
    }
    P = save;
    return false;
  }
  std::size_t P = 0;

private:
  const AnsiString& S;
};

// On success P stands behind the date, where a time may follow; on failure it is back where it was
// and date is unchanged.
bool ScanDate(Scanner& sc, TDateTime& date) {
  int n[3], len[3], count = 0;
  std::size_t save = sc.P;
  if (!sc.Number(n[0], len[0]) || !sc.Char(FormatSettings.DateSeparator) || !sc.Number(n[1], len[1])) {
    sc.P = save;
    return false;
  }
  count = 2;
  std::size_t afterTwo = sc.P;
  if (sc.Char(FormatSettings.DateSeparator)) {
    if (!sc.Number(n[2], len[2])) { sc.P = save; return false; }
    count = 3;
  } else {
    sc.P = afterTwo;
  }
  char order[3] = {0, 0, 0};
  DateOrder(order);
  int y = 0, m = 0, d = 0, yearLen = 4;
  int k = 0;
  for (int i = 0; i < 3; ++i) {
    // With two numbers the year is left out of the order: 3 and 4 under M, D, Y are month 3 and
    // day 4 of the current year.
    if (count == 2 && order[i] == 'Y') continue;
    if (order[i] == 'Y') { y = n[k]; yearLen = len[k]; }
    else if (order[i] == 'M') m = n[k];
    else d = n[k];
    ++k;
  }
  if (count == 2) {
    y = CurrentYear();
  } else if (yearLen <= 2) {
    // Picks the century that puts the year in the hundred years starting TwoDigitYearCenturyWindow
    // years ago. In 2030 with a window of 50 current is 1980 and century 1900: 80 becomes 1980,
    // while 79 is below 80 and becomes 2079. A window of 0 stays in the current century.
    int current = CurrentYear() - FormatSettings.TwoDigitYearCenturyWindow;
    int century = current / 100 * 100;
    if (FormatSettings.TwoDigitYearCenturyWindow > 0 && y < current % 100) century += 100;
    y += century;
  }
  if (!TryEncodeDate(y, m, d, date)) { sc.P = save; return false; }
  return true;
}

int ScanAmPm(Scanner& sc) {  // 0 AM, 12 PM, -1 none
  if (sc.Word(FormatSettings.TimeAMString) || sc.Word("AM")) return 0;
  if (sc.Word(FormatSettings.TimePMString) || sc.Word("PM")) return 12;
  return -1;
}

bool ScanTime(Scanner& sc, TDateTime& time) {
  std::size_t save = sc.P;
  // The AM or PM mark may stand before or after the numbers; the second place is tried only when
  // the first has none. Everything after the hour is optional, so 5 alone is 5:00.
  int base = ScanAmPm(sc);
  int h, mi = 0, se = 0, ms = 0, len;
  auto fail = [&] { sc.P = save; return false; };
  if (!sc.Number(h, len)) return fail();
  if (sc.Char(FormatSettings.TimeSeparator)) {
    if (!sc.Number(mi, len)) return fail();
    if (sc.Char(FormatSettings.TimeSeparator)) {
      if (!sc.Number(se, len)) return fail();
      if (sc.Char(FormatSettings.DecimalSeparator)) {
        // The digits after the separator are a fraction of the second.
        if (!sc.Number(ms, len) || len > 3) return fail();
        // The length matters as well as the value: .5 is 500 ms, .05 is read as 5 with two digits
        // and gives 50 ms.
        ms *= len == 1 ? 100 : len == 2 ? 10 : 1;
      }
    }
  }
  if (base < 0) base = ScanAmPm(sc);
  if (base >= 0) {
    // On the 12-hour clock 12 comes before 1: 12:30 AM becomes 0:30 and 12:30 PM stays 12:30. An
    // hour of 0 or 13 beside a mark is refused.
    if (h == 0 || h > 12) return fail();
    if (h == 12) h = 0;
    h += base;
  }
  if (!TryEncodeTime(h, mi, se, ms, time)) return fail();
  return true;
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // With 0 days no day of such a month can pass a check against this result.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
  date = static_cast<TDateTime>(DaysFromCivil(year, month, day));
  return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time) {
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999) return false;
  // The sum is 86399999 at most, which fits an int, so the result lies from 0 up to, but not
  // including, 1.
  time = static_cast<TDateTime>(((hour * 60 + min) * 60 + sec) * 1000 + msec) / MSecsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime d;
  if (!TryEncodeDate(year, month, day, d)) throw EConvertError("Invalid argument to date encode");
  return d;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime t;
  if (!TryEncodeTime(hour, min, sec, msec, t)) throw EConvertError("Invalid argument to time encode");
  return t;
}

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
  int64_t days;
  int ms;
  SplitDateTime(date, days, ms);
  CivilFromDays(days, year, month, day);
}

void DecodeTime(TDateTime time, int& hour, int& min, int& sec, int& msec) {
  int64_t days;
  int ms;
  SplitDateTime(time, days, ms);
  hour = ms / 3600000;
  min = ms / 60000 % 60;
  sec = ms / 1000 % 60;
  msec = ms % 1000;
}

int DayOfWeek(TDateTime date) {
  int64_t days;
  int ms;
  SplitDateTime(date, days, ms);
  // Day 0 is a Saturday: (0 + 6) % 7 + 1 = 7. Adding 7 before the second remainder lifts the
  // negative remainders of earlier days: day -7 gives -1, then 6, and so 7 again.
  return static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;
}

bool TryStrToDate(const AnsiString& s, TDateTime& value) {
  Scanner sc(s);
  TDateTime d;
  if (!ScanDate(sc, d) || !sc.AtEnd()) return false;
  value = d;
  return true;
}

bool TryStrToTime(const AnsiString& s, TDateTime& value) {
  Scanner sc(s);
  TDateTime t;
  if (!ScanTime(sc, t) || !sc.AtEnd()) return false;
  value = t;
  return true;
}

bool TryStrToDateTime(const AnsiString& s, TDateTime& value) {
  Scanner sc(s);
  TDateTime d, t = 0;
  // Text that is not entirely a date, or a date and a time, is read again from its start as a time
  // alone.
  if (ScanDate(sc, d) && (sc.AtEnd() || (ScanTime(sc, t) && sc.AtEnd()))) {
    // Before day 0 the time is subtracted, to match the way SplitDateTime reads it: day -1 at 6:00
    // is -1.25, not -0.75.
    value = d >= 0 ? d + t : d - t;
    return true;
  }
  return TryStrToTime(s, value);
}

TDateTime StrToDate(const AnsiString& s) {
  TDateTime v;
  if (!TryStrToDate(s, v)) ConvertError("'%s' is not a valid date", s);
  return v;
}

TDateTime StrToTime(const AnsiString& s) {
  TDateTime v;
  if (!TryStrToTime(s, v)) ConvertError("'%s' is not a valid time", s);
  return v;
}

TDateTime StrToDateTime(const AnsiString& s) {
  TDateTime v;
  if (!TryStrToDateTime(s, v)) ConvertError("'%s' is not a valid date and time", s);
  return v;
}

// ---------------------------------------------------------------------------------------------
// FormatDateTime

namespace {

struct DateTimeParts {
  int Year, Month, Day, Hour, Min, Sec, MSec, DayOfWeek;  // DayOfWeek 1 Sunday .. 7 Saturday
};

// The sign of a year before 1 goes before the padding: -0017, not 0-17.
void AppendNumber(std::string& out, int v, int digits) {
  if (v < 0) out.push_back('-');
  // Widened before the negation, since the lowest int has no positive counterpart of its own size.
  std::string s = std::to_string(v < 0 ? -static_cast<int64_t>(v) : v);
  if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<std::size_t>(digits) - s.size(), '0');
  out += s;
}

// Only f is raised to capitals, so w has to be given in capitals.
bool StartsWithNoCase(const std::string& f, std::size_t i, const char* w) {
  for (std::size_t k = 0; w[k]; ++k)
    if (i + k >= f.size() || Upper(f[i + k]) != w[k]) return false;
  return true;
}

// Whether an h at i reads on a 12-hour clock: an am/pm follows before the next h.
bool Uses12Hour(const std::string& f, std::size_t i) {
  // The first a outside quotes decides, whether it begins a mark or not. Quoted text is passed
  // over, so letters inside it have no say.
  char quote = 0;
  for (; i < f.size(); ++i) {
    char c = f[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == 'a' || c == 'A') {
      return StartsWithNoCase(f, i, "AM/PM") || StartsWithNoCase(f, i, "A/P") || StartsWithNoCase(f, i, "AMPM");
    } else if (c == 'h' || c == 'H') {
      return false;
    }
  }
  return false;
}

// A run of one letter, in either case, is one token, and its length picks the form. level counts
// the expansions of formats taken from FormatSettings; at 2 they are left out, so a
// ShortDateFormat that itself contains ddddd comes to an end.
void AppendDateTime(std::string& out, const std::string& f, const DateTimeParts& p, int level) {
  const TFormatSettings& fs = FormatSettings;
  char lastToken = ' ';
  std::size_t i = 0;
  while (i < f.size()) {
    char c = f[i];
    char token = Upper(c);
    std::size_t count = 1;
    while (i + count < f.size() && Upper(f[i + count]) == token) ++count;
    if (token >= 'A' && token <= 'Z') {
      // An m whose previous letter token was an hour means minutes: hh:mm gives minutes, yyyy-mm
      // the month. Separators do not change lastToken, so the colon between them does not matter.
      if (token == 'M' && lastToken == 'H') token = 'N';
      lastToken = token;
    }
    switch (token) {
      case 'Y':
        if (count <= 2) AppendNumber(out, p.Year % 100, 2);
        else AppendNumber(out, p.Year, 4);
        i += count;
        break;
      case 'M':
        if (count == 1) AppendNumber(out, p.Month, 1);
        else if (count == 2) AppendNumber(out, p.Month, 2);
        else if (count == 3) out += fs.ShortMonthNames[p.Month - 1];
        else out += fs.LongMonthNames[p.Month - 1];
        i += count;
        break;
      case 'D':
        if (count <= 2) AppendNumber(out, p.Day, static_cast<int>(count));
        else if (count == 3) out += fs.ShortDayNames[p.DayOfWeek - 1];
        else if (count == 4) out += fs.LongDayNames[p.DayOfWeek - 1];
        else if (level < 2) AppendDateTime(out, count == 5 ? fs.ShortDateFormat : fs.LongDateFormat, p, level + 1);
        i += count;
        break;
      case 'H': {
        i += count;
        int h = p.Hour;
        // i is already past the hour, so the search for a mark begins with what follows. Hours 0
        // and 12 both show as 12.
        if (Uses12Hour(f, i)) {
          h %= 12;
          if (h == 0) h = 12;
        }
        AppendNumber(out, h, count >= 2 ? 2 : 1);
        break;
      }
      case 'N':
        AppendNumber(out, p.Min, count >= 2 ? 2 : 1);
        i += count;
        break;
      case 'S':
        AppendNumber(out, p.Sec, count >= 2 ? 2 : 1);
        i += count;
        break;
      case 'Z':
        AppendNumber(out, p.MSec, count >= 3 ? 3 : 1);
        i += count;
        break;
      case 'T':
        if (level < 2) AppendDateTime(out, count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, level + 1);
        i += count;
        break;
      case 'C':
        if (level < 2) {
          AppendDateTime(out, fs.ShortDateFormat, p, level + 1);
          // At midnight the date stands alone; milliseconds are not looked at.
          if (p.Hour || p.Min || p.Sec) {
            out.push_back(' ');
            AppendDateTime(out, fs.LongTimeFormat, p, level + 1);
          }
        }
        i += count;
        break;
      case 'A':
        if (StartsWithNoCase(f, i, "AM/PM")) {
          out += f.substr(p.Hour >= 12 ? i + 3 : i, 2);  // in the pattern's own letter case
          i += 5;
        } else if (StartsWithNoCase(f, i, "A/P")) {
          out.push_back(f[p.Hour >= 12 ? i + 2 : i]);
          i += 3;
        } else if (StartsWithNoCase(f, i, "AMPM")) {
          out += p.Hour >= 12 ? fs.TimePMString : fs.TimeAMString;
          i += 4;
        } else {
          out.push_back(c);
          ++i;
        }
        break;
      case '/':
        out.push_back(fs.DateSeparator);
        ++i;
        break;
      case ':':
        out.push_back(fs.TimeSeparator);
        ++i;
        break;
      case '\'':
      case '"': {
        std::size_t end = f.find(c, i + 1);
        // An unclosed quote takes the rest of the pattern as literal text, and i then lies past
        // the end, which stops the loop.
        if (end == std::string::npos) end = f.size();
        out += f.substr(i + 1, end - i - 1);
        i = end + 1;
        break;
      }
      default:
        out.push_back(c);
        ++i;
        break;
    }
  }
}

}  // namespace

AnsiString FormatDateTime(const AnsiString& format, TDateTime dt) {
  int64_t days;
  int ms;
  SplitDateTime(dt, days, ms);
  DateTimeParts p{};
  // The date and the time are both taken from the one rounded split, so they agree even when
  // rounding moved the value to the next day.
  CivilFromDays(days, p.Year, p.Month, p.Day);
  p.Hour = ms / 3600000;
  p.Min = ms / 60000 % 60;
  p.Sec = ms / 1000 % 60;
  p.MSec = ms % 1000;
  p.DayOfWeek = static_cast<int>(((days + 6) % 7 + 7) % 7) + 1;
  std::string out;
  AppendDateTime(out, format.empty() ? std::string("c") : std::string(format), p, 0);
  return out;
}

// ddddd stands for ShortDateFormat, tt for LongTimeFormat and c for the two together, so these
// three follow the current FormatSettings.
AnsiString DateToStr(TDateTime d) { return FormatDateTime("ddddd", d); }
AnsiString TimeToStr(TDateTime t) { return FormatDateTime("tt", t); }
AnsiString DateTimeToStr(TDateTime dt) { return FormatDateTime("c", dt); }

// ---------------------------------------------------------------------------------------------
// The user's locale

namespace {

// The locale that the environment names for a category, as setlocale(cat, "") would take it.
std::string EnvLocale(const char* category) {
  for (const char* var : {"LC_ALL", category, "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  return "C";
}

bool IsCLocale(const std::string& name) {
  return name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

// A locale text in cp1251; false when the code page lacks one of its characters.
bool LocaleText(locale_t loc, nl_item item, AnsiString& out) {
  const char* u = nl_langinfo_l(item, loc);
  if (!u) return false;
  std::string utf8(u);
  AnsiString a = Utf8ToAnsi(utf8);
  // Relies on Utf8ToAnsi writing a ? for a character it cannot map: a different count than in the
  // source means that something was lost. out is then left alone.
  if (std::count(a.begin(), a.end(), '?') != std::count(utf8.begin(), utf8.end(), '?')) return false;
  out = a;
  return true;
}

bool LocaleChar(locale_t loc, nl_item item, char& out) {
  AnsiString a;
  // A char has room for one byte of cp1251, so an empty text, such as a missing grouping
  // character, is refused too.
  if (!LocaleText(loc, item, a) || a.size() != 1) return false;
  out = a[0];
  return true;
}

// The strftime conversions of a numeric date or time format, with the literal text between them.
struct StrftimeField {
  char Conv = 0;  // 0 for literal text
  bool NoPad = false;
  std::string Text;
};

// Replaces compound conversions by their parts, so callers handle single fields only: %T gives H,
// the text :, M, the text : and S. %r is expanded at depth 0 only, which ends the recursion if the
// locale's own text for it contains %r again.
std::vector<StrftimeField> SplitStrftime(const std::string& f, locale_t loc, int depth = 0) {
  std::vector<StrftimeField> out;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%' || i + 1 >= f.size()) {
      if (out.empty() || out.back().Conv) out.emplace_back();
      out.back().Text.push_back(f[i]);
      continue;
    }
    // Of the flags only the minus is remembered: %-d asks for 5 where %d gives 05.
    bool noPad = false;
    while (i + 1 < f.size() && std::string("-_0^#EO").find(f[i + 1]) != std::string::npos) noPad |= f[++i] == '-';
    if (i + 1 >= f.size()) break;
    char c = f[++i];
    const char* expand = c == 'D' ? "%m/%d/%y" : c == 'F' ? "%Y-%m-%d" : c == 'T' ? "%H:%M:%S" : c == 'R' ? "%H:%M" : nullptr;
    std::string sub;
    if (expand) sub = expand;
    else if (c == 'r' && depth == 0) sub = nl_langinfo_l(T_FMT_AMPM, loc);
    if (!sub.empty()) {
      for (auto& part : SplitStrftime(sub, loc, depth + 1)) out.push_back(part);
      continue;
    }
    StrftimeField fld;
    fld.Conv = c;
    fld.NoPad = noPad;
    out.push_back(fld);
  }
  return out;
}

// D_FMT as ShortDateFormat and DateSeparator; false when it is not day, month and year.
bool DateFromLocale(locale_t loc, TFormatSettings& fs) {
  // Each separator is written as /, which AppendDateTime turns into DateSeparator: %d.%m.%Y gives
  // dd/MM/yyyy with a dot as separator. fs is changed only after all fields were accepted.
  std::string shortFmt;
  char sep = 0;
  int fields = 0;
  bool pendingSep = false;
  for (const auto& f : SplitStrftime(nl_langinfo_l(D_FMT, loc), loc)) {
    if (!f.Conv) {
      if (fields == 0 || fields == 3) continue;  // text before and after the number is dropped
      if (!sep) {
        std::size_t k = f.Text.find_first_not_of(' ');
        sep = k == std::string::npos ? ' ' : f.Text[k];
      }
      pendingSep = true;
      continue;
    }
    const char* piece = nullptr;
    switch (f.Conv) {
      case 'd': piece = f.NoPad ? "d" : "dd"; break;
      case 'e': piece = "d"; break;
      case 'm': piece = f.NoPad ? "M" : "MM"; break;
      case 'y': piece = "yy"; break;
      case 'Y': piece = "yyyy"; break;
      default: return false;
    }
    if (pendingSep) shortFmt.push_back('/');
    pendingSep = false;
    shortFmt += piece;
    ++fields;
  }
  if (fields != 3 || !sep) return false;
  AnsiString sepText = Utf8ToAnsi(std::string(1, sep));
  fs.DateSeparator = sepText[0];
  fs.ShortDateFormat = shortFmt;
  return true;
}

// Text of a strftime format as pattern text: blanks as they are, anything else quoted.
std::string Literal(const std::string& text) {
  if (text.find_first_not_of(' ') == std::string::npos) return text;
  // Quoted, so that AppendDateTime does not take letters of the text for tokens.
  return "\"" + text + "\"";
}

// T_FMT as LongTimeFormat, ShortTimeFormat (without the seconds) and TimeSeparator.
bool TimeFromLocale(locale_t loc, TFormatSettings& fs) {
  // Builds both patterns in one pass: %I:%M:%S %p gives hh:nn:ss AMPM and hh:nn AMPM. Minutes are
  // written nn, which means minutes wherever it stands. A conversion outside the list makes the
  // whole format fail and leaves fs as it was.
  std::string longFmt, shortFmt;
  char sep = 0;
  bool hasHour = false, hasMin = false;
  std::string pending;  // literal text since the last field
  bool pendingIsSep = false;
  for (const auto& f : SplitStrftime(nl_langinfo_l(T_FMT, loc), loc)) {
    if (!f.Conv) {
      std::size_t k = f.Text.find_first_not_of(' ');
      // Only text between the hour and the minutes can supply the separator; the same character
      // found later becomes : as well.
      if (k != std::string::npos && !sep && hasHour && !hasMin) sep = f.Text[k];
      pendingIsSep = k != std::string::npos && f.Text[k] == sep;
      pending = f.Text;
      continue;
    }
    std::string piece;
    switch (f.Conv) {
      case 'H': piece = f.NoPad ? "h" : "hh"; hasHour = true; break;
      case 'k': piece = "h"; hasHour = true; break;
      case 'I': piece = f.NoPad ? "h" : "hh"; hasHour = true; break;
      case 'l': piece = "h"; hasHour = true; break;
      case 'M': piece = "nn"; hasMin = true; break;
      case 'S': piece = "ss"; break;
      case 'p': case 'P': piece = "AMPM"; break;
      default: return false;
    }
    std::string lead;
    if (!pending.empty()) lead = pendingIsSep ? std::string(":") : Literal(pending);
    pending.clear();
    pendingIsSep = false;
    longFmt += lead + piece;
    // The text before the seconds goes with them, so no separator is left hanging in the short
    // form.
    if (f.Conv != 'S') shortFmt += lead + piece;
  }
  if (!hasHour || !hasMin || !sep) return false;
  if (!pending.empty()) longFmt += Literal(pending);
  fs.TimeSeparator = Utf8ToAnsi(std::string(1, sep))[0];
  fs.LongTimeFormat = Utf8ToAnsi(longFmt);
  fs.ShortTimeFormat = Utf8ToAnsi(shortFmt);
  return true;
}

}  // namespace

void GetLocaleFormatSettings() {
  // Works on a copy of the defaults and assigns it at the very end. A part whose locale cannot be
  // loaded or understood keeps its default.
  TFormatSettings fs = DefaultFormatSettings();

  std::string numeric = EnvLocale("LC_NUMERIC");
  if (!IsCLocale(numeric)) {
    if (locale_t loc = newlocale(LC_NUMERIC_MASK, numeric.c_str(), static_cast<locale_t>(nullptr))) {
      char dec, th;
      if (LocaleChar(loc, RADIXCHAR, dec)) fs.DecimalSeparator = dec;
      // A locale without a grouping character gets the no-break space beside a decimal comma.
      if (LocaleChar(loc, THOUSEP, th) && th != fs.DecimalSeparator) fs.ThousandSeparator = th;
      else fs.ThousandSeparator = fs.DecimalSeparator == ',' ? '\xA0' : ',';
      freelocale(loc);
    }
  }

  std::string timeName = EnvLocale("LC_TIME");
  if (!IsCLocale(timeName)) {
    if (locale_t loc = newlocale(LC_TIME_MASK, timeName.c_str(), static_cast<locale_t>(nullptr))) {
      DateFromLocale(loc, fs);
      // Names are taken over together or not at all, so two languages do not mix. The copy is made
      // after DateFromLocale, so assigning it back keeps the date format just found.
      TFormatSettings names = fs;
      bool ok = LocaleText(loc, AM_STR, names.TimeAMString) && LocaleText(loc, PM_STR, names.TimePMString);
      for (int i = 0; ok && i < 12; ++i)
        ok = LocaleText(loc, static_cast<nl_item>(ABMON_1 + i), names.ShortMonthNames[i]) &&
             LocaleText(loc, static_cast<nl_item>(MON_1 + i), names.LongMonthNames[i]);
      // The locale's day names begin with Sunday, which matches DayOfWeek 1 at index 0.
      for (int i = 0; ok && i < 7; ++i)
        ok = LocaleText(loc, static_cast<nl_item>(ABDAY_1 + i), names.ShortDayNames[i]) &&
             LocaleText(loc, static_cast<nl_item>(DAY_1 + i), names.LongDayNames[i]);
      if (ok) fs = names;
      TimeFromLocale(loc, fs);
      freelocale(loc);
    }
  }
  FormatSettings = fs;
}
