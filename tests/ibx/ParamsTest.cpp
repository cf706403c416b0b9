/*
 * Checks how parameters and fields hold a value and convert it on reading, with no server
 * involved. Each setter replaces both value and type, so the steps within a test build on the same
 * object. Conversions that cannot be exact about range or syntax must throw.
 */
#include "DB.h"

#include <gtest/gtest.h>

namespace {

TEST(Params, ByNameIgnoringCaseAndUnknownNameIsAnError) {
  TParams params;
  params.CreateParam("FILE_NAME");
  EXPECT_EQ(params.ParamByName("file_name"), params.Items(0));
  try {
    params.ParamByName("MISSING");
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Parameter 'MISSING' not found");
  }
}

TEST(Params, ValuesAndConversions) {
  TParam p("X");
  EXPECT_TRUE(p.IsNull());
  p.SetAsString("Файл"_cp);
  EXPECT_EQ(p.DataType(), ftString);
  EXPECT_EQ(p.AsString(), "Файл"_cp);
  p.SetAsInteger(-42);
  EXPECT_EQ(p.DataType(), ftInteger);
  EXPECT_EQ(p.AsString(), "-42");
  p.SetAsString(" 17 ");
  EXPECT_EQ(p.AsInteger(), 17);
  p.SetAsString("x1");
  EXPECT_THROW(p.AsInteger(), EConvertError);
  // This is 2 to the power 32: cut to 32 bits it would read as 0, so the range check must throw
  // instead.
  p.SetAsString("4294967296");
  EXPECT_THROW(p.AsInteger(), EConvertError);
  p.Clear();
  EXPECT_TRUE(p.IsNull());
}

TEST(Params, LoadFromStreamTakesTheWholeContentFromTheFirstByte) {
  TMemoryStream s;
  // The explicit length 7 is needed because the data starts with a zero byte, where a plain C
  // string would end.
  std::string bytes = std::string("\0\1\2abc\xff", 7);
  s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));  // left at its end
  TParam p("FILE_DATA");
  p.LoadFromStream(&s, ftBlob);
  EXPECT_EQ(p.DataType(), ftBlob);
  ASSERT_EQ(p.BlobSize(), 7);
  EXPECT_EQ(std::string(p.BlobData().begin(), p.BlobData().end()), bytes);
  // The value is a copy: the stream may change afterwards.
  s.SetSize(0);
  EXPECT_EQ(p.BlobSize(), 7);

  TMemoryStream empty;
  p.LoadFromStream(&empty, ftBlob);
  EXPECT_TRUE(p.IsBlob());
  EXPECT_FALSE(p.IsNull());
  EXPECT_EQ(p.BlobSize(), 0);
  EXPECT_THROW(p.LoadFromStream(&empty, ftInteger), EDatabaseError);
}

TEST(Fields, ReadAsIntegerAndText) {
  TField f("ID", ftInteger);
  EXPECT_TRUE(f.IsNull());
  EXPECT_EQ(f.AsInteger(), 0);
  EXPECT_EQ(f.AsString(), "");
  f.SetInteger(2147483647, 0);
  EXPECT_EQ(f.AsInteger(), 2147483647);
  f.SetInteger(2147483648LL, 0);
  EXPECT_THROW(f.AsInteger(), EConvertError);
  // The second argument is a decimal exponent: -12345 with -2 is -123.45 as text, and the integer
  // reading drops the fraction.
  f.SetInteger(-12345, -2);
  EXPECT_EQ(f.AsString(), "-123.45");
  EXPECT_EQ(f.AsInteger(), -123);
  f.SetInteger(5, -3);
  EXPECT_EQ(f.AsString(), "0.005");
  f.SetText("Име"_cp);
  EXPECT_EQ(f.AsString(), "Име"_cp);
}

}  // namespace
