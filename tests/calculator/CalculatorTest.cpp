/*
 * Checks the expression evaluator Calc through its return value and through the error callback
 * installed with SetCalcErrorProc. The fixture installs a callback that throws, so an error leaves
 * Calc as a CalcFailure, which FailureOf catches and hands back for comparison. One test swaps in
 * a callback that returns, or none at all, and then looks for NaN as the result. The installed
 * callback and the numeric locale outlive a single call, so the tests set them before calling Calc
 * and put them back afterwards.
 */
#include "Calculator.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

struct CalcFailure {
  int32_t Code;
  std::string Message;
};

[[noreturn]] void ThrowingCallback(int32_t code, const char* message) { throw CalcFailure{code, message}; }

// Written by ReturningCallback, which has no other way to pass its arguments to the test. The
// message is copied into a string, so it does not depend on the callback's pointer staying valid.
int32_t LastCode;
std::string LastMessage;
void ReturningCallback(int32_t code, const char* message) {
  LastCode = code;
  LastMessage = message;
}

class CalculatorTest : public ::testing::Test {
protected:
  void SetUp() override { SetCalcErrorProc(&ThrowingCallback); }
  void TearDown() override { SetCalcErrorProc(nullptr); }

  // Relies on ThrowingCallback being installed. If Calc returns normally, the test is marked
  // failed but carries on, and the caller gets code 0 with an empty message.
  static CalcFailure FailureOf(const char* expr) {
    try {
      long double v = Calc(expr, 0, 0, 0);
      ADD_FAILURE() << "'" << (expr ? expr : "(null)") << "' gave " << static_cast<double>(v);
    } catch (const CalcFailure& f) {
      return f;
    }
    return {};
  }
};

std::string Nested(int depth, const char* inner = "1") {
  return std::string(static_cast<std::size_t>(depth), '(') + inner + std::string(static_cast<std::size_t>(depth), ')');
}

TEST_F(CalculatorTest, EvaluatesArithmeticInExtendedPrecision) {
  struct Case {
    const char* Expr;
    // Compared exactly, with no tolerance. Fractions such as 0.1L need the suffix, because a plain
    // 0.1 is rounded to double first and differs where long double is wider.
    long double Expected;
  } cases[] = {
      {"1+2", 3},
      {"2+3*4", 14},
      {"2*3+4", 10},
      {"(2+3)*4", 20},
      {"10/4", 2.5L},
      {"1/3", 1.0L / 3.0L},
      {"0.1", 0.1L},
      {"0.1+0.2", 0.1L + 0.2L},
      {"8/2/2", 2},
      {"10-2-3", 5},
      {"1-2*3", -5},
      {"-5", -5},
      {"--5", 5},
      {"2*-3", -6},
      {"2--3", 5},
      {"-(2+3)", -5},
      {"-(-(4))", 4},
      {" 7 ", 7},
      {"\t1 +\t2 \r\n", 3},
      {"1.", 1},
      {".5", 0.5L},
      {"007.250", 7.25L},
      {"((((1))))", 1},
      {"12345678901234567890", 12345678901234567890.0L},
      {"18446744073709551617", 18446744073709551617.0L},  // beyond 64 bits: rounded once
      {"1.5*(2-0.5)/0.25", 9},
  };
  for (const Case& c : cases) EXPECT_EQ(Calc(c.Expr, 0, 0, 0), c.Expected) << c.Expr;
}

// Positions count from 1 and include blanks: in "2 3" the stray 3 is at position 3. A divisor of
// negative zero, as in "0/-0", also counts as zero.
TEST_F(CalculatorTest, ErrorsNameWhatIsWrong) {
  struct Case {
    const char* Expr;
    int32_t Code;
    const char* Message;
  } cases[] = {
      {"", CalcErrSyntax, "Empty expression"},
      {"   ", CalcErrSyntax, "Empty expression"},
      {nullptr, CalcErrSyntax, "Empty expression"},
      {"1+", CalcErrSyntax, "Unexpected end of expression"},
      {"-", CalcErrSyntax, "Unexpected end of expression"},
      {"1+x", CalcErrSyntax, "Unexpected character 'x' at position 3"},
      {"*2", CalcErrSyntax, "Unexpected character '*' at position 1"},
      {"1+*2", CalcErrSyntax, "Unexpected character '*' at position 3"},
      {"+2", CalcErrSyntax, "Unexpected character '+' at position 1"},
      {"2 3", CalcErrSyntax, "Unexpected character '3' at position 3"},
      {"1..2", CalcErrSyntax, "Unexpected character '.' at position 3"},
      {".", CalcErrSyntax, "Unexpected character '.' at position 1"},
      {"1e5", CalcErrSyntax, "Unexpected character 'e' at position 2"},
      {"1,5", CalcErrSyntax, "Unexpected character ',' at position 2"},  // not this locale's
      {"(1+2", CalcErrSyntax, "Missing ')'"},
      {"((1)", CalcErrSyntax, "Missing ')'"},
      {"(1 2)", CalcErrSyntax, "Unexpected character '2' at position 4"},
      {"()", CalcErrSyntax, "Unexpected character ')' at position 2"},
      {"1+2)", CalcErrSyntax, "Unexpected character ')' at position 4"},
      {"1/0", CalcErrDivByZero, "Division by zero"},
      {"1/(2-2)", CalcErrDivByZero, "Division by zero"},
      {"0/-0", CalcErrDivByZero, "Division by zero"},
      {"\xC0+1", CalcErrSyntax, "Unexpected character '\xC0' at position 1"},
  };
  for (const Case& c : cases) {
    CalcFailure f = FailureOf(c.Expr);
    EXPECT_EQ(f.Code, c.Code) << (c.Expr ? c.Expr : "(null)");
    EXPECT_EQ(f.Message, c.Message) << (c.Expr ? c.Expr : "(null)");
  }
}

TEST_F(CalculatorTest, ValuesBeyondTheFloatingPointRangeAreOverflows) {
  const std::string huge = std::string(5000, '9');
  const std::string big = "1" + std::string(3000, '0');
  // The two products reach 10^6000 in size, with either sign. The quotient divides 10^3000 by
  // 10^-2002, giving 10^5002 from operands that are each in range.
  for (const std::string& e : {huge, big + "*" + big, "-" + big + "*" + big, big + "/0.0" + std::string(2000, '0') + "1"}) {
    CalcFailure f = FailureOf(e.c_str());
    EXPECT_EQ(f.Code, CalcErrOverflow) << e.substr(0, 20);
    EXPECT_EQ(f.Message, "Arithmetic overflow");
  }
}

TEST_F(CalculatorTest, NestingIsBoundedInsteadOfOverflowingTheStack) {
  EXPECT_EQ(Calc(Nested(CalcMaxNesting).c_str(), 0, 0, 0), 1);
  EXPECT_EQ(Calc(Nested(CalcMaxNesting, "-1+2*3").c_str(), 0, 0, 0), 5);
  // Both depths report position 257, since parsing stops at the first parenthesis past the limit,
  // however many follow.
  for (int depth : {CalcMaxNesting + 1, 1000000}) {
    std::string expr = Nested(depth);
    CalcFailure f = FailureOf(expr.c_str());
    EXPECT_EQ(f.Code, CalcErrTooDeep) << depth;
    EXPECT_EQ(f.Message, "Too many nested parentheses at position 257 (at most 256)") << depth;
  }
  // A run of signs is not nesting.
  std::string signs = std::string(1000001, '-') + "2";
  EXPECT_EQ(Calc(signs.c_str(), 0, 0, 0), -2);
}

TEST_F(CalculatorTest, StaysUsableAfterAnErrorUnwoundThroughIt) {
  for (int i = 0; i < 3; ++i) {
    // The error is raised inside 40 open parentheses, and the valid expression below goes equally
    // deep right after the unwinding.
    EXPECT_EQ(FailureOf(Nested(40, "1/0").c_str()).Message, "Division by zero");
    EXPECT_EQ(FailureOf("(((2").Message, "Missing ')'");
    EXPECT_EQ(Calc(Nested(40, "6/4").c_str(), 0, 0, 0), 1.5L);
  }
}

TEST_F(CalculatorTest, TheThreeExtraValuesDoNotChangeTheResult) {
  EXPECT_EQ(Calc("1+1", 0, 0, 0), 2);
  EXPECT_EQ(Calc("1+1", 7, -8, INT32_MIN), 2);
}

TEST_F(CalculatorTest, ACallbackThatReturnsGivesNaN) {
  SetCalcErrorProc(&ReturningCallback);
  // Cleared so that a code left from an earlier call cannot satisfy the check below.
  LastCode = 0;
  // NaN compares unequal even to itself, so EXPECT_EQ could not test for it.
  EXPECT_TRUE(std::isnan(Calc("2/0", 0, 0, 0)));
  EXPECT_EQ(LastCode, CalcErrDivByZero);
  EXPECT_EQ(LastMessage, "Division by zero");
  EXPECT_EQ(Calc("2/4", 0, 0, 0), 0.5L);

  SetCalcErrorProc(nullptr);
  EXPECT_TRUE(std::isnan(Calc("2+", 0, 0, 0)));
  EXPECT_EQ(Calc("2+2", 0, 0, 0), 4);
}

TEST_F(CalculatorTest, ReadsTheLocalesDecimalSeparatorAsWellAsThePoint) {
  // Must come before setlocale, which consults LOCPATH when it loads the locale.
  ASSERT_EQ(setenv("LOCPATH", VU_TEST_LOCALES, 1), 0);
  ASSERT_NE(std::setlocale(LC_NUMERIC, "bg_BG.CP1251"), nullptr) << "locale not built in " VU_TEST_LOCALES;
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  long double comma = Calc("1,5", 0, 0, 0);
  long double point = Calc("1.5", 0, 0, 0);
  // Mixes both separators, including a leading comma and a trailing point: 0.25 + 0.25*2 + 1 =
  // 1.75.
  long double both = Calc("0,25+,25*2+1.", 0, 0, 0);
  CalcFailure twice = FailureOf("1,5,5");
  // Results are gathered first and compared only once the process-wide locale is back to "C".
  std::setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  EXPECT_EQ(comma, 1.5L);
  EXPECT_EQ(point, 1.5L);
  EXPECT_EQ(both, 1.75L);
  EXPECT_EQ(twice.Message, "Unexpected character ',' at position 4");
}

}  // namespace
