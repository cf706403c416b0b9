/*
 * Checks how version resources are read from PE files through GetFileVersionInfoSizeA,
 * GetFileVersionInfoA and VerQueryValueA. ReadVersion makes the three calls in the order they
 * depend on each other, size, copy, query, and stops at the first that fails, so its result shows
 * how far a file got. The first tests compare that result with the bytes of good images and try
 * the limits of each call. The damage tests locate the structures with LayoutOf, cut or patch a
 * copy of the image, write it to a scratch file and compare the new outcome with the read of the
 * intact image.
 */
#include "PeFiles.h"

#include "SysUtils.h"
#include "Version.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace pe_files;

namespace {

// How far a read got: Size 0 means no version resource was found, Copied that the block was
// fetched, Queried that its fixed part was found. Fields past the point of failure keep their
// defaults, so Fixed has meaning only when Queried is true.
struct VersionRead {
  DWORD Size = 0;
  bool Copied = false;
  bool Queried = false;
  VS_FIXEDFILEINFO Fixed{};
  Bytes Block;
};

// The three calls the way the file version reader makes them: a buffer of exactly the reported size.
VersionRead ReadVersion(const std::string& path) {
  VersionRead r;
  // Starts as a non-zero value, so the zero checked below must have been written by the call, even
  // when it finds no version.
  DWORD handle = 0xDEADBEEF;
  r.Size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  EXPECT_EQ(handle, 0u);
  if (r.Size == 0) return r;
  // No spare bytes: a copy or a query that goes past the reported size leaves the heap block,
  // where a sanitizer can see it.
  r.Block.assign(r.Size, 0);
  r.Copied = GetFileVersionInfoA(path.c_str(), handle, r.Size, r.Block.data());
  if (!r.Copied) return r;
  LPVOID value = nullptr;
  UINT length = 0;
  r.Queried = VerQueryValueA(r.Block.data(), "\\", &value, &length);
  if (r.Queried) {
    auto* p = static_cast<uint8_t*>(value);
    // The query returns a pointer into the caller's block, not a copy, so the whole value must lie
    // between the block's two ends.
    EXPECT_GE(p, r.Block.data());
    EXPECT_LE(p + length, r.Block.data() + r.Block.size());
    EXPECT_GE(length, sizeof(VS_FIXEDFILEINFO));
    // Copied out with memcpy, which needs no particular alignment of the pointer and leaves the
    // result independent of the block.
    std::memcpy(&r.Fixed, p, sizeof r.Fixed);
  }
  return r;
}

}  // namespace

TEST(VersionInfo, ReadsTheFixedPartOfRealImages) {
  struct Case {
    const char* image;
    DWORD ms, ls, os;
  } cases[] = {
      {"version64", 0x00010000, 0x00000001, VOS__WINDOWS32},
      {"version32", 0x00010000, 0x00000001, VOS__WINDOWS32},
      {"maximum64", 0xFFFFFFFF, 0xFFFFFFFF, VOS_NT_WINDOWS32},
      {"maximum32", 0xFFFFFFFF, 0xFFFFFFFF, VOS_NT_WINDOWS32},
      // Two names, two languages of the first: the first language of the first name.
      {"several64", 0x00010001, 0x00010001, VOS__WINDOWS32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    std::string path = Image(c.image);
    Bytes file = ReadAll(path);
    Layout l = LayoutOf(file);
    VersionRead r = ReadVersion(path);
    ASSERT_TRUE(r.Queried);
    EXPECT_EQ(r.Size, l.BlockLength);  // the block as stored
    // Nothing is converted on the way: the block equals the file's bytes from the block's offset
    // on.
    EXPECT_TRUE(std::equal(r.Block.begin(), r.Block.end(), file.begin() + l.Block));
    EXPECT_EQ(r.Fixed.dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(r.Fixed.dwFileVersionMS, c.ms);
    EXPECT_EQ(r.Fixed.dwFileVersionLS, c.ls);
    EXPECT_EQ(r.Fixed.dwFileOS, c.os);
  }
}

TEST(VersionInfo, NoSizeForFilesWithoutVersionResource) {
  TempDir dir;
  std::string text = dir.File("notes.txt");
  // Starts with the right two letters but is only 16 bytes long, so the PE header's offset, stored
  // at 0x3C (60), is already past the end.
  WriteAll(text, Bytes{'M', 'Z', ' ', 'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e', '\n'});
  std::string empty = dir.File("empty.exe");
  WriteAll(empty, Bytes{});
  std::string fifo = dir.File("pipe.exe");
  // Opening a FIFO for reading blocks until a writer comes, and there is none here; a reader that
  // just opened the path would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string folder = dir.File("folder.exe");
  std::filesystem::create_directory(folder);

  const std::string names[] = {Image("bare64"), Image("bare32"), Image("otherres64"), text, empty,
                               fifo, folder, dir.File("missing.exe"), ""};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    DWORD handle = 7;
    EXPECT_EQ(GetFileVersionInfoSizeA(name.c_str(), &handle), 0u);
    EXPECT_EQ(handle, 0u);
    // Filled with a pattern so that the comparison below shows a failing call wrote nothing into
    // the buffer.
    Bytes buffer(256, 0xAB);
    EXPECT_FALSE(GetFileVersionInfoA(name.c_str(), 0, DWORD(buffer.size()), buffer.data()));
    EXPECT_EQ(buffer, Bytes(256, 0xAB));
  }
  EXPECT_EQ(GetFileVersionInfoSizeA(nullptr, nullptr), 0u);
}

TEST(VersionInfo, HandleOutputIsOptional) {
  EXPECT_GT(GetFileVersionInfoSizeA(Image("version64").c_str(), nullptr), 0u);
}

TEST(VersionInfo, CopyStaysWithinTheGivenSize) {
  std::string path = Image("version64");
  const DWORD full = GetFileVersionInfoSizeA(path.c_str(), nullptr);
  ASSERT_GT(full, 92u);
  const Bytes stored = ReadVersion(path).Block;
  // The sizes sit at the limits: 6 bytes is the block's header of three words, 91 and 92 lie on
  // either side of the fixed part's end (40 + 52), and the last three surround the full length.
  const DWORD sizes[] = {6, 7, 40, 91, 92, full - 1, full, full + 100};
  for (DWORD size : sizes) {
    SCOPED_TRACE(size);
    // Larger than any size passed, so a copy that runs too far changes a pattern byte instead of
    // leaving the buffer.
    Bytes buffer(full + 200, 0xAB);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, buffer.data()));
    // A larger buffer gets no more than the block: full + 100 still copies full bytes.
    DWORD copied = std::min(size, full);
    for (size_t i = copied; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xAB) << "byte " << i;
    // A cut copy says how long it is, so that a query stays inside it.
    EXPECT_EQ(Get16(buffer, 0), copied);
    // Compared from byte 2 on, because the first word is the length and differs in a cut copy. For
    // size 40 it reads 40, the other 38 bytes match the file, and the query fails since 40 is
    // below 92.
    EXPECT_TRUE(std::equal(buffer.begin() + 2, buffer.begin() + copied, stored.begin() + 2));
    LPVOID value = nullptr;
    UINT length = 0;
    EXPECT_EQ(bool(VerQueryValueA(buffer.data(), "\\", &value, &length)), copied >= 92);
  }
  Bytes small(5, 0xAB);
  // Five bytes cannot hold the three header words, so the call refuses and leaves the buffer
  // alone.
  EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, 5, small.data()));
  EXPECT_EQ(small, Bytes(5, 0xAB));
  EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, full, nullptr));
}

TEST(VersionInfo, BlockWithoutFixedPartIsCopiedButHasNoRoot) {
  VersionRead r = ReadVersion(Image("nofixed64"));
  // The 6-byte header and the 32-byte key, padded from 38 to 40, with no value after them.
  EXPECT_EQ(r.Size, 40u);
  EXPECT_TRUE(r.Copied);
  EXPECT_FALSE(r.Queried);
}

TEST(VersionInfo, OnlyTheRootBlockIsAnswered) {
  VersionRead r = ReadVersion(Image("version64"));
  ASSERT_TRUE(r.Queried);
  for (const char* sub : {"", "\\\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040204E3\\FileVersion"}) {
    // Recognisable values in both outputs show that a refused query leaves them as they were.
    LPVOID value = reinterpret_cast<LPVOID>(1);
    UINT length = 3;
    EXPECT_FALSE(VerQueryValueA(r.Block.data(), sub, &value, &length)) << sub;
    EXPECT_EQ(value, reinterpret_cast<LPVOID>(1));
    EXPECT_EQ(length, 3u);
  }
  LPVOID value;
  UINT length;
  // Each of the four pointers is null in turn while the others are valid, so every check is
  // reached by itself.
  EXPECT_FALSE(VerQueryValueA(nullptr, "\\", &value, &length));
  EXPECT_FALSE(VerQueryValueA(r.Block.data(), nullptr, &value, &length));
  EXPECT_FALSE(VerQueryValueA(r.Block.data(), "\\", nullptr, &length));
  EXPECT_FALSE(VerQueryValueA(r.Block.data(), "\\", &value, nullptr));
}

TEST(VersionInfo, FileNamesAreCp1251) {
  TempDir dir;
  std::string utf8 = dir.File("Велмора версия.exe");
  // The file on disk has the UTF-8 name, while the call below gets the cp1251 bytes. It finds the
  // copy only if the name is converted first; otherwise the size would be that of a missing file,
  // 0, and differ from the original's.
  std::filesystem::copy_file(Image("version64"), utf8);
  AnsiString name = Utf8ToAnsi(utf8);
  ASSERT_NE(name, utf8);  // the name differs in its two encodings
  EXPECT_EQ(GetFileVersionInfoSizeA(name.c_str(), nullptr), GetFileVersionInfoSizeA(Image("version64").c_str(), nullptr));
}

// ---------------------------------------------------------------------------------------------
// Damaged images: each gives size 0 or a failed query, and the sanitizer build sees every read.

namespace {

// What a damaged file should give. NoSize: the size call answers 0. NoFixedPart: the block can
// still be copied, but the query for its root fails. Intact: the damage does not matter and the
// block is the same as before.
enum class Expect { NoSize, NoFixedPart, Intact };

// Reads the file and checks it against one outcome; the intact read is used only for
// Expect::Intact.
void ExpectOutcome(const std::string& path, Expect expect, const VersionRead& intact) {
  VersionRead r = ReadVersion(path);
  switch (expect) {
    case Expect::NoSize:
      EXPECT_EQ(r.Size, 0u);
      // ReadVersion stops at size 0 and never tries the copy, so it is tried here on its own, with
      // room to spare, to show that it fails by itself too.
      EXPECT_FALSE(GetFileVersionInfoA(path.c_str(), 0, 4096, Bytes(4096).data()));
      break;
    case Expect::NoFixedPart:
      EXPECT_GT(r.Size, 0u);
      EXPECT_TRUE(r.Copied);
      EXPECT_FALSE(r.Queried);
      break;
    case Expect::Intact:
      EXPECT_EQ(r.Size, intact.Size);
      EXPECT_TRUE(r.Queried);
      // Comparing the whole block catches a read that succeeds but takes its bytes from the wrong
      // place.
      EXPECT_EQ(r.Block, intact.Block);
      break;
  }
}

}  // namespace

TEST(DamagedImages, EveryCutBeforeTheBlockEndGivesNoSize) {
  TempDir dir;
  for (const char* image : {"version64", "version32", "several64"}) {
    SCOPED_TRACE(image);
    Bytes file = ReadAll(Image(image));
    Layout l = LayoutOf(file);
    VersionRead intact = ReadVersion(Image(image));
    ASSERT_TRUE(intact.Queried);
    std::string path = dir.File("cut.exe");
    // Runs from the empty file to the full length inclusive. If the block ended at offset 0x6A0, a
    // cut at 0x69F would miss its last byte and give no size, while a cut at 0x6A0 would still
    // read intact although the rest of the file is gone.
    for (size_t cut = 0; cut <= file.size(); ++cut) {
      WriteAll(path, file.data(), cut);
      SCOPED_TRACE(cut);
      ExpectOutcome(path, cut < l.BlockEnd() ? Expect::NoSize : Expect::Intact, intact);
      // Stops at the first bad cut, since the neighbouring lengths would likely fail the same way
      // and bury the message.
      if (HasFailure()) return;
    }
  }
}

TEST(DamagedImages, TableOfDamages) {
  using Patch = std::function<void(Bytes&, const Layout&)>;
  struct Case {
    const char* what;
    // Changes the image in place, using offsets taken from it before the damage.
    Patch patch;
    Expect expect;
  };
  // The high bit of a tree entry's offset: set for a subdirectory, clear for a data entry. The
  // cases set or clear it to turn one kind into the other.
  const uint32_t dirFlag = 0x80000000u;
  // The cases follow the reader's path: headers, sections, the three tree levels, the data entry,
  // the block. Counts of 65535 are not always fatal: in the root they give no size, in the
  // language directory the first entry is still used. Within the block, 6 + 2 * 14 is the key's
  // last character and 6 + 2 * 15 its closing zero.
  const Case cases[] = {
      {"untouched", [](Bytes&, const Layout&) {}, Expect::Intact},
      {"tree's time stamp changed", [](Bytes& b, const Layout& l) { Put32(b, l.Root + 4, 12345); },
       Expect::Intact},
      {"no MZ", [](Bytes& b, const Layout&) { b[1] = 'X'; }, Expect::NoSize},
      {"PE header past the end", [](Bytes& b, const Layout&) { Put32(b, 0x3C, 0xFFFFFFF0); }, Expect::NoSize},
      {"PE header at the last bytes",
       [](Bytes& b, const Layout&) { Put32(b, 0x3C, uint32_t(b.size() - 2)); }, Expect::NoSize},
      {"no PE signature", [](Bytes& b, const Layout& l) { b[l.PeHeader + 1] = 'Q'; }, Expect::NoSize},
      {"unknown optional header", [](Bytes& b, const Layout& l) { Put16(b, l.OptionalHeader, 0x107); },
       Expect::NoSize},
      {"optional header of size 0", [](Bytes& b, const Layout& l) { Put16(b, l.PeHeader + 20, 0); },
       Expect::NoSize},
      {"optional header too short for the resource directory",
       [](Bytes& b, const Layout& l) { Put16(b, l.PeHeader + 20, uint16_t(l.ResourceDirectory - l.OptionalHeader + 4)); },
       Expect::NoSize},
      {"optional header of 65535 bytes", [](Bytes& b, const Layout& l) { Put16(b, l.PeHeader + 20, 0xFFFF); },
       Expect::NoSize},
      {"two data directories only", [](Bytes& b, const Layout& l) { Put32(b, l.RvaCount, 2); }, Expect::NoSize},
      {"no sections", [](Bytes& b, const Layout& l) { Put16(b, l.PeHeader + 6, 0); }, Expect::NoSize},
      {"65535 sections", [](Bytes& b, const Layout& l) { Put16(b, l.PeHeader + 6, 0xFFFF); }, Expect::NoSize},
      {"resource directory at RVA 0", [](Bytes& b, const Layout& l) { Put32(b, l.ResourceDirectory, 0); },
       Expect::NoSize},
      {"resource directory of size 0", [](Bytes& b, const Layout& l) { Put32(b, l.ResourceDirectory + 4, 0); },
       Expect::NoSize},
      {"resource directory at the top of the address space",
       [](Bytes& b, const Layout& l) { Put32(b, l.ResourceDirectory, 0xFFFFFFF8); }, Expect::NoSize},
      {"resource section's data past the end",
       [](Bytes& b, const Layout& l) { Put32(b, l.ResourceSection + 20, 0xFFFFFE00); }, Expect::NoSize},
      {"resource section's data at the file's end",
       [](Bytes& b, const Layout& l) { Put32(b, l.ResourceSection + 20, uint32_t(b.size() - 8)); }, Expect::NoSize},
      // Only the bytes read must be in the file, as with a file cut after the block.
      {"resource section's raw size of 4 GiB",
       [](Bytes& b, const Layout& l) {
         // Added in 32 bits, the section's end would wrap: RVA 0x4000 plus 0xFFFFFFFF is 0x3FFF,
         // below its start. The read must still work, as the bytes it needs are in the file.
         Put32(b, l.ResourceSection + 16, 0xFFFFFFFF);
         // The virtual size at offset 8 is cleared as well, so the outcome must not depend on it.
         Put32(b, l.ResourceSection + 8, 0);
       },
       Expect::Intact},
      {"resource section's raw data ends before the block",
       [](Bytes& b, const Layout& l) {
         // Makes the raw data stop 8 bytes into the block: with the section's data at 0x600 and
         // the block at 0x660, the new size is 0x68.
         Put32(b, l.ResourceSection + 16, uint32_t(l.Block + 8 - Get32(b, l.ResourceSection + 20)));
       },
       Expect::NoSize},
      {"resource section moved away",
       [](Bytes& b, const Layout& l) { Put32(b, l.ResourceSection + 12, 0x7FFF0000); }, Expect::NoSize},
      {"root without entries", [](Bytes& b, const Layout& l) { Put32(b, l.Root + 12, 0); }, Expect::NoSize},
      {"root with 65535 numbered entries", [](Bytes& b, const Layout& l) { Put16(b, l.Root + 14, 0xFFFF); },
       Expect::NoSize},
      {"root with 65535 named and numbered entries",
       [](Bytes& b, const Layout& l) { Put32(b, l.Root + 12, 0xFFFFFFFF); }, Expect::NoSize},
      {"no type 16", [](Bytes& b, const Layout& l) { Put32(b, l.TypeEntry, 17); }, Expect::NoSize},
      {"type 16 named instead of numbered",
       [](Bytes& b, const Layout& l) {
         // Moves the numbered count into the named one, for example 0 and 1 become 1 and 0. The
         // entry itself still holds 16, but as a named entry it must not be taken for the type.
         Put16(b, l.Root + 12, uint16_t(Get16(b, l.Root + 12) + Get16(b, l.Root + 14)));
         Put16(b, l.Root + 14, 0);
       },
       Expect::NoSize},
      {"type entry is a leaf", [](Bytes& b, const Layout& l) { Put32(b, l.TypeEntry + 4, Get32(b, l.TypeEntry + 4) & ~dirFlag); },
       Expect::NoSize},
      {"type entry far outside", [](Bytes& b, const Layout& l) { Put32(b, l.TypeEntry + 4, dirFlag | 0x7FFFFFF0); },
       Expect::NoSize},
      {"type entry loops to the root", [=](Bytes& b, const Layout& l) { Put32(b, l.TypeEntry + 4, dirFlag); },
       Expect::NoSize},
      {"name directory without entries", [](Bytes& b, const Layout& l) { Put32(b, l.NameDir + 12, 0); },
       Expect::NoSize},
      {"name entry loops to its own directory",
       [=](Bytes& b, const Layout& l) { Put32(b, l.NameEntry + 4, dirFlag | uint32_t(l.NameDir - l.Root)); },
       Expect::NoSize},
      {"name entry is a leaf",
       [](Bytes& b, const Layout& l) { Put32(b, l.NameEntry + 4, uint32_t(l.DataEntry - l.Root)); }, Expect::NoSize},
      {"language directory without entries", [](Bytes& b, const Layout& l) { Put32(b, l.LangDir + 12, 0); },
       Expect::NoSize},
      {"language directory with its count cut by the section",
       [](Bytes& b, const Layout& l) { Put16(b, l.LangDir + 14, 0xFFFF); }, Expect::Intact},
      {"language entry loops to its own directory",
       [=](Bytes& b, const Layout& l) { Put32(b, l.LangEntry + 4, dirFlag | uint32_t(l.LangDir - l.Root)); },
       Expect::NoSize},
      {"language entry points at the root",
       [](Bytes& b, const Layout& l) { Put32(b, l.LangEntry + 4, 0); }, Expect::NoSize},
      {"language entry far outside",
       [](Bytes& b, const Layout& l) { Put32(b, l.LangEntry + 4, 0x7FFFFFF0); }, Expect::NoSize},
      {"data at RVA 0", [](Bytes& b, const Layout& l) { Put32(b, l.DataEntry, 0); }, Expect::NoSize},
      {"data at the top of the address space",
       [](Bytes& b, const Layout& l) { Put32(b, l.DataEntry, 0xFFFFFFFC); }, Expect::NoSize},
      {"data in the headers", [](Bytes& b, const Layout& l) { Put32(b, l.DataEntry, 0x10); }, Expect::NoSize},
      {"data of size 0", [](Bytes& b, const Layout& l) { Put32(b, l.DataEntry + 4, 0); }, Expect::NoSize},
      {"data of 5 bytes", [](Bytes& b, const Layout& l) { Put32(b, l.DataEntry + 4, 5); }, Expect::NoSize},
      {"data of 4 GiB", [](Bytes& b, const Layout& l) { Put32(b, l.DataEntry + 4, 0xFFFFFFFF); }, Expect::NoSize},
      {"data shorter than the block",
       [](Bytes& b, const Layout& l) { Put32(b, l.DataEntry + 4, l.BlockLength - 4u); }, Expect::NoSize},
      {"data running past the section",
       [](Bytes& b, const Layout& l) {
         // Moves the data to 8 bytes before the section's end: with RVA 0x3000 and raw size 0x200
         // it starts at 0x31F8, and the unchanged data size runs past 0x3200.
         Put32(b, l.DataEntry, Get32(b, l.ResourceSection + 12) + Get32(b, l.ResourceSection + 16) - 8);
       },
       Expect::NoSize},
      {"block length 0", [](Bytes& b, const Layout& l) { Put16(b, l.Block, 0); }, Expect::NoSize},
      {"block length 5", [](Bytes& b, const Layout& l) { Put16(b, l.Block, 5); }, Expect::NoSize},
      {"block length 65535", [](Bytes& b, const Layout& l) { Put16(b, l.Block, 0xFFFF); }, Expect::NoSize},
      {"block ends inside the fixed part", [](Bytes& b, const Layout& l) { Put16(b, l.Block, 60); },
       Expect::NoFixedPart},
      {"no fixed part", [](Bytes& b, const Layout& l) { Put16(b, l.Block + 2, 0); }, Expect::NoFixedPart},
      {"fixed part of 51 bytes", [](Bytes& b, const Layout& l) { Put16(b, l.Block + 2, 51); },
       Expect::NoFixedPart},
      {"fixed part longer than the block", [](Bytes& b, const Layout& l) { Put16(b, l.Block + 2, 0xFFFF); },
       Expect::NoFixedPart},
      {"another key", [](Bytes& b, const Layout& l) { b[l.Block + 6 + 2 * 14] = 'X'; }, Expect::NoFixedPart},
      {"key without its zero", [](Bytes& b, const Layout& l) { b[l.Block + 6 + 2 * 15] = 'X'; },
       Expect::NoFixedPart},
      {"bad signature", [](Bytes& b, const Layout& l) { Put32(b, l.Fixed(), 0xFEEF04BC); }, Expect::NoFixedPart},
  };
  TempDir dir;
  std::string path = dir.File("damaged.exe");
  // Both header formats are damaged, because their directory count and resource directory lie at
  // different offsets.
  for (const char* image : {"version64", "version32"}) {
    Bytes file = ReadAll(Image(image));
    Layout l = LayoutOf(file);
    VersionRead intact = ReadVersion(Image(image));
    // Without a good read to compare with, the cases that expect an intact result could not be
    // judged.
    ASSERT_TRUE(intact.Queried) << image;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(image) + ": " + c.what);
      // Each case starts from a fresh copy, so damages do not add up and the layout of the
      // untouched file stays right for every patch.
      Bytes damaged = file;
      c.patch(damaged, l);
      WriteAll(path, damaged);
      ExpectOutcome(path, c.expect, intact);
    }
  }
}
