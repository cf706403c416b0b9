/*
 * Checks that TNVFileVersion takes its version numbers from executable images and ends up cleared
 * when a read fails. The tests get image paths from a helper, read them into an object and compare
 * all six values in one shared function. ReadFromFile changes the object, whereas
 * GetVersionNumbers writes to the caller's variables and leaves the object alone, so the two are
 * tested for different promises on failure.
 */
#include "PeFiles.h"

#include "NVMisc.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

using namespace pe_files;

namespace {

struct Numbers {
  const char* text;
  uint16_t major, minor, release, build, os;
};

// Uses expectations and not assertions, so one failure still shows the remaining values.
void ExpectHolds(const TNVFileVersion& v, const Numbers& n) {
  EXPECT_EQ(v.VersionText(), n.text);
  EXPECT_EQ(v.Major(), n.major);
  EXPECT_EQ(v.Minor(), n.minor);
  EXPECT_EQ(v.Release(), n.release);
  EXPECT_EQ(v.Build(), n.build);
  EXPECT_EQ(v.FileOS(), n.os);
}

const Numbers kCleared{"", 0, 0, 0, 0, 0};
// The text has three parts, so the build number 65535 can be checked only through its own
// accessor.
const Numbers kMaximum{"65535.65535.65535", 65535, 65535, 65535, 65535, 4};

}  // namespace

TEST(FileVersion, FreshObjectIsCleared) {
  TNVFileVersion v;
  ExpectHolds(v, kCleared);
  EXPECT_TRUE(v.Is<TObject>());
  EXPECT_EQ(v.ClassName(), "TNVFileVersion");
}

TEST(FileVersion, ReadsTheNumbersOfImages) {
  struct Case {
    const char* image;
    Numbers expected;
  } cases[] = {
      {"version64", {"1.0.0", 1, 0, 0, 1, 4}},
      {"version32", {"1.0.0", 1, 0, 0, 1, 4}},
      {"maximum64", kMaximum},  // OS word 0x40004: its low half
      {"maximum32", kMaximum},
      {"several64", {"1.1.1", 1, 1, 1, 1, 4}},
  };
  TNVFileVersion v;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    EXPECT_TRUE(v.ReadFromFile(Image(c.image)));  // each read replaces all six values
    ExpectHolds(v, c.expected);
  }
}

TEST(FileVersion, FailedReadClearsEvenAFilledObject) {
  TempDir dir;
  std::string text = dir.File("readme.txt");
  WriteAll(text, Bytes{'v', 'e', 'r', 's', 'i', 'o', 'n', ' ', '1', '.', '0', '\n'});
  // The first file exists but is plain text, and the second does not exist.
  const std::string names[] = {text, dir.File("missing.exe"), "", Image("bare64"), Image("bare32"),
                               Image("otherres64"), Image("nofixed64")};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TNVFileVersion fresh;
    EXPECT_FALSE(fresh.ReadFromFile(name));
    ExpectHolds(fresh, kCleared);

    TNVFileVersion filled;
    // An assertion, because the clearing below proves nothing unless the object was filled first.
    ASSERT_TRUE(filled.ReadFromFile(Image("maximum64")));
    EXPECT_FALSE(filled.ReadFromFile(name));
    ExpectHolds(filled, kCleared);
  }
}

TEST(FileVersion, ClearEmptiesAFilledObject) {
  TNVFileVersion v;
  ASSERT_TRUE(v.ReadFromFile(Image("maximum64")));
  v.Clear();
  ExpectHolds(v, kCleared);
}

TEST(FileVersion, GetVersionNumbersWritesOnlyOnSuccessAndSkipsNullOutputs) {
  TNVFileVersion v;
  EXPECT_TRUE(v.GetVersionNumbers(Image("version64"), nullptr, nullptr, nullptr, nullptr, nullptr));
  ExpectHolds(v, kCleared);  // it uses no field of the object

  // Five different start values show which outputs were touched: minor goes from 12 to 0 and build
  // from 14 to 1, while those passed as null keep 11, 13 and 15.
  uint16_t major = 11, minor = 12, release = 13, build = 14, os = 15;
  EXPECT_TRUE(v.GetVersionNumbers(Image("version64"), nullptr, &minor, nullptr, &build, nullptr));
  EXPECT_EQ(major, 11);
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(release, 13);
  EXPECT_EQ(build, 1);
  EXPECT_EQ(os, 15);

  // No image gives 77 here, so any write during a failed call would show.
  major = minor = release = build = os = 77;
  for (const std::string& name : {Image("bare64"), Image("nofixed64"), std::string("")}) {
    EXPECT_FALSE(v.GetVersionNumbers(name, &major, &minor, &release, &build, &os)) << name;
    for (uint16_t n : {major, minor, release, build, os}) EXPECT_EQ(n, 77);
  }
  EXPECT_TRUE(v.GetVersionNumbers(Image("version32"), &major, &minor, &release, &build, &os));
  EXPECT_EQ((std::vector<uint16_t>{major, minor, release, build, os}), (std::vector<uint16_t>{1, 0, 0, 1, 4}));
}

TEST(FileVersion, ReadsAFileWithACyrillicName) {
  TempDir dir;
  std::string utf8 = dir.File("Велмора2.exe");
  std::filesystem::copy_file(Image("version64"), utf8);
  TNVFileVersion v;
  // The copy is made under the UTF-8 name, but the reader is given the same name in the ANSI code
  // page.
  EXPECT_TRUE(v.ReadFromFile(Utf8ToAnsi(utf8)));
  EXPECT_EQ(v.VersionText(), "1.0.0");
}
