/*
 * Checks RND, which rounds a Currency held as a count of ten-thousandths, and RoundToFactor, which
 * rounds a long double, both to multiples of 1/Factor. Count turns decimal text into an exact
 * integer, Cur wraps that as a Currency and Mode turns a plain number into a rounding mode, so RND
 * results are compared as integers without a tolerance. The tests go from worked rows through
 * symmetry about zero and the finest factor to the inputs that must raise: factors outside 1 to
 * 10000 and values near the 64-bit limit.
 */
#include "NVMisc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

namespace {

// "2.345" -> 23450 ten-thousandths, exactly.
int64_t Count(const std::string& text) {
  // The sign is taken off before parsing and put back at the end. Parsed with its sign, the whole
  // part of "-0.5" would be -0, which is plain 0, and the result would come out as +5000. A text
  // without digits before the point makes stoll throw.
  bool negative = text[0] == '-';
  std::string digits = text.substr(negative ? 1 : 0);
  std::size_t point = digits.find('.');
  std::string whole = digits.substr(0, point);
  // The npos case needs its own branch: npos + 1 wraps to 0, so "3" would give "3" again as its
  // fraction.
  std::string frac = point == std::string::npos ? "" : digits.substr(point + 1);
  // Pads on the right, so "5" becomes "5000" and a missing fraction "0000". Digits after the
  // fourth are cut off, not rounded, so expected values must be written with four decimals at
  // most.
  frac.resize(4, '0');
  int64_t c = std::stoll(whole) * 10000 + std::stoll(frac);
  return negative ? -c : c;
}

Currency Cur(const std::string& text) { return Currency::FromCount(Count(text)); }

// The cast lets tests loop over modes by number and use 3 and 4 as well as the named modes.
TRoundMode Mode(int m) { return static_cast<TRoundMode>(m); }

TEST(Round, WorkedExamples) {
  struct Row {
    bool Direct;  // RoundToFactor with X and F, else RND with Factor and a currency Value
    int32_t Factor;
    int Mode;
    const char* Value;
    const char* Expected;
  } rows[] = {
      {false, 100, rmNearest, "2.345", "2.35"},
      {false, 100, rmNearest, "-2.345", "-2.35"},
      {false, 100, rmNearest, "2.3449", "2.34"},
      {false, 1, rmNearest, "2.5", "3"},
      {false, 1, rmNearest, "-0.5", "-1"},
      {false, 1, rmNearest, "2.4999", "2"},
      {false, 1, rmNearest, "12.5", "13"},
      {false, 10, rmNearest, "0.05", "0.1"},
      {false, 20, rmNearest, "1.025", "1.05"},
      {false, 2, rmNearest, "1.25", "1.5"},
      {false, 3, rmNearest, "0.5", "0.6666"},
      {false, 32, rmNearest, "0.02", "0.0312"},
      {false, 10000, rmNearest, "1.2345", "1.2345"},
      {false, 100, rmUp, "2.341", "2.35"},
      {false, 100, rmUp, "-2.341", "-2.35"},
      {false, 100, rmUp, "2.34", "2.34"},
      {false, 1, rmUp, "0.0001", "1"},
      {false, 3, rmUp, "1.1", "1.3333"},
      {false, 100, rmDown, "2.349", "2.34"},
      {false, 100, rmDown, "-2.349", "-2.34"},
      {false, 1, rmDown, "2.9999", "2"},
      {false, 32, rmDown, "0.05", "0.0312"},
      {false, 100, 3, "2.349", "2.34"},
      {true, 1, rmDown, "2.99996", "3"},
      {true, 1, rmUp, "2.00004", "2"},
      {true, 1, rmNearest, "2.49995", "3"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.Direct ? "RoundToFactor" : "RND") + " factor " + std::to_string(r.Factor) + " mode " +
                 std::to_string(r.Mode) + " value " + r.Value);
    // The long double results can be compared exactly because the expected values of the Direct
    // rows are whole numbers.
    if (r.Direct)
      EXPECT_EQ(RoundToFactor(Mode(r.Mode), std::strtold(r.Value, nullptr), r.Factor), std::strtold(r.Expected, nullptr));
    else
      EXPECT_EQ(RND(r.Factor, Mode(r.Mode), Cur(r.Value)).Count, Count(r.Expected));
  }
}

TEST(Round, EveryModeIsSymmetricAboutZeroAndKeepsZero) {
  const int32_t factors[] = {1, 2, 3, 7, 20, 32, 100, 1000, 9999, 10000};
  std::vector<int64_t> counts;
  // The step of 13 shares no divisor with 10, so the counts run through every last digit between
  // 0.0001 and just under 4.
  for (int64_t c = 1; c < 40000; c += 13) counts.push_back(c);
  for (int64_t c : {123456789LL, 5000000005LL, 999999999995LL}) counts.push_back(c);
  for (int m = 0; m <= 4; ++m)
    for (int32_t f : factors) {
      EXPECT_EQ(RND(f, Mode(m), Currency{}).Count, 0) << "mode " << m << " factor " << f;
      for (int64_t c : counts) {
        int64_t up = RND(f, Mode(m), Currency::FromCount(c)).Count;
        int64_t down = RND(f, Mode(m), Currency::FromCount(-c)).Count;
        // ASSERT rather than EXPECT: one broken mode would otherwise report thousands of counts.
        ASSERT_EQ(down, -up) << "mode " << m << " factor " << f << " count " << c;
      }
    }
}

// With factor 10000 a step is one ten-thousandth, so each count is already a multiple and no mode
// may change it. The limit lies where ten times the count leaves 64 bits: 922337203685477000 gives
// 9223372036854770000, below 2^63, while 922337203685477600 gives 9223372036854776000, above it.
TEST(Round, Factor10000KeepsTheValueUntilTheLookAheadFails) {
  for (int m = 0; m <= 3; ++m)
    for (int64_t c : {1LL, 12345LL, 99999999LL, 123456789012345LL})
      for (int64_t v : {c, -c}) EXPECT_EQ(RND(10000, Mode(m), Currency::FromCount(v)).Count, v) << m << " " << v;
  for (int64_t v : {922337203685477000LL, -922337203685477000LL})
    EXPECT_EQ(RND(10000, rmNearest, Currency::FromCount(v)).Count, v);
  for (int64_t v : {922337203685477600LL, -922337203685477600LL})
    EXPECT_THROW(RND(10000, rmNearest, Currency::FromCount(v)), EInvalidOp) << v;
}

TEST(Round, FactorsOutsideOneTo10000FailAnAssertionNamingOurUnit) {
  struct Case {
    int32_t Factor;
    const char* Text;
  } cases[] = {
      {10001, "More than 4 decimal places not allowed in function RND."},
      {INT32_MAX, "More than 4 decimal places not allowed in function RND."},
      {0, "A factor below 1 not allowed in function RND."},
      {-1, "A factor below 1 not allowed in function RND."},
      {INT32_MIN, "A factor below 1 not allowed in function RND."},
  };
  for (const Case& c : cases)
    for (int m = 0; m <= 3; ++m) {
      try {
        // The value is an ordinary one, so the factor alone can cause the failure, and it must do
        // so in each mode.
        RND(c.Factor, Mode(m), Cur("1.5"));
        ADD_FAILURE() << "factor " << c.Factor << " passed";
      } catch (const EAssertionFailed& e) {
        std::string msg = e.Message();
        EXPECT_EQ(msg.substr(0, std::string(c.Text).size()), c.Text);
        // The source line is matched as any number, so edits to the rounding unit that shift its
        // lines don't break this test.
        EXPECT_TRUE(std::regex_match(msg.substr(std::string(c.Text).size()), std::regex(R"( \(NVRound\.cpp, line \d+\))")))
            << msg;
      }
    }
}

// The failures at the edges of the 64-bit range of ten-thousandths.
TEST(Round, RangeEdgesRaiseOverflowOrInvalidOperation) {
  const int64_t maxCount = INT64_MAX, minCount = INT64_MIN;
  enum Kind { Overflow, Invalid };
  struct Case {
    bool Direct;
    int32_t Factor;
    int Mode;
    int64_t Value;       // RND: a count
    long double X;       // RoundToFactor
    Kind Expected;
    const char* Message;
  } cases[] = {
      {false, 100, rmUp, 100000000000000000LL, 0, Overflow, "Overflow on rounding 10000000000000 with a factor of 100."},
      {false, 100, rmDown, -100000000000000000LL, 0, Overflow, "Overflow on rounding -10000000000000 with a factor of 100."},
      {false, 100, 3, 100000000000000000LL, 0, Overflow, "Overflow on rounding 10000000000000 with a factor of 100."},
      {false, 1, rmNearest, maxCount, 0, Invalid, "Invalid floating point operation"},
      {false, 1, rmUp, maxCount, 0, Invalid, "Invalid floating point operation"},
      {false, 1, rmNearest, minCount, 0, Invalid, "Invalid floating point operation"},
      {false, 1, rmUp, minCount, 0, Overflow, "Overflow on rounding -922337203685478 with a factor of 1."},
      {false, 2000, rmNearest, 4700000000000000000LL, 0, Invalid, "Invalid floating point operation"},
      {true, 1, rmNearest, 0, 922337203685477.5L, Invalid, "Invalid floating point operation"},
      {true, 1, rmUp, 0, 922337203685477.1L, Invalid, "Invalid floating point operation"},
      {true, 1, rmDown, 0, 922337203685477.6L, Overflow, "Overflow on rounding 922337203685478 with a factor of 1."},
      {true, 10000, rmDown, 0, 1e4900L, Overflow, "Overflow on rounding 1E4900 with a factor of 10000."},
      {true, 0, rmNearest, 0, 2.5L, Invalid, "Invalid floating point operation"},
      // The half or whole step added to a count within it of 2^63, even where dropping the
      // decimals afterwards would come back under it.
      {true, 1, rmNearest, 0, 922337203685477.45L, Invalid, "Invalid floating point operation"},
      {true, 1, rmNearest, 0, -922337203685477.1L, Invalid, "Invalid floating point operation"},
      {true, 1, rmUp, 0, 922337203685476.6L, Invalid, "Invalid floating point operation"},
      {true, 10000, rmNearest, 0, 92233720368.54771L, Invalid, "Invalid floating point operation"},
      {false, 1, rmUp, 9223372036854766000LL, 0, Invalid, "Invalid floating point operation"},
      {false, 1, rmUp, -9223372036854766000LL, 0, Invalid, "Invalid floating point operation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Direct ? "RoundToFactor" : "RND") + " factor " + std::to_string(c.Factor) + " mode " +
                 std::to_string(c.Mode));
    try {
      if (c.Direct)
        RoundToFactor(Mode(c.Mode), c.X, c.Factor);
      else
        RND(c.Factor, Mode(c.Mode), Currency::FromCount(c.Value));
      ADD_FAILURE() << "nothing raised";
    } catch (const EMathError& e) {
      // Both kinds are caught through their common base, so a wrong kind shows up here as a
      // differing class name instead of escaping from the loop.
      EXPECT_EQ(std::string(e.ClassName()), c.Expected == Overflow ? "EOverflow" : "EInvalidOp");
      EXPECT_EQ(std::string(e.Message()), c.Message);
    }
  }
  // Just inside the edges.
  EXPECT_EQ(RND(1, rmDown, Currency::FromCount(maxCount)).Count, 9223372036854770000LL);
  // The count is -922337203685477.5807; rmDown drops the decimals towards zero and adds no step,
  // so it stays in range.
  EXPECT_EQ(RND(1, rmDown, Currency::FromCount(minCount + 1)).Count, -9223372036854770000LL);
  EXPECT_EQ(RoundToFactor(rmDown, 922337203685477.5L, 1), 922337203685477.0L);
  // 2^63 - 808 ten-thousandths: the half step still fits.
  EXPECT_EQ(RoundToFactor(rmNearest, 922337203685477.0L, 1), 922337203685477.0L);
  EXPECT_EQ(RoundToFactor(rmNearest, -922337203685477.0L, 1), -922337203685477.0L);
  // Without a fraction rmUp adds nothing.
  EXPECT_EQ(RoundToFactor(rmUp, 922337203685477.0L, 1), 922337203685477.0L);
  EXPECT_EQ(RND(1, rmUp, Currency::FromCount(9223372036854770000LL)).Count, 9223372036854770000LL);
}

}  // namespace
