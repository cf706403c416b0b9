/*
 * Pins down the library's text and file basics: conversion between UTF-8 and code page 1251,
 * trimming and letter case, Format placeholders, exception classes and messages, file name parts
 * and file streams. Most tests are tables or single calls with exact expected results. The file
 * tests work in a temporary folder made for each test, writing a file through one stream and then
 * opening it through others. Strings passed to the library are in code page 1251, which is why
 * Cyrillic literals carry the _cp suffix.
 */
#include "Streams.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Covers byte 0, which must not end the string, and 0x98, which code page 1251 leaves unassigned
// but which must still survive both conversions.
TEST(Cp1251, EveryByteRoundTripsThroughUtf8) {
  for (int b = 0; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(one)), one) << "byte " << b;
  }
}

TEST(Cp1251, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  struct Case { const char* utf8; const char* cp1251; } cases[] = {
      {"Грешка", "\xC3\xF0\xE5\xF8\xEA\xE0"},
      {"&Дa", "&\xC4" "a"},
      {"日本", "??"},
      {"\xFF", "?"},           // not UTF-8 at all
      {"\xD0", "?"},           // a cut sequence
      {"€", "\x88"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToAnsi(c.utf8), c.cp1251) << c.utf8;
}

TEST(Text, TrimDropsControlCodesAndBlanksAtBothEnds) {
  EXPECT_EQ(Trim(" \t\r\n a b \x01\x1F "), "a b");
  EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");  // no-break space is not a control code
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(TrimLeft("  x "), "x ");
  EXPECT_EQ(TrimRight("  x "), "  x");
}

TEST(Text, UpperCaseOfCp1251) {
  EXPECT_EQ(AnsiUpperCase("абв xyz ёїў"_cp), "АБВ XYZ ЁЇЎ"_cp);
  EXPECT_EQ(AnsiLowerCase("АБВ XYZ ЁЇЎ"_cp), "абв xyz ёїў"_cp);
  // UpperCase changes only the Latin letters, while AnsiUpperCase above also handles the Cyrillic
  // ones.
  EXPECT_EQ(UpperCase("localhost абв"_cp), "LOCALHOST абв"_cp);
  EXPECT_TRUE(SameText("LocalHost", "localhost"));
  EXPECT_FALSE(SameText("localhost ", "localhost"));
}

// %g keeps 15 significant digits, so -922337203685477.5807 rounds to -922337203685478, and 1e15,
// which would need 16, turns to exponent form. %x gives capital digits, a precision on %d pads
// with zeros, and the number before a colon picks the argument, counted from 0.
TEST(Format, PlaceholdersOfThePlatform) {
  struct Case { AnsiString got; const char* want; } cases[] = {
      {Format("%s and %s", AnsiString("a"), "b"), "a and b"},
      {Format("%d|%5d|%-5d|%.3d", 42, -7, 3, 5), "42|   -7|3    |005"},
      {Format("%d", int64_t(-9223372036854775807LL - 1)), "-9223372036854775808"},
      {Format("%u %x", 4294967295u, 255), "4294967295 FF"},
      {Format("%g", 2.5), "2.5"},
      {Format("%g", 1e15), "1E15"},
      {Format("%g", 123456789012345.0), "123456789012345"},
      {Format("%g", 0.1), "0.1"},
      {Format("%g", 1e-7), "1E-7"},
      {Format("%g", 0.00001), "0.00001"},
      {Format("%g", -922337203685477.5807L), "-922337203685478"},
      {Format("%g", 0.0), "0"},
      {Format("%.2f", 3.14159), "3.14"},
      {Format("100%%"), "100%"},
      {Format("%1:s %0:s", "a", "b"), "b a"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// In order: text for a number, no argument at all, a number for text, a placeholder cut off by the
// end, and an unknown letter.
TEST(Format, BadPlaceholdersRaiseConvertError) {
  EXPECT_THROW(Format("%d", "text"), EConvertError);
  EXPECT_THROW(Format("%s"), EConvertError);
  EXPECT_THROW(Format("%s", 12), EConvertError);
  EXPECT_THROW(Format("abc %"), EConvertError);
  EXPECT_THROW(Format("%q", 1), EConvertError);
}

TEST(Exceptions, ClassNamesAndHierarchy) {
  try {
    throw EVariantTypeCastError("x");
  } catch (const Exception& e) {
    // The name is that of the class thrown, although the handler catches it by its base.
    EXPECT_EQ(e.ClassName(), "EVariantTypeCastError");
    EXPECT_TRUE(e.Is<EVariantError>());
    EXPECT_FALSE(e.Is<EConvertError>());
    EXPECT_EQ(e.Message(), "x");
  }
  EXPECT_TRUE(EInvalidOp().Is<EMathError>());
  EXPECT_TRUE(EFOpenError().Is<EStreamError>());
  EXPECT_STREQ(SInvalidOp, "Invalid floating point operation");
}

TEST(Exceptions, AssertionNamesMessageUnitAndLine) {
  int line = 0;
  try {
    // Both statements must stay on one source line, since __LINE__ has to give the same number
    // that Assert reports.
    line = __LINE__; Assert(1 + 1 == 3, "Database component is already connected!!!");
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message(), Format("Database component is already connected!!! (TextTest.cpp, line %d)", line));
    return;
  }
  FAIL() << "no assertion failure";
}

class LocalFiles : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/rtl-files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  // Takes the name in code page 1251 and returns the full path in it too, ready for the library's
  // calls. The file is closed by the time the caller gets the path.
  AnsiString Make(const AnsiString& name, const std::string& content) {
    AnsiString path = Utf8ToAnsi(dir) + "/" + name;
    TFileStream f(path, fmCreate);
    f.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
    return path;
  }
  std::string dir;
};

TEST_F(LocalFiles, ExistsAndNameParts) {
  AnsiString file = Make("Файл.EXE"_cp, "MZ");
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(Utf8ToAnsi(dir)));  // a folder is no file
  EXPECT_TRUE(DirectoryExists(Utf8ToAnsi(dir)));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists(file + ".missing"));
  EXPECT_EQ(ExtractFileName(file), "Файл.EXE"_cp);
  EXPECT_EQ(ExtractFileExt(file), ".EXE");
  // Only a dot in the last part of the path counts, so the one in the folder name a.b gives no
  // extension.
  EXPECT_EQ(ExtractFileExt("/a.b/noext"), "");
  EXPECT_EQ(ExtractFileExt("/a/x.exe.bak"), ".bak");
  EXPECT_EQ(ExtractFileName("plain"), "plain");
}

TEST_F(LocalFiles, SharedReadStreamReadsWholeContent) {
  // The length is given because the content starts with a zero byte, which would otherwise end the
  // literal at once.
  AnsiString file = Make("data.bin", std::string("\0\1\2\3", 4));
  TFileStream s(file, fmOpenRead | fmShareDenyNone);
  EXPECT_EQ(s.Size(), 4);
  auto bytes = ReadWholeStream(s);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("\0\1\2\3", 4));
  // Shared for writing: another writer may open it meanwhile.
  TFileStream w(file, fmOpenReadWrite | fmShareDenyNone);
  EXPECT_EQ(w.Size(), 4);
}

TEST_F(LocalFiles, OpenErrorsNameThePathAndTheReason) {
  AnsiString missing = Utf8ToAnsi(dir) + "/none.exe";
  try {
    TFileStream s(missing, fmOpenRead | fmShareDenyNone);
    FAIL();
  } catch (const EFOpenError& e) {
    // The message must hold both the path and the system's own reason, so that the user can tell
    // which file failed and why.
    EXPECT_NE(e.Message().find(missing), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("No such file"), std::string::npos) << e.Message();
  }
  // A folder cannot be read as a file.
  EXPECT_THROW(TFileStream(Utf8ToAnsi(dir), fmOpenRead | fmShareDenyNone), EFOpenError);

  // Another holder's exclusive lock refuses the reader.
  AnsiString locked = Make("locked.bin", "x");
  int fd = ::open(LocalPath(locked).c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // flock ties the lock to this one open of the file, so the stream's own open conflicts with it
  // even within the same process.
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  try {
    TFileStream s(locked, fmOpenRead | fmShareDenyNone);
    ADD_FAILURE() << "a locked file opened";
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find("locked"), std::string::npos) << e.Message();
  }
  ::flock(fd, LOCK_UN);
  EXPECT_NO_THROW(TFileStream(locked, fmOpenRead | fmShareDenyNone));
  ::close(fd);
}
