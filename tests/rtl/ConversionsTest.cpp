/*
 * Checks the conversions between text and numbers, booleans, dates, times and currency against
 * tables of expected results and exact error messages. The routines take separators, patterns and
 * words from the global FormatSettings, so the fixture restores the defaults around its tests, and
 * a test that needs other settings changes them in its body, after the checks that rely on the
 * defaults. Refusals are compared as text through ConvertErrorText. The last test drops the tables
 * and feeds generated strings to the parsers and the pattern formatters.
 */
#include "Conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

namespace {

// Resets the global FormatSettings on both sides of a test, so a change made in a test body cannot
// reach the next test, even when an expectation fails halfway.
class Conversions : public ::testing::Test {
protected:
  void SetUp() override { FormatSettings = DefaultFormatSettings(); }
  void TearDown() override { FormatSettings = DefaultFormatSettings(); }

  // Bulgarian order and separators, as a second locale setting.
  static void UseDayMonthYear() {
    // The slash in the pattern stands for DateSeparator, so 5 March 2024 is written 5.03.2024: the
    // day without a leading zero, the month with one.
    FormatSettings.ShortDateFormat = "d/MM/yyyy";
    FormatSettings.DateSeparator = '.';
    FormatSettings.LongTimeFormat = "hh:nn:ss";
    FormatSettings.ShortTimeFormat = "hh:nn";
    FormatSettings.DecimalSeparator = ',';
    // One byte, 0xA0, separates the groups. It is written when a pattern asks for groups, but
    // StrToFloat refuses it on reading.
    FormatSettings.ThousandSeparator = '\xA0';
  }
};

// Turns the expected exception into its message, so a refusal can be checked with EXPECT_EQ. If f
// returns normally, the fallback text matches none of the expected messages and the check fails.
// Exceptions of other types pass through and fail the test.
template <class F> std::string ConvertErrorText(F f) {
  try {
    f();
  } catch (const EConvertError& e) {
    return e.Message();
  }
  return "no EConvertError";
}

// Dates given without a year are expected to fall in the current year, taken here in local time.
int ThisYear() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm.tm_year + 1900;
}

// Adding the parts is right only from day 0 (1899-12-30) on. Before it the time is subtracted:
// 6:00 on 1899-12-29 is -1.25, while the sum would give -1 + 0.25 = -0.75. Use a literal for such
// dates, as the tests below do.
TDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
  return EncodeDate(y, m, d) + EncodeTime(h, n, s, ms);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

// Leading blanks, a sign and $ hexadecimal are taken; trailing blanks are not, nor a magnitude
// beyond the type in either base.
TEST_F(Conversions, IntegerParsing) {
  // The sign applies to a magnitude that is read first, so -$80000000 gives INT32_MIN while
  // $80000000 is refused and not wrapped to a negative number. Leading zeros do not count towards
  // the size, however many there are. The twenty-digit cases exceed even 64 bits, so overflow has
  // to be noticed during accumulation and not afterwards in a wider integer.
  struct Case { const char* text; bool ok; int32_t value; } cases[] = {
      {"0", true, 0},           {"-0", true, 0},          {"+5", true, 5},
      {"007", true, 7},         {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {" 12", true, 12},        {"   -7", true, -7},      {"\t+12", true, 12},
      {"$FF", true, 255},       {"$ff", true, 255},       {"-$FF", true, -255},
      {"+$1a", true, 26},       {" $10", true, 16},       {"$0", true, 0},
      {"$7FFFFFFF", true, INT32_MAX},                     {"-$80000000", true, INT32_MIN},
      {"$0000000000000000001", true, 1},                  {"-00000000000002147483648", true, INT32_MIN},
      {"", false, 0},           {" ", false, 0},          {"12 ", false, 0},
      {" 12 ", false, 0},       {"$FF ", false, 0},       {"12.0", false, 0},
      {"1e3", false, 0},        {"2147483648", false, 0}, {"-2147483649", false, 0},
      {"$80000000", false, 0},  {"$FFFFFFFF", false, 0},  {"-$80000001", false, 0},
      {"$100000000", false, 0}, {"--1", false, 0},        {"+", false, 0},
      {"-", false, 0},          {"$", false, 0},          {"-$", false, 0},
      {"$G", false, 0},         {"$ 1", false, 0},        {"- 12", false, 0},
      {"$-1", false, 0},        {"$$1", false, 0},        {"0x10", false, 0},
      {"x10", false, 0},        {"1 000", false, 0},      {"12a", false, 0},
      {"99999999999999999999", false, 0},                 {"$FFFFFFFFFFFFFFFFFFFF", false, 0},
  };
  for (const auto& c : cases) {
    // No accepted case has the value -99, so an untouched variable can be told from a written one.
    int32_t tried = -99;
    EXPECT_EQ(TryStrToInt(c.text, tried), c.ok) << "[" << c.text << "]";
    if (c.ok) {
      EXPECT_EQ(tried, c.value) << c.text;
      EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
    } else {
      EXPECT_EQ(tried, -99) << c.text;  // a refused text leaves the variable alone
      EXPECT_EQ(ConvertErrorText([&] { StrToInt(c.text); }),
                std::string("'") + c.text + "' is not a valid integer value");
    }
  }
}

TEST_F(Conversions, Int64Parsing) {
  // The same rules at 64 bits: $FFFFFFFF, refused as a 32-bit integer, is plainly 4294967295 here,
  // and the magnitude 2^63 is taken only with a minus.
  struct Case { const char* text; int64_t value; } good[] = {
      {"9223372036854775807", INT64_MAX},      {"-9223372036854775808", INT64_MIN},
      {"2147483648", 2147483648LL},            {" 1", 1},
      {"  -$7fffffffffffffff", -INT64_MAX},    {"$7FFFFFFFFFFFFFFF", INT64_MAX},
      {"-$8000000000000000", INT64_MIN},       {"$FFFFFFFF", 4294967295LL},
  };
  for (const auto& c : good) EXPECT_EQ(StrToInt64(c.text), c.value) << c.text;
  // 18446744073709551616 and $10000000000000000 are both 2^64, which would wrap to 0 in unchecked
  // 64-bit arithmetic and look like a valid result.
  for (const char* bad : {"9223372036854775808", "-9223372036854775809", "18446744073709551616", "$8000000000000000",
                          "$FFFFFFFFFFFFFFFF", "-$8000000000000001", "$10000000000000000", "1 ", "1.5", "", "$"})
    EXPECT_EQ(ConvertErrorText([&] { StrToInt64(bad); }), std::string("'") + bad + "' is not a valid integer value");
}

TEST_F(Conversions, IntegerFormatting) {
  EXPECT_EQ(IntToStr(int32_t(0)), "0");
  // The minimum of each signed type has no positive counterpart in that type, so the digits cannot
  // be had by simply negating the value.
  EXPECT_EQ(IntToStr(INT32_MIN), "-2147483648");
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(IntToStr(INT64_MAX), "9223372036854775807");
  // The unsigned overload must be the one chosen; the same bits read as signed would print -1.
  EXPECT_EQ(IntToStr(uint32_t(4294967295u)), "4294967295");
}

TEST_F(Conversions, FloatParsing) {
  // Unlike integers, floats may have blanks on both sides. The comparison is exact, so 0.1 must
  // parse to the Extended nearest to it and not to a widened Double. The C library's strtod family
  // takes inf, nan and hexadecimal floats, so an implementation resting on it has to refuse them
  // itself. 1e99999 is beyond Extended and is an error, not infinity.
  struct Case { const char* text; bool ok; Extended value; } cases[] = {
      {"1.5", true, 1.5L},       {" 1.5 ", true, 1.5L},     {"-.5", true, -0.5L},
      {"5.", true, 5.0L},        {"1e3", true, 1000.0L},    {"1E-2", true, 0.01L},
      {"+2.5E+1", true, 25.0L},  {"0", true, 0.0L},         {"00012.5", true, 12.5L},
      {"0.1", true, 0.1L},       {"1e4000", true, 1e4000L},  // the Extended range
      {"", false, 0},            {".", false, 0},           {"e3", false, 0},
      {"1e", false, 0},          {"1.5.5", false, 0},       {"1,5", false, 0},
      {"inf", false, 0},         {"nan", false, 0},         {"0x1p3", false, 0},
      {"1 000", false, 0},       {"1.5x", false, 0},        {"1e99999", false, 0},
      {"- 1", false, 0},
  };
  for (const auto& c : cases) {
    if (c.ok) {
      EXPECT_EQ(StrToFloat(c.text), c.value) << c.text;
    } else {
      EXPECT_EQ(ConvertErrorText([&] { StrToFloat(c.text); }),
                std::string("'") + c.text + "' is not a valid floating point value");
    }
  }
  double d = 0;
  EXPECT_FALSE(TryStrToFloat("1e400", d));  // beyond Double, within Extended
  EXPECT_TRUE(TryStrToFloat("1e300", d));
  EXPECT_EQ(d, 1e300);

  // The decimal separator of the settings replaces the point and is not an addition to it, so
  // "1.5" is now refused.
  UseDayMonthYear();
  EXPECT_EQ(StrToFloat("1,5"), 1.5L);
  EXPECT_EQ(StrToFloat("-0,25e1"), -2.5L);
  EXPECT_EQ(ConvertErrorText([] { StrToFloat("1.5"); }), "'1.5' is not a valid floating point value");
  // The literal is split because a hex escape takes as many hex digits as follow; unsplit, the
  // three zeros would become part of \xA0.
  EXPECT_EQ(ConvertErrorText([] { StrToFloat("1\xA0" "000"); }), "'1\xA0" "000' is not a valid floating point value");
}

TEST_F(Conversions, FloatFormattingInTheGeneralForm) {
  // At most 15 significant digits are written, with trailing zeros dropped. The exponent form
  // starts at 1E15 and below 0.00001. 1234567890123456 has 16 digits, so it is both rounded and
  // written as 1.23456789012346E15. The 0.1 here is a Double widened to Extended, whose binary
  // error lies beyond the fifteenth digit and must not show.
  struct Case { Extended v; const char* text; } cases[] = {
      {0, "0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {1.0L / 3, "0.333333333333333"},
      {2.0L / 3, "0.666666666666667"},
      {1e15, "1E15"},
      {123456789012345.0L, "123456789012345"},
      {1234567890123456.0L, "1.23456789012346E15"},
      {0.00001L, "0.00001"},
      {0.000001L, "1E-6"},
      {1e-300L, "1E-300"},
      {1e4000L, "1E4000"},
      {std::numeric_limits<Extended>::infinity(), "INF"},
      {-std::numeric_limits<Extended>::infinity(), "-INF"},
      {std::numeric_limits<Extended>::quiet_NaN(), "NAN"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.v), c.text);
  FormatSettings.DecimalSeparator = ',';
  EXPECT_EQ(FloatToStr(-1.25), "-1,25");
  EXPECT_EQ(FloatToStr(1.5e-7), "1,5E-7");
}

TEST_F(Conversions, FormatGeneralOfExtendedValues) {
  // The Format calls run while the table is being built, so they see the default settings; the
  // comma set further down affects only the calls after it. %g without a precision keeps 15
  // significant digits: 922337203685477.5807 has 15 before the point and rounds up to
  // 922337203685478.
  struct Case { AnsiString got; const char* want; } cases[] = {
      {Format("%g", 1.0L / 3), "0.333333333333333"},
      {Format("%g", 123456789012345678.0L), "1.23456789012346E17"},
      {Format("%g", 922337203685477.5807L), "922337203685478"},
      {Format("%g", 1e4000L), "1E4000"},
      {Format("%g", -1.5e-300L), "-1.5E-300"},
      {Format("%g", 9.99999999999999999e14L), "1E15"},  // rounding carries into a new digit
      {Format("%g", 999999999999999.0L), "999999999999999"},
      {Format("%.3g", 2.71828L), "2.72"},
      {Format("%g and %g", 10000.0L, 100.0), "10000 and 100"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  FormatSettings.DecimalSeparator = ',';
  EXPECT_EQ(Format("Overflow on rounding %g with a factor of %g.", 1e13L, 100.0L),
            "Overflow on rounding 10000000000000 with a factor of 100.");
  EXPECT_EQ(Format("%g", 0.5L), "0,5");
}

// Every routine rounds the exact decimal value of its argument, ties half away from zero; a value
// just below a tie is not a tie.
TEST_F(Conversions, NumberFormattingRoundsExactTiesHalfAwayFromZero) {
  // 1234567890123.125 has 13 digits before the point, so 15 digits leave two decimals and the
  // exact tie goes up to .13. FormatFloat rounds twice: 12345678901234.25 first becomes
  // 12345678901234.3 and then prints as .30 under "0.00", while %.2f works on the exact value and
  // keeps .25. With a 64-bit significand, 0.5L - 0x1p-65L and 0.5L + 0x1p-64L are the nearest
  // neighbours of one half, so they catch a rounding that passes through a narrower type.
  struct Case { AnsiString got; const char* want; } cases[] = {
      // FloatToStr: 15 significant digits.
      {FloatToStr(1234567890123.125), "1234567890123.13"},
      {FloatToStr(-1234567890123.125), "-1234567890123.13"},
      {FloatToStr(12345678901234.25), "12345678901234.3"},
      {FloatToStr(123456789012344.5), "123456789012345"},
      {FloatToStr(999999999999999.5), "1E15"},                // the carry makes a new digit
      {FloatToStr(1.000000000000005), "1.00000000000001"},    // above the tie in binary
      {FloatToStr(2.000000000000005), "2"},                   // below it
      {FloatToStr(0.125), "0.125"},
      // FormatFloat: the same 15 digits, then the pattern's decimals.
      {FormatFloat("0.00", 12345678901234.25), "12345678901234.30"},
      {FormatFloat("#,##0.00", 1234567890123.125), "1,234,567,890,123.13"},
      {FormatFloat("0", 123456789012344.5), "123456789012345"},
      {FormatFloat("0", 2.5), "3"},
      {FormatFloat("0.00", -0.125), "-0.13"},
      // Format %f and %n: the exact value at the asked decimals.
      {Format("%.0f", 2.5), "3"},
      {Format("%.0f", -2.5), "-3"},
      {Format("%.0f", 0.5), "1"},
      {Format("%.0f", 1.5), "2"},
      {Format("%.2f", 0.125), "0.13"},
      {Format("%.2f", -0.375), "-0.38"},
      {Format("%.1f", 0.25), "0.3"},
      {Format("%.1f", 0.15), "0.1"},                          // 0.1499999999999999944...
      {Format("%.1f", 0.35), "0.3"},
      {Format("%.1f", 0.45), "0.5"},                          // 0.4500000000000000111...
      {Format("%.2f", 1.005), "1.00"},
      {Format("%.2f", 12345678901234.25), "12345678901234.25"},
      {Format("%.1f", 12345678901234.25), "12345678901234.3"},
      {Format("%.0f", -0.4), "0"},                            // no minus on a zero
      {Format("%.2f", -0.001), "0.00"},
      {Format("%f", 1e20), "100000000000000000000.00"},
      {Format("%.3f", 1e-300), "0.000"},
      {Format("%.0f", 0.0), "0"},
      {Format("%n", 1234567.125), "1,234,567.13"},
      {Format("%.0n", -999.5), "-1,000"},
      {Format("%.1n", 0.25), "0.3"},
      // %g and %e: significant digits.
      {Format("%g", 1234567890123.125), "1234567890123.13"},
      {Format("%.2g", 0.125), "0.13"},
      {Format("%.1g", 0.15), "0.1"},
      {Format("%.2e", 1.25), "1.3E+000"},
      {Format("%.2e", -1.25), "-1.3E+000"},
      {Format("%.1e", 9.5), "1E+001"},
      {Format("%.4e", 9.9995), "9.999E+000"},                 // 9.99949999999999938...
      // Extended values, whose ties a Double cannot hold.
      {Format("%.0f", 12345678901234568.5L), "12345678901234569"},
      {Format("%.0f", -12345678901234568.5L), "-12345678901234569"},
      {Format("%.17g", 12345678901234568.5L), "12345678901234569"},
      {Format("%.18g", 12345678901234568.5L), "12345678901234568.5"},
      {Format("%.1f", 0.25L), "0.3"},
      {Format("%.0f", 0.5L - 0x1p-65L), "0"},                 // 0.49999999999999999997...
      {Format("%.0f", -0.5L - 0x1p-64L), "-1"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST_F(Conversions, ScientificFormatWritesASignedExponentOfAtLeastThreeDigits) {
  // The precision counts significant digits, not decimals as in C: %.3e of 2.5e-7 gives 2.50E-007,
  // and a precision of 0 still writes one digit. Without a precision there are 15. The exponent
  // grows to four digits when the value needs it. 9.999e99 rounds to 10.0 at three digits, so the
  // carry has to move the exponent to +100. The smallest and largest Extended cover the whole
  // exponent range.
  struct Case { AnsiString got; const char* want; } cases[] = {
      {Format("%e", 1234.5), "1.23450000000000E+003"},
      {Format("%e", -1.5), "-1.50000000000000E+000"},
      {Format("%e", 0.0), "0.00000000000000E+000"},
      {Format("%.3e", 2.5e-7), "2.50E-007"},
      {Format("%.1e", 7.0), "7E+000"},
      {Format("%.0e", 7.0), "7E+000"},
      {Format("%.3e", 1e-300), "1.00E-300"},
      {Format("%.3e", 1e300), "1.00E+300"},
      {Format("%.3e", 1e4000L), "1.00E+4000"},
      {Format("%.3e", 1e-4000L), "1.00E-4000"},
      {Format("%.3e", 9.999e99), "1.00E+100"},
      {Format("%e", std::numeric_limits<Extended>::denorm_min()), "3.64519953188247E-4951"},
      {Format("%e", std::numeric_limits<Extended>::max()), "1.18973149535723E+4932"},
      {Format("%12.2e", 0.5), "    5.0E-001"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  FormatSettings.DecimalSeparator = ',';
  EXPECT_EQ(Format("%.3e", -0.000125), "-1,25E-004");
}

TEST_F(Conversions, InfinityAndNaNAreSpelledOneWayInEveryRoutine) {
  const Extended inf = std::numeric_limits<Extended>::infinity();
  const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
  // The sign is kept for infinity but dropped for NaN, so -nan must give plain NAN.
  struct Case { Extended v; const char* text; } values[] = {{inf, "INF"}, {-inf, "-INF"}, {nan, "NAN"}, {-nan, "NAN"}};
  for (const auto& c : values) {
    // Half of the calls take the value as a Double, so both argument types are covered.
    const double d = static_cast<double>(c.v);
    // Precision, pattern sections and the exponent part have no effect on these values; even a
    // pattern with its own negative section in parentheses gives -INF.
    for (const AnsiString& got :
         {FloatToStr(c.v), FormatFloat("0.00", c.v), FormatFloat("#,##0;(#,##0);zero", c.v), FormatFloat("0.0E+00", c.v),
          Format("%g", c.v), Format("%.3g", d), Format("%f", c.v), Format("%.0f", d), Format("%e", c.v),
          Format("%.3e", d), Format("%n", c.v), Format("%.1n", d)})
      EXPECT_EQ(got, c.text);
    // Width and left alignment do apply, just as for a string: INF in %6f is padded with three
    // blanks in front.
    EXPECT_EQ(Format("%6f|%-6e|", d, d), Format("%6s|%-6s|", c.text, c.text));
  }
}

// The platform's own table of patterns, with 1234, -1234, 0.5 and 0.
TEST_F(Conversions, FloatPatterns) {
  // A # prints a digit only where there is one, so 0.5 under "#.##" is ".5" and 0 is empty text.
  // The second section serves negative values and the third zero; an empty second section falls
  // back to the first with a minus, as "#,##0.00;;Zero" shows. E+ writes the sign of the exponent
  // in both directions, E- only when it is negative. An empty pattern gives the general form.
  struct Case { const char* format; const char* a; const char* b; const char* c; const char* d; } cases[] = {
      {"", "1234", "-1234", "0.5", "0"},
      {"0", "1234", "-1234", "1", "0"},
      {"0.00", "1234.00", "-1234.00", "0.50", "0.00"},
      {"#.##", "1234", "-1234", ".5", ""},
      {"#,##0.00", "1,234.00", "-1,234.00", "0.50", "0.00"},
      {"#,##0.00;(#,##0.00)", "1,234.00", "(1,234.00)", "0.50", "0.00"},
      {"#,##0.00;;Zero", "1,234.00", "-1,234.00", "0.50", "Zero"},
      {"0.000E+00", "1.234E+03", "-1.234E+03", "5.000E-01", "0.000E+00"},
      {"#.###E-0", "1.234E3", "-1.234E3", "5E-1", "0E0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFloat(c.format, 1234), c.a) << c.format;
    EXPECT_EQ(FormatFloat(c.format, -1234), c.b) << c.format;
    EXPECT_EQ(FormatFloat(c.format, 0.5), c.c) << c.format;
    EXPECT_EQ(FormatFloat(c.format, 0), c.d) << c.format;
  }
}

TEST_F(Conversions, FloatPatternEdges) {
  // 1.005 is stored slightly below the tie, but at 15 digits it is 1.00500000000000 and goes up to
  // 1.01, where Format with %.2f gives 1.00. The section is settled after rounding: -0.04 becomes
  // 0.0 at one decimal, so it uses the zero section if there is one and otherwise the first, not
  // the negative one. Literals between digit places stay in position while the digits fill from
  // the right, so 1234 under "00-00" is 12-34. With two integer places, 1234.5 scales to 12.345
  // and exponent 2.
  struct Case { const char* format; Extended v; const char* text; } cases[] = {
      {"0.00", 1.005, "1.01"},          // 15 digits first: no binary noise
      {"0.00", 2.675, "2.68"},
      {"0", 2.5, "3"},                  // half away from zero
      {"0", -2.5, "-3"},
      {"0", -0.4, "0"},                 // no minus on a zero
      {"0.0;(0.0)", -0.04, "0.0"},
      {"0.0;(0.0);nil", -0.04, "nil"},
      {"#,##0", 1234567, "1,234,567"},
      {"#,##0", 999.5, "1,000"},        // the carry reaches a new group
      {"0,000", 5, "0,005"},
      {"00-00", 1234, "12-34"},
      {"000", 7, "007"},
      {"0 'kg'", 5, "5 kg"},
      {"\"#\"0", 5, "#5"},
      {"0.##", 2.5, "2.5"},
      {"0.0#", 2, "2.0"},
      {"0.00", 1e18, "1E18"},           // too large for a fixed pattern
      {"0.00", 12345678.125, "12345678.13"},
      {"0.00", 99.999, "100.00"},
      {"0.00E+00", 9.999, "1.00E+01"},
      {"0E+0", 0.000123, "1E-4"},
      {"00.0E+000", 1234.5, "12.3E+002"},
      {"0.00", std::numeric_limits<Extended>::infinity(), "INF"},
      {"#,##0.00;-#,##0.00", -1234567.891, "-1,234,567.89"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.format, c.v), c.text) << c.format << " " << double(c.v);

  UseDayMonthYear();
  // Split for the same reason as above: 2, 3 and 4 are hex digits and would be taken into the
  // escape.
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1\xA0" "234,50");
  EXPECT_EQ(FormatFloat("0.###", -0.125), "-0,125");
}

TEST_F(Conversions, BooleanParsing) {
  // Any number is accepted, with zero false and all else true, and it may have blanks around it.
  // Words must match whole and without blanks, but in any case. The third state lets the refusals
  // share the table.
  struct Case { const char* text; int want; } cases[] = {  // 1 true, 0 false, -1 refused
      {"1", 1},     {"-1", 1},    {"2.5", 1},   {" 1 ", 1},  {"true", 1},  {"TRUE", 1},
      {"tRuE", 1},  {"0", 0},     {"0.0", 0},   {"-0", 0},   {"false", 0}, {"FALSE", 0},
      {"False", 0}, {"yes", -1},  {"", -1},     {" true", -1}, {"truee", -1}, {"T", -1},
  };
  for (const auto& c : cases) {
    if (c.want >= 0) {
      EXPECT_EQ(StrToBool(c.text), c.want == 1) << c.text;
    } else {
      EXPECT_EQ(ConvertErrorText([&] { StrToBool(c.text); }),
                std::string("'") + c.text + "' is not a valid boolean value");
    }
  }
  // Words from the settings replace the English ones, so "True" is refused afterwards. Matching
  // without regard to case has to work for Cyrillic letters too, not just ASCII.
  FormatSettings.TrueBoolStr = "Да"_cp;
  FormatSettings.FalseBoolStr = "Не"_cp;
  EXPECT_TRUE(StrToBool("да"_cp));
  EXPECT_FALSE(StrToBool("НЕ"_cp));
  EXPECT_THROW(StrToBool("True"), EConvertError);
  EXPECT_EQ(BoolToStr(true, true), "Да"_cp);
}

TEST_F(Conversions, BooleanFormatting) {
  EXPECT_EQ(BoolToStr(true, true), "True");
  EXPECT_EQ(BoolToStr(false, true), "False");
  // Without the second argument the result is numeric, and true is -1, not 1. StrToBool reads both
  // forms back.
  EXPECT_EQ(BoolToStr(true), "-1");
  EXPECT_EQ(BoolToStr(false), "0");
}

// ---------------------------------------------------------------------------------------------

TEST_F(Conversions, EncodingDates) {
  // Dates are whole days counted from 1899-12-30, with earlier ones negative. 2024-01-01 is day
  // 45292, and 31 + 28 days later is February 29, day 45351.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
  EXPECT_EQ(EncodeDate(2024, 2, 29), 45351);
  // The years 1 and 9999 are the ends of the accepted range; 0 and 10000 are refused below.
  EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
  EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465);
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  // The last millisecond of the day is 24 * 60 * 60 * 1000 - 1 = 86399999. The comparison is
  // exact, so the encoding must give the same Double as this single division.
  EXPECT_EQ(EncodeTime(23, 59, 59, 999), 86399999.0 / MSecsPerDay);
  // The unary plus turns each lambda into a plain function pointer; lambdas have distinct types
  // and could not otherwise share one braced list.
  for (auto f : {+[] { EncodeDate(2023, 2, 29); }, +[] { EncodeDate(0, 1, 1); }, +[] { EncodeDate(10000, 1, 1); },
                 +[] { EncodeDate(2024, 13, 1); }, +[] { EncodeDate(2024, 4, 31); }})
    EXPECT_EQ(ConvertErrorText(f), "Invalid argument to date encode");
  EXPECT_EQ(ConvertErrorText([] { EncodeTime(24, 0, 0, 0); }), "Invalid argument to time encode");
  EXPECT_EQ(ConvertErrorText([] { EncodeTime(0, 0, 0, 1000); }), "Invalid argument to time encode");

  int y, m, d, h, n, s, ms;
  // The dates sit on the edges of the calendar rules: 1600 and 2000 are leap years as multiples of
  // 400, while 1900 is not, so its March 1 follows February 28.
  for (TDateTime date : {EncodeDate(1, 1, 1), EncodeDate(1600, 2, 29), EncodeDate(1899, 12, 29),
                         EncodeDate(1900, 3, 1), EncodeDate(2000, 2, 29), EncodeDate(9999, 12, 31)}) {
    DecodeDate(date, y, m, d);
    EXPECT_EQ(EncodeDate(y, m, d), date);
  }
  // The whole part -1 is 1899-12-29, and the size of the fraction, 0.25, is 6:00. Taking the floor
  // would give -2 and the wrong day.
  DecodeDate(-1.25, y, m, d);  // before day 0 the time still counts forward
  DecodeTime(-1.25, h, n, s, ms);
  EXPECT_EQ((std::vector<int>{y, m, d, h, n, s, ms}), (std::vector<int>{1899, 12, 29, 6, 0, 0, 0}));
  DecodeTime(EncodeTime(10, 20, 30, 405), h, n, s, ms);
  EXPECT_EQ((std::vector<int>{h, n, s, ms}), (std::vector<int>{10, 20, 30, 405}));
  // Days are numbered from Sunday as 1 to Saturday as 7. Day 0 was a Saturday, and negative days
  // must wrap within that range instead of giving a negative remainder.
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 2, 29)), 5);  // Thursday
  EXPECT_EQ(DayOfWeek(0), 7);                        // Saturday
  EXPECT_EQ(DayOfWeek(-1), 6);
  EXPECT_THROW(DayOfWeek(std::nan("")), EInvalidOp);
}

TEST_F(Conversions, DateParsingMonthFirst) {
  // Far below -693593, the number of the earliest date that can be encoded, so it cannot clash
  // with a real result.
  constexpr TDateTime bad = -1e9;
  // Blanks are allowed around the text and around the separators. The order of the parts comes
  // from ShortDateFormat, so 13/1/2024 is refused and not swapped into a day first date. A year of
  // five digits is refused whatever its value, as 1/1/00000 shows, and a time after the date is an
  // error here.
  struct Case { const char* text; TDateTime want; } cases[] = {
      {"2/29/2024", EncodeDate(2024, 2, 29)},
      {" 2/29/2024 ", EncodeDate(2024, 2, 29)},
      {"2 / 29 / 2024", EncodeDate(2024, 2, 29)},
      {"02/03/0099", EncodeDate(99, 2, 3)},  // four digits: the year as written
      {"3/1", EncodeDate(ThisYear(), 3, 1)},
      {"12/31/9999", EncodeDate(9999, 12, 31)},
      {"2/30/2024", bad}, {"13/1/2024", bad}, {"2/29/2023", bad}, {"0/1/2024", bad},
      {"2024-02-29", bad}, {"", bad}, {"2/29/2024 10:00", bad}, {"29.02.2024", bad},
      {"2/29/", bad}, {"2/29/2024/1", bad}, {"1/1/10000", bad}, {"1/1/00000", bad},
  };
  for (const auto& c : cases) {
    if (c.want != bad) {
      EXPECT_EQ(StrToDate(c.text), c.want) << c.text;
    } else {
      EXPECT_EQ(ConvertErrorText([&] { StrToDate(c.text); }), std::string("'") + c.text + "' is not a valid date");
    }
  }
}

TEST_F(Conversions, TwoDigitYearsFallInTheCenturyWindow) {
  // By default, two-digit years fall in the hundred years that start 50 years before the current
  // one. In 2030 the window would start at 1980: 99 gives 1999, while 24 and 75 are below 80 and
  // move to the next century, as 2024 and 2075.
  const int window = ThisYear() - 50;
  auto expected = [&](int yy) {
    int century = window / 100 * 100;
    if (yy < window % 100) century += 100;
    return century + yy;
  };
  for (int yy : {0, 24, 49, 50, 75, 99}) {
    // Padded to two digits, since four digits such as 0099 are taken as the year itself.
    std::string text = "1/2/" + std::string(yy < 10 ? "0" : "") + std::to_string(yy);
    EXPECT_EQ(StrToDate(text), EncodeDate(expected(yy), 1, 2)) << text;
  }
  // A window of 0 turns the sliding off, and the year falls in the current century. A single digit
  // works as well.
  FormatSettings.TwoDigitYearCenturyWindow = 0;
  EXPECT_EQ(StrToDate("1/2/5"), EncodeDate(ThisYear() / 100 * 100 + 5, 1, 2));
}

TEST_F(Conversions, DateParsingDayFirstAndYearFirst) {
  UseDayMonthYear();
  EXPECT_EQ(StrToDate("29.02.2024"), EncodeDate(2024, 2, 29));
  EXPECT_EQ(StrToDate("1.2.2024"), EncodeDate(2024, 2, 1));
  EXPECT_EQ(StrToDate("5.3"), EncodeDate(ThisYear(), 3, 5));
  // Both the separator and the order must follow the settings. In 2.29.2024 the 29 stands in the
  // place of the month, and there is no second try with the parts swapped.
  EXPECT_EQ(ConvertErrorText([] { StrToDate("2/29/2024"); }), "'2/29/2024' is not a valid date");
  EXPECT_EQ(ConvertErrorText([] { StrToDate("2.29.2024"); }), "'2.29.2024' is not a valid date");

  FormatSettings.ShortDateFormat = "yyyy/MM/dd";
  FormatSettings.DateSeparator = '-';
  EXPECT_EQ(StrToDate("2024-02-29"), EncodeDate(2024, 2, 29));
  // When only two parts are given, the missing one is the year, even though the pattern starts
  // with it; the rest is month, then day.
  EXPECT_EQ(StrToDate("02-28"), EncodeDate(ThisYear(), 2, 28));
}

TEST_F(Conversions, TimeParsing) {
  // On the 12-hour clock 12 AM is midnight and 12 PM is noon, and the hours 0 and 13 are refused
  // once a marker is present. The marker may stand before or after the time, with or without a
  // blank. Digits after the seconds are a decimal fraction, so .5 is 500 ms and .045 is 45 ms;
  // more than three are refused. Real results are never negative, so -1 can mark a refusal.
  struct Case { const char* text; TDateTime want; } cases[] = {
      {"14:30", EncodeTime(14, 30, 0, 0)},
      {"2:30 PM", EncodeTime(14, 30, 0, 0)},
      {"2:30pm", EncodeTime(14, 30, 0, 0)},
      {"PM 2:30", EncodeTime(14, 30, 0, 0)},
      {"12:00 AM", 0},
      {"12:15 am", EncodeTime(0, 15, 0, 0)},
      {"12:00 PM", 0.5},
      {"10:20:30", EncodeTime(10, 20, 30, 0)},
      {"10:20:30.5", EncodeTime(10, 20, 30, 500)},
      {"10:20:30.045", EncodeTime(10, 20, 30, 45)},
      {" 14 ", EncodeTime(14, 0, 0, 0)},
      {"23:59:59.999", EncodeTime(23, 59, 59, 999)},
      {"24:00", -1}, {"13:00 PM", -1}, {"0:00 AM", -1}, {"10:60", -1}, {"10:", -1},
      {"", -1}, {"1:2:3:4", -1}, {"10:20:30.1234", -1}, {"10:20 XM", -1}, {"-1:00", -1},
  };
  for (const auto& c : cases) {
    if (c.want >= 0) {
      EXPECT_EQ(StrToTime(c.text), c.want) << c.text;
    } else {
      EXPECT_EQ(ConvertErrorText([&] { StrToTime(c.text); }), std::string("'") + c.text + "' is not a valid time");
    }
  }
  FormatSettings.TimeAMString = "дп"_cp;
  FormatSettings.TimePMString = "сл"_cp;
  // With a point as the time separator, 2.30 must read as hours and minutes and not as a decimal
  // fraction.
  FormatSettings.TimeSeparator = '.';
  EXPECT_EQ(StrToTime("2.30 СЛ"_cp), EncodeTime(14, 30, 0, 0));
  EXPECT_EQ(StrToTime("2.30 PM"), EncodeTime(14, 30, 0, 0));  // the English words stay understood
}

TEST_F(Conversions, DateAndTimeParsing) {
  // A date or a time may stand alone. Refusals are marked by the exact value -999, because a
  // negative result is valid here: 12/29/1899 6:00 is -1.25.
  struct Case { const char* text; TDateTime want; } cases[] = {
      {"2/29/2024 14:30", At(2024, 2, 29, 14, 30)},
      {"2/29/2024 2:30:15 PM", At(2024, 2, 29, 14, 30, 15)},
      {"2/29/2024", EncodeDate(2024, 2, 29)},
      {"14:30", EncodeTime(14, 30, 0, 0)},
      {"12/29/1899 6:00", -1.25},  // before day 0 the time counts forward
      {"2/29/2024 25:00", -999}, {"2/29/2024 x", -999}, {"x", -999}, {"", -999},
  };
  for (const auto& c : cases) {
    if (c.want != -999) {
      EXPECT_EQ(StrToDateTime(c.text), c.want) << c.text;
    } else {
      EXPECT_EQ(ConvertErrorText([&] { StrToDateTime(c.text); }),
                std::string("'") + c.text + "' is not a valid date and time");
    }
  }
  UseDayMonthYear();
  EXPECT_EQ(StrToDateTime("29.02.2024 14:30:05"), At(2024, 2, 29, 14, 30, 5));
  // The fraction of a second follows the decimal separator, now a comma, which keeps it apart from
  // the points in the date: ,25 is 250 ms.
  EXPECT_EQ(StrToDateTime("29.02.2024 14:30:05,25"), At(2024, 2, 29, 14, 30, 5, 250));
}

TEST_F(Conversions, DateTimePatterns) {
  const TDateTime t = At(2024, 3, 5, 14, 7, 9, 45);  // a Tuesday
  // The marker am/pm switches h to the 12-hour clock even when it comes after the hour, so the
  // pattern has to be searched ahead. Its own letter case is kept, whereas ampm writes the words
  // of the settings. "c" leaves the time out at midnight. 0.9999999999 of a day is about 9
  // microseconds short of midnight, so rounding to milliseconds must carry into the date and give
  // January 2, not 24:00:00 or an earlier day with a zero time.
  struct Case { const char* format; TDateTime v; const char* text; } cases[] = {
      {"yyyy-mm-dd hh:nn:ss.zzz", t, "2024-03-05 14:07:09.045"},
      {"d/m/yy", t, "5/3/24"},
      {"ddd dddd", t, "Tue Tuesday"},
      {"mmm mmmm", t, "Mar March"},
      {"h:mm", t, "14:07"},                   // m right after h is the minute
      {"hh:mm am/pm", t, "02:07 pm"},
      {"h AM/PM", t, "2 PM"},
      {"h a/p", t, "2 p"},
      {"h ampm", t, "2 PM"},
      {"H:N:S z", t, "14:7:9 45"},
      {"c", t, "3/5/2024 2:07:09 PM"},
      {"", t, "3/5/2024 2:07:09 PM"},
      {"c", EncodeDate(2024, 3, 5), "3/5/2024"},
      {"t", t, "2:07 PM"},
      {"tt", t, "2:07:09 PM"},
      {"ddddd", t, "3/5/2024"},
      {"dddddd", t, "Tuesday, March 5, 2024"},
      {"'quoted d' \"m\" x", t, "quoted d m x"},
      {"h:nn ampm", EncodeTime(0, 30, 0, 0), "12:30 AM"},
      {"h:nn ampm", EncodeTime(12, 30, 0, 0), "12:30 PM"},
      {"hh 'am/pm'", t, "14 am/pm"},          // a quoted am/pm keeps the 24-hour clock
      {"yyyy-mm-dd hh:nn", -1.25, "1899-12-29 06:00"},
      {"yyyy-mm-dd hh:nn:ss", EncodeDate(2024, 1, 1) + 0.9999999999, "2024-01-02 00:00:00"},
      {"yyyy", EncodeDate(7, 1, 1), "0007"},
      // Before year 1 the proleptic calendar goes on, with the sign before the padding.
      {"yyyy-mm-dd", EncodeDate(1, 1, 1) - 1, "0000-12-31"},
      {"yyyy-mm-dd yy", EncodeDate(1, 1, 1) - 6000, "-0016-07-29 -16"},
      {"yyyy/m/d", EncodeDate(1, 1, 1) - 366000, "-1002/12/5"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, c.v), c.text) << c.format;
  EXPECT_THROW(FormatDateTime("c", std::nan("")), EInvalidOp);
}

TEST_F(Conversions, DateAndTimeFormattingFollowTheSettings) {
  // Whole seconds only: the time formats used here stop at seconds, so a value with milliseconds
  // would not survive the round trip at the end.
  const TDateTime t = At(2024, 3, 5, 14, 7, 9);
  EXPECT_EQ(DateToStr(t), "3/5/2024");
  EXPECT_EQ(TimeToStr(t), "2:07:09 PM");
  EXPECT_EQ(DateTimeToStr(t), "3/5/2024 2:07:09 PM");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), "3/5/2024");

  UseDayMonthYear();
  EXPECT_EQ(DateToStr(t), "5.03.2024");
  EXPECT_EQ(TimeToStr(t), "14:07:09");
  EXPECT_EQ(DateTimeToStr(t), "5.03.2024 14:07:09");
  // The slashes in a pattern passed by the caller are also replaced by the date separator of the
  // settings.
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", t), "05.03.2024");
  // What the formatting writes, the parsing reads back.
  for (TDateTime v : {t, EncodeDate(1, 1, 1), At(9999, 12, 31, 23, 59, 59)})
    EXPECT_EQ(StrToDateTime(DateTimeToStr(v)), v);
}

// ---------------------------------------------------------------------------------------------

TEST(Currency, RoundingToIntegers) {
  // 2^63 is one more than INT64_MAX. An Extended with a 64-bit significand holds it and both
  // neighbouring integers exactly, so the limits can be tested without rounding in the test
  // itself.
  const Extended two63 = 9223372036854775808.0L;
  // Trunc goes towards zero. Round takes ties to the even neighbour, so 2.5 gives 2 and 3.5 gives
  // 4, unlike the formatting routines, which round half away from zero. -2^63 + 0.5 lies between
  // an odd number and the even INT64_MIN: Trunc gives INT64_MIN + 1 and Round gives INT64_MIN.
  struct Case { Extended x; int64_t trunc, round; } cases[] = {
      {2.7L, 2, 3},       {-2.7L, -2, -3},   {2.5L, 2, 2},     {3.5L, 3, 4},
      {-2.5L, -2, -2},    {-0.5L, 0, 0},     {0.5000000001L, 0, 1},
      {two63 - 1, INT64_MAX, INT64_MAX},      {-two63, INT64_MIN, INT64_MIN},
      {-two63 + 0.5L, INT64_MIN + 1, INT64_MIN},  // exact in the 64-bit significand
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Trunc(c.x), c.trunc) << double(c.x);
    EXPECT_EQ(Round(c.x), c.round) << double(c.x);
  }
  for (Extended bad : {two63, -two63 - 1, std::numeric_limits<Extended>::quiet_NaN(),
                       std::numeric_limits<Extended>::infinity(), 1e30L}) {
    // Written out because EXPECT_THROW checks only the type of the exception, and the message
    // matters here too.
    try {
      Trunc(bad);
      ADD_FAILURE() << double(bad);
    } catch (const EInvalidOp& e) {
      EXPECT_EQ(e.Message(), "Invalid floating point operation");
    }
    EXPECT_THROW(Round(bad), EInvalidOp);
  }
  EXPECT_THROW(Round(two63 - 0.5L), EInvalidOp);  // ties to the even 2^63
  EXPECT_EQ(Int(2.7L), 2.0L);
  EXPECT_EQ(Int(-2.7L), -2.0L);
  EXPECT_EQ(Int(1e30L), 1e30L);  // stays floating point, no limit
  // Frac keeps the sign of its argument, so Int and Frac add up to the original value: -2 and
  // -0.75 for -2.75.
  EXPECT_EQ(Frac(-2.75L), -0.75L);
  EXPECT_EQ(Frac(3.0L), 0.0L);
}

TEST(Currency, FromExtendedAndText) {
  // Count holds ten-thousandths, so -2.5 is -25000, and 0.00004 is 0.4 of a unit and rounds to 0.
  // 1e14 needs a count of 1e18, which fits in 64 bits; 1e15 would need 1e19, above the limit of
  // about 9.22e18, and throws.
  EXPECT_EQ(Currency::FromExtended(-2.5L).Count, -25000);
  EXPECT_EQ(Currency::FromExtended(1e14L).Count, 1000000000000000000LL);
  EXPECT_EQ(Currency::FromExtended(0.00004L).Count, 0);
  EXPECT_THROW(Currency::FromExtended(1e15L), EInvalidOp);
  EXPECT_EQ(Currency::FromCount(12345).ToExtended(), 1.2345L);

  // This test does not use the fixture, so it sets the defaults itself here and restores them at
  // the end.
  FormatSettings = DefaultFormatSettings();
  // Trailing zeros are dropped, down to no decimals at all for 10000, while the zeros after the
  // point stay for -5. INT64_MIN again needs its digits without a plain negation.
  struct Case { int64_t count; const char* text; } cases[] = {
      {0, "0"}, {12345, "1.2345"}, {-5, "-0.0005"}, {10000, "1"}, {15000, "1.5"},
      {INT64_MIN, "-922337203685477.5808"}, {INT64_MAX, "922337203685477.5807"},
  };
  for (const auto& c : cases) EXPECT_EQ(CurrToStr(Currency::FromCount(c.count)), c.text);
  FormatSettings.DecimalSeparator = ',';
  EXPECT_EQ(CurrToStr(Currency::FromCount(15000)), "1,5");
  FormatSettings = DefaultFormatSettings();
}

// Any text is either taken or refused with the conversion's own error; any pattern formats.
TEST_F(Conversions, ArbitraryTextNeverBreaksAConversion) {
  // Digits, signs and separators give the parsers nearly valid texts; the pattern letters, quotes
  // and semicolons do the same for the two formatters, including quotes left open.
  const std::string alphabet = "0123456789+-.,eE:/ AaMmPpDdYyHhNnSsZzTtCc#0'\";\xA0\t";
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so each run tries the same strings and a
  // failure can be repeated. The unsigned arithmetic wraps by definition. Callers shift by 16
  // because the low bits of such a generator repeat after short periods.
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  const TDateTime when = At(2024, 3, 5, 14, 7, 9, 45);
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    // Lengths run from 0 to 13, so empty text is tried as well.
    for (int n = static_cast<int>(next() >> 16) % 14; n > 0; --n) s.push_back(alphabet[(next() >> 16) % alphabet.size()]);
    int32_t i;
    int64_t i64;
    Extended e;
    bool b;
    TDateTime d;
    Currency c;
    // The results are ignored on purpose: the point is that each call returns. An exception that
    // escaped from one of them would fail the test.
    TryStrToInt(s, i);
    TryStrToInt64(s, i64);
    TryStrToFloat(s, e);
    TryStrToBool(s, b);
    TryStrToDate(s, d);
    TryStrToTime(s, d);
    TryStrToDateTime(s, d);
    ParseLocaleCurrency(s, c);
    // A negative value and zero lead into the second and third sections of patterns that contain
    // semicolons.
    EXPECT_NO_THROW(FormatFloat(s, -1234.5678)) << s;
    EXPECT_NO_THROW(FormatFloat(s, 0)) << s;
    EXPECT_NO_THROW(FormatDateTime(s, when)) << s;
  }
}
