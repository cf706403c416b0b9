/*
 * Checks how NullToInt, NullToInt64 and NullToFloat read a Variant: one table sends each value
 * through the readers, where exact Null must give the caller's default and the rest be converted,
 * and further checks expect EVariantError for a reference to Null and for values that do not
 * convert.
 */
#include "NVMisc.h"

#include <gtest/gtest.h>

namespace {

TEST(NullReaders, NullGivesTheDefaultAndEverythingElseIsConverted) {
  Variant nullValue = Variant::Null();
  struct Case {
    Variant V;
    // Fractions are rounded: a currency of 15000 counts is 1.5 and reads as 2, while 2.25 reads as
    // 2.
    int32_t Int;
    int64_t Int64;
    double Float;
  } cases[] = {
      {Variant::Null(), -7, -7, -7.5},  // the defaults below
      {Variant(), 0, 0, 0},             // Empty is not Null
      {Variant("12"), 12, 12, 12},
      {Variant(int32_t(-5)), -5, -5, -5},
      {Variant(int64_t(5000000000LL)), 0, 5000000000LL, 5e9},
      {Variant(2.25), 2, 2, 2.25},
      {Variant(Currency::FromCount(15000)), 2, 2, 1.5},
      {Variant(true), -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(VarTypeAsText(c.V.VarType()));
    // 5000000000 does not fit 32 bits, so the 0 in that row's Int is not compared; the next test
    // expects the error.
    if (c.V.VarType() != varInt64) {
      EXPECT_EQ(NullToInt(c.V, -7), c.Int);
    }
    EXPECT_EQ(NullToInt64(c.V, -7), c.Int64);
    EXPECT_EQ(NullToFloat(c.V, -7.5), c.Float);
  }
  // Only a value whose type is exactly Null takes the default; a reference to Null is converted.
  Variant ref = Variant::ByRef(&nullValue);
  EXPECT_THROW(NullToInt(ref, 1), EVariantError);
  EXPECT_THROW(NullToInt64(ref, 1), EVariantError);
  EXPECT_THROW(NullToFloat(ref, 1), EVariantError);
}

TEST(NullReaders, ValuesThatDoNotConvertRaiseTheVariantError) {
  for (const Variant& v : {Variant("abc"), Variant(""), Variant("1,2,3")}) {
    EXPECT_THROW(NullToInt(v, 0), EVariantError) << v.RawString();
    EXPECT_THROW(NullToInt64(v, 0), EVariantError);
    EXPECT_THROW(NullToFloat(v, 0), EVariantError);
  }
  EXPECT_THROW(NullToInt(Variant(int64_t(5000000000LL)), 0), EVariantError);
}

}  // namespace
