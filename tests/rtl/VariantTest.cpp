/*
 * Checks the Variant value type and its conversion functions: type codes and names, copying,
 * references, and conversion between numbers, text, currency and dates. Most tests walk a table
 * that pairs an input with the expected value or with a callable that must throw. Failures go
 * through ErrorText, which turns an exception into its message, and are compared with the text
 * built by Cast or Overflow. Parsing and printing read the global FormatSettings, so the fixture
 * resets it around each test and a test may change it freely.
 */
#include "Conversions.h"
#include "Variants.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// Every test starts from the platform's defaults and leaves them behind.
class VariantTest : public ::testing::Test {
protected:
  void SetUp() override { FormatSettings = DefaultFormatSettings(); }
  void TearDown() override { FormatSettings = DefaultFormatSettings(); }
};

// Runs f and returns the outcome as text, so one string comparison checks both the exception class
// and its message. The handler for E has to come first; another Exception falls into the second
// and yields a text beginning with "wrong class", which matches no expected message. E is named by
// the caller, F is deduced from the callable.
template <class E, class F> std::string ErrorText(F f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  } catch (const Exception& e) {
    return "wrong class " + std::string(e.ClassName()) + ": " + std::string(e.Message());
  }
  // Reached only when f returns normally. The text differs from what Cast and Overflow build, so a
  // missing exception fails the comparison too.
  return "no exception";
}

// The type names are spelled as VarTypeAsText prints them: Cast("Null", "Integer") gives "Could
// not convert variant of type (Null) into type (Integer)".
std::string Cast(const char* from, const char* to) {
  return std::string("Could not convert variant of type (") + from + ") into type (" + to + ")";
}

// For a value that can be read but does not fit the target. It goes with EVariantOverflowError,
// where Cast goes with EVariantTypeCastError.
std::string Overflow(const char* from, const char* to) {
  return std::string("Overflow while converting variant of type (") + from + ") into type (" + to + ")";
}

}  // namespace

TEST_F(VariantTest, TypeCodesAndNames) {
  // The constructor is picked by the argument's C++ type, hence the explicit casts: int16_t gives
  // Smallint, while uint16_t gives Word. Code 15 has no name and prints as a dollar sign with four
  // hexadecimal digits, $000F.
  struct Case { Variant v; TVarType code; const char* name; } cases[] = {
      {Variant(), varEmpty, "Empty"},
      {Variant::Null(), varNull, "Null"},
      {Variant(int16_t(1)), varSmallint, "Smallint"},
      {Variant(int32_t(1)), varInteger, "Integer"},
      {Variant(1.5f), varSingle, "Single"},
      {Variant(1.5), varDouble, "Double"},
      {Variant(Currency::FromCount(1)), varCurrency, "Currency"},
      {Variant::FromDate(1), varDate, "Date"},
      {Variant::OfType(varOleStr), varOleStr, "OleStr"},
      {Variant::OfType(varDispatch), varDispatch, "Dispatch"},
      {Variant::OfType(varError), varError, "Error"},
      {Variant(true), varBoolean, "Boolean"},
      {Variant::OfType(varVariant), varVariant, "Variant"},
      {Variant::OfType(varUnknown), varUnknown, "Unknown"},
      {Variant::OfType(varDecimal), varDecimal, "Decimal"},
      {Variant::OfType(15), 15, "$000F"},
      {Variant::ShortInt(-1), varShortInt, "ShortInt"},
      {Variant(uint8_t(1)), varByte, "Byte"},
      {Variant(uint16_t(1)), varWord, "Word"},
      {Variant(uint32_t(1)), varLongWord, "LongWord"},
      {Variant(int64_t(1)), varInt64, "Int64"},
      {Variant("x"), varString, "String"},
      {Variant::Array({Variant(1), Variant("a")}), varArray | varVariant, "Array Variant"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.v.VarType(), c.code) << c.name;
    EXPECT_EQ(VarTypeAsText(c.v.VarType()), c.name);
  }
  // The flags are or'ed onto a base code, so each has to be a bit of its own. VarTypeAsText prints
  // them as a prefix, as in "ByRef Integer".
  EXPECT_EQ(varArray, 0x2000);
  EXPECT_EQ(varByRef, 0x4000);
  EXPECT_EQ(VarTypeAsText(varByRef | varInteger), "ByRef Integer");
}

TEST_F(VariantTest, CopiesAreFull) {
  Variant text("abc");
  Variant copy = text;
  // Giving the source another type must leave the copy's text alone; this would fail if the copy
  // only pointed into the source.
  text = Variant(int32_t(5));
  EXPECT_EQ(copy.VarType(), varString);
  EXPECT_EQ(copy.RawString(), "abc");

  Variant arr = Variant::Array({Variant(1), Variant("a")});
  Variant arrCopy(arr);
  arr = Variant();
  ASSERT_EQ(arrCopy.Items().size(), 2u);
  EXPECT_EQ(arrCopy.Items()[1].RawString(), "a");
  Variant again = arrCopy;
  EXPECT_EQ(again, arrCopy);
  // The contents are equal but the addresses differ: each variant owns its item list, so a change
  // through one cannot reach the other.
  EXPECT_NE(&again.Items(), &arrCopy.Items());

  Variant self("keep");
  const Variant& alias = self;
  // The alias makes this a self-assignment. An assignment that released the old text before
  // copying would lose "keep".
  self = alias;
  EXPECT_EQ(self.RawString(), "keep");

  Variant moved = std::move(copy);
  EXPECT_EQ(moved.RawString(), "abc");
  EXPECT_EQ(copy.VarType(), varEmpty);  // NOLINT: a moved-from value is Empty

  EXPECT_EQ(Variant(int32_t(1)), Variant(int32_t(1)));
  EXPECT_NE(Variant(int32_t(1)), Variant(int64_t(1)));  // same value, other type
  EXPECT_NE(Variant("a"), Variant("b"));
}

TEST_F(VariantTest, ReferencesFollowTheirTarget) {
  Variant target = Variant::Null();
  // The reference holds the address of target, not its value. Its type code is therefore worked
  // out anew at each call, as the by-reference flag or'ed with the target's present code, and
  // target has to outlive ref and its copies.
  Variant ref = Variant::ByRef(&target);
  EXPECT_EQ(ref.VarType(), varByRef | varNull);
  EXPECT_TRUE(ref.IsNull());
  EXPECT_TRUE(VarIsNull(ref));
  EXPECT_FALSE(ref.IsEmpty());
  // Null becomes empty text in VarToStr but is refused by AsInteger. Both look through the
  // reference first, so the error names Null and not ByRef Null.
  EXPECT_EQ(VarToStr(ref), "");
  EXPECT_EQ(ErrorText<EVariantTypeCastError>([&] { ref.AsInteger(); }), Cast("Null", "Integer"));

  target = Variant(int32_t(42));
  EXPECT_EQ(ref.VarType(), varByRef | varInteger);
  EXPECT_FALSE(ref.IsNull());
  EXPECT_EQ(ref.AsInteger(), 42);
  EXPECT_EQ(ref.AsString(), "42");

  Variant refCopy = ref;  // a copy of a reference refers to the same value
  target = Variant("7");
  // The text "7" was assigned after refCopy was made, so 7 can only come from reading target
  // again.
  EXPECT_EQ(refCopy.AsInt64(), 7);
  EXPECT_EQ(&refCopy.Deref(), &target);
  // A null target is refused when the reference is made, not later when it is read.
  EXPECT_THROW(Variant::ByRef(nullptr), EVariantError);
}

TEST_F(VariantTest, EmptyAndNull) {
  // The two differ in conversion: Empty gives the zero of the asked type, such as 0, False or
  // empty text, while Null raises a cast error. VarToStr is the exception and gives empty text for
  // Null.
  Variant empty, null = Variant::Null();
  EXPECT_EQ(empty.AsInteger(), 0);
  EXPECT_EQ(empty.AsInt64(), 0);
  EXPECT_EQ(empty.AsDouble(), 0.0);
  EXPECT_EQ(empty.AsCurrency(), Currency{});
  EXPECT_FALSE(empty.AsBoolean());
  EXPECT_EQ(empty.AsDate(), 0.0);
  EXPECT_EQ(empty.AsString(), "");
  EXPECT_EQ(VarToStr(null), "");

  // The rows hold callables because each conversion has to throw inside ErrorText. The error names
  // the variant type aimed at and not the method, so AsExtended reports Double and VarToDateTime
  // reports Date.
  struct Case { const char* to; std::function<void()> f; } cases[] = {
      {"Integer", [&] { null.AsInteger(); }}, {"Int64", [&] { null.AsInt64(); }},
      {"Double", [&] { null.AsDouble(); }},   {"Double", [&] { null.AsExtended(); }},
      {"Currency", [&] { null.AsCurrency(); }}, {"Boolean", [&] { null.AsBoolean(); }},
      {"Date", [&] { null.AsDate(); }},       {"Date", [&] { VarToDateTime(null); }},
      {"String", [&] { VarAsType(null, varString); }},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorText<EVariantTypeCastError>(c.f), Cast("Null", c.to)) << c.to;
}

TEST_F(VariantTest, NumbersBetweenTypes) {
  // Two ties that go in opposite directions, 2.5 down to 2 and 3.5 up to 4, tell this rule apart
  // from cutting off and from rounding away from zero.
  EXPECT_EQ(Variant(2.5).AsInteger(), 2);   // ties to even
  EXPECT_EQ(Variant(3.5).AsInteger(), 4);
  EXPECT_EQ(Variant(-2.5).AsInt64(), -2);
  // A Currency is a count of ten-thousandths, so 125000 means 12.5. The tie rule is the same as
  // for doubles.
  EXPECT_EQ(Variant(Currency::FromCount(125000)).AsInteger(), 12);  // 12.5
  EXPECT_EQ(Variant(Currency::FromCount(135000)).AsInteger(), 14);  // 13.5
  // True converts to -1, not 1. In the other direction a value other than zero is True, so 0.001
  // must not be rounded to an integer first.
  EXPECT_EQ(Variant(true).AsInteger(), -1);
  EXPECT_EQ(Variant(int32_t(0)).AsBoolean(), false);
  EXPECT_EQ(Variant(0.001).AsBoolean(), true);
  EXPECT_EQ(Variant(int64_t(12)).AsCurrency(), Currency::FromCount(120000));
  // 1.23456 is 12345.6 counts, which rounds to 12346.
  EXPECT_EQ(Variant(1.23456).AsCurrency(), Currency::FromCount(12346));
  EXPECT_EQ(Variant(Currency::FromCount(-15)).AsDouble(), -0.0015);
  // 4000000000 is above the signed 32-bit limit, so a detour through int32_t would make it
  // negative.
  EXPECT_EQ(Variant(uint32_t(4000000000u)).AsInt64(), 4000000000LL);
  EXPECT_EQ(Variant::FromDate(1.75).AsDouble(), 1.75);
  EXPECT_EQ(Variant(int32_t(3)).AsDate(), 3.0);
}

TEST_F(VariantTest, LimitsOverflow) {
  // The row 2147483647.5 shows that rounding comes before the range check: the tie goes to the
  // even 2147483648, which no longer fits. The largest Currency is 922337203685477.5807, so the
  // whole number 922337203685478 is already too much.
  struct Case { std::function<void()> f; const char* from; const char* to; } cases[] = {
      {[] { Variant(int64_t(2147483648LL)).AsInteger(); }, "Int64", "Integer"},
      {[] { Variant(int64_t(-2147483649LL)).AsInteger(); }, "Int64", "Integer"},
      {[] { Variant(uint32_t(2147483648u)).AsInteger(); }, "LongWord", "Integer"},
      {[] { Variant(2147483647.5).AsInteger(); }, "Double", "Integer"},
      {[] { Variant(1e19).AsInt64(); }, "Double", "Int64"},
      {[] { Variant(int64_t(922337203685478LL)).AsCurrency(); }, "Int64", "Currency"},
      {[] { Variant(9.3e14).AsCurrency(); }, "Double", "Currency"},
      {[] { Variant("2147483648").AsInteger(); }, "String", "Integer"},
      {[] { Variant("922337203685477.5808").AsCurrency(); }, "String", "Currency"},
      {[] { Variant("-922337203685477.5809").AsCurrency(); }, "String", "Currency"},
      {[] { Variant("1E15").AsCurrency(); }, "String", "Currency"},
      {[] { Variant("9223372036854775807").AsCurrency(); }, "String", "Currency"},
      {[] { VarAsType(Variant(int32_t(300)), varByte); }, "Integer", "Byte"},
      {[] { VarAsType(Variant(int32_t(-1)), varWord); }, "Integer", "Word"},
      {[] { VarAsType(Variant(int32_t(40000)), varSmallint); }, "Integer", "Smallint"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ErrorText<EVariantOverflowError>(c.f), Overflow(c.from, c.to)) << c.from << " " << c.to;

  // The limits themselves must still convert, which catches a check that is off by one.
  // 922337203685477 times 10000 is 9223372036854770000, still below INT64_MAX.
  EXPECT_EQ(Variant(int64_t(2147483647)).AsInteger(), 2147483647);
  EXPECT_EQ(Variant(int64_t(-2147483648LL)).AsInteger(), INT32_MIN);
  EXPECT_EQ(Variant(int64_t(922337203685477LL)).AsCurrency().Count, 9223372036854770000LL);
  // The lowest integer has no positive counterpart, so a parser that read the digits into 32 bits
  // and negated them afterwards would overflow here.
  EXPECT_EQ(Variant("-2147483648").AsInteger(), INT32_MIN);
}

TEST_F(VariantTest, StringToNumbers) {
  EXPECT_EQ(Variant("12").AsInteger(), 12);
  EXPECT_EQ(Variant("12.5").AsInteger(), 12);  // through the float parsing, ties to even
  EXPECT_EQ(Variant(" 12 ").AsInteger(), 12);  // the float parsing takes blanks
  EXPECT_EQ(Variant("$FF").AsInteger(), 255);  // the integer parsing takes $ hexadecimal
  EXPECT_EQ(Variant(" -$10").AsInt64(), -16);
  EXPECT_EQ(Variant("-9223372036854775808").AsInt64(), INT64_MIN);
  EXPECT_EQ(Variant("1.5").AsDouble(), 1.5);
  EXPECT_EQ(Variant("1e3").AsExtended(), 1000.0L);
  EXPECT_TRUE(Variant("1").AsBoolean());
  EXPECT_TRUE(Variant("TRUE").AsBoolean());
  EXPECT_FALSE(Variant("false").AsBoolean());

  // The two separators are changed together so that they stay distinct. The point now separates
  // thousands, and "1.5" is refused instead of being read as 15.
  FormatSettings.DecimalSeparator = ',';
  FormatSettings.ThousandSeparator = '.';
  EXPECT_EQ(Variant("1,5").AsDouble(), 1.5);
  EXPECT_EQ(ErrorText<EVariantTypeCastError>([] { Variant("1.5").AsDouble(); }), Cast("String", "Double"));
  EXPECT_EQ(Variant(1.5).AsString(), "1,5");

  // One malformed text per target type. 32/13/2020 has no valid month in either order. Empty text
  // is an error here, unlike an Empty variant, which converts to 0.
  struct Case { const char* text; const char* to; std::function<void(const Variant&)> f; } cases[] = {
      {"x1", "Integer", [](const Variant& v) { v.AsInteger(); }},
      {"", "Int64", [](const Variant& v) { v.AsInt64(); }},
      {"1.2.3", "Double", [](const Variant& v) { v.AsDouble(); }},
      {"yes", "Boolean", [](const Variant& v) { v.AsBoolean(); }},
      {"abc", "Currency", [](const Variant& v) { v.AsCurrency(); }},
      {"32/13/2020", "Date", [](const Variant& v) { v.AsDate(); }},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ErrorText<EVariantTypeCastError>([&] { c.f(Variant(c.text)); }), Cast("String", c.to)) << c.text;
}

// The String-to-Currency conversion: the locale's number, then the float parsing to four decimals.
TEST_F(VariantTest, StringToCurrency) {
  // The raw count is compared so that a loss in the last digit shows. 0.00005 is half a count and
  // goes to 0, 0.00015 is 1.5 counts and goes to 2, and 0.000051 is 0.51 counts and goes to 1. The
  // two limits need 19 digits, more than a double can hold.
  struct Case { const char* text; int64_t count; } cases[] = {
      {"12.5", 125000},
      {"-12.5", -125000},
      {"12.4", 124000},
      {" 7 ", 70000},
      {"+3", 30000},
      {"1,234.5", 12345000},           // thousands separators of the locale
      {".5", 5000},
      {"0.00005", 0},                  // half a count: to even
      {"0.00015", 2},
      {"0.000051", 1},
      {"922337203685477.5807", INT64_MAX},
      {"-922337203685477.5808", INT64_MIN},
      {"1E3", 10000000},               // the float parsing
      {"1.5e-2", 150},
  };
  for (const auto& c : cases) EXPECT_EQ(Variant(c.text).AsCurrency().Count, c.count) << c.text;
  // Allowing thousands separators does not make every comma acceptable: a trailing one is an error
  // and is not dropped.
  EXPECT_EQ(ErrorText<EVariantTypeCastError>([] { Variant("12,5,").AsCurrency(); }), Cast("String", "Currency"));
  EXPECT_EQ(ErrorText<EVariantTypeCastError>([] { Variant("").AsCurrency(); }), Cast("String", "Currency"));

  FormatSettings.DecimalSeparator = ',';
  FormatSettings.ThousandSeparator = '\xA0';
  EXPECT_EQ(Variant("12,5").AsCurrency().Count, 125000);
  // The literal is in two parts because a hexadecimal escape takes in all hexadecimal digits that
  // follow, so the zeros would become part of it. The value is 1000.25, or 10002500 counts.
  EXPECT_EQ(Variant("1\xA0" "000,25").AsCurrency().Count, 10002500);
  EXPECT_EQ(ErrorText<EVariantTypeCastError>([] { Variant("12.5").AsCurrency(); }), Cast("String", "Currency"));
}

TEST_F(VariantTest, ToText) {
  // Doubles print with fifteen significant digits: 1234567890123.125 has sixteen, so it becomes
  // 1234567890123.13. A date prints its time only when it has a fraction; 0.75 of a day is 6 PM.
  struct Case { Variant v; const char* text; } cases[] = {
      {Variant(int32_t(-42)), "-42"},
      {Variant(int64_t(INT64_MIN)), "-9223372036854775808"},
      {Variant(uint32_t(4294967295u)), "4294967295"},
      {Variant(0.1), "0.1"},
      {Variant(1e20), "1E20"},
      {Variant(1.1f), "1.1"},
      {Variant(1234568.5f), "1234569"},  // seven digits, the tie away from zero
      {Variant(1234567890123.125), "1234567890123.13"},
      {Variant(std::numeric_limits<double>::infinity()), "INF"},
      {Variant(-std::numeric_limits<float>::infinity()), "-INF"},
      {Variant(std::numeric_limits<double>::quiet_NaN()), "NAN"},
      {Variant(Currency::FromCount(-12345)), "-1.2345"},
      {Variant(true), "True"},
      {Variant(false), "False"},
      {Variant::FromDate(EncodeDate(2024, 2, 29) + 0.75), "2/29/2024 6:00:00 PM"},
      {Variant::FromDate(EncodeDate(2024, 2, 29)), "2/29/2024"},
      {Variant("as is"), "as is"},
  };
  for (const auto& c : cases) EXPECT_EQ(VarToStr(c.v), c.text);
  // Even an array without items is still an array and has no text. The error carries the full type
  // name with its prefix.
  EXPECT_EQ(ErrorText<EVariantTypeCastError>([] { VarToStr(Variant::Array({})); }), Cast("Array Variant", "String"));
  EXPECT_EQ(ErrorText<EVariantTypeCastError>([] { Variant::OfType(varDispatch).AsInteger(); }),
            Cast("Dispatch", "Integer"));
}

TEST_F(VariantTest, ToDateTime) {
  // The default format reads the month first, so this is 1 March. With dd/MM/yyyy below,
  // 03.01.2024 is 3 January.
  EXPECT_EQ(VarToDateTime(Variant("3/1/2024")), EncodeDate(2024, 3, 1));
  EXPECT_EQ(VarToDateTime(Variant("3/1/2024 12:00")), EncodeDate(2024, 3, 1) + 0.5);
  // A time without a date gives just the fraction of a day: 18 of 24 hours is 0.75.
  EXPECT_EQ(VarToDateTime(Variant("6:00 PM")), 0.75);
  EXPECT_EQ(VarToDateTime(Variant(45000.25)), 45000.25);
  EXPECT_EQ(VarToDateTime(Variant::FromDate(-1.5)), -1.5);
  FormatSettings.ShortDateFormat = "dd/MM/yyyy";
  // The slash in the format stands for this separator, so dates are now written with points and
  // the text with real slashes no longer parses.
  FormatSettings.DateSeparator = '.';
  EXPECT_EQ(VarToDateTime(Variant("03.01.2024")), EncodeDate(2024, 1, 3));
  EXPECT_EQ(ErrorText<EVariantTypeCastError>([] { VarToDateTime(Variant("3/1/2024")); }), Cast("String", "Date"));
}

TEST_F(VariantTest, VarAsTypeGivesTheAskedCode) {
  // Variants compare equal only when their type codes match too, so want checks type and value
  // together. Asking for Null or Empty drops the value instead of failing.
  struct Case { Variant v; TVarType t; Variant want; } cases[] = {
      {Variant("12"), varInteger, Variant(int32_t(12))},
      {Variant("12"), varInt64, Variant(int64_t(12))},
      {Variant(int32_t(12)), varString, Variant("12")},
      {Variant(int32_t(200)), varByte, Variant(uint8_t(200))},
      {Variant("-5"), varShortInt, Variant::ShortInt(-5)},
      {Variant(1.5), varCurrency, Variant(Currency::FromCount(15000))},
      {Variant("True"), varBoolean, Variant(true)},
      {Variant(2.0), varDate, Variant::FromDate(2.0)},
      {Variant(int32_t(1)), varNull, Variant::Null()},
      {Variant(int32_t(1)), varEmpty, Variant()},
  };
  for (const auto& c : cases) {
    Variant got = VarAsType(c.v, c.t);
    EXPECT_EQ(got.VarType(), c.t);
    EXPECT_EQ(got, c.want) << VarTypeAsText(c.t);
  }
  EXPECT_EQ(ErrorText<EVariantTypeCastError>([] { VarAsType(Variant(1), varDispatch); }), Cast("Integer", "Dispatch"));
}
