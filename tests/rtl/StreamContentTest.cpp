// A stream's whole content in memory, a file's read on a thread of its own.
#include "Streams.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <string>

namespace {

// The hooks below compare offsets with multiples of this value, so it has to equal the reader's
// real piece size; otherwise they would not fire where the tests expect.
constexpr int64_t kPiece = 1 << 20;  // what the reader thread reads in one call

// Repeatable pseudo-random bytes: the same seed gives the same content, and a piece that is lost,
// repeated or misplaced shows up in the comparison. The arithmetic wraps modulo 2^32, and the top
// byte is taken because the low bits of such a generator repeat after short periods.
std::string Pattern(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

std::string Text(std::span<const uint8_t> b) { return std::string(b.begin(), b.end()); }

class StreamContent : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/rtl-content-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    FDir = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(FDir, ec);
  }
  // Each call overwrites the same file.bin. The writing stream is closed on return, before a test
  // opens the file for reading.
  AnsiString Make(const std::string& content) {
    AnsiString path = FDir + "/file.bin";
    TFileStream f(path, fmCreate);
    f.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
    return path;
  }
  std::string FDir;
};

TEST_F(StreamContent, HoldsTheWholeContentByteForByteWhateverItsSize) {
  // Empty, one byte, both sides of a piece boundary, and three full pieces with a tail of 7 bytes.
  const int64_t sizes[] = {0, 1, kPiece - 1, kPiece, kPiece + 1, 3 * kPiece + 7};
  unsigned seed = 1;
  for (int64_t n : sizes) {
    SCOPED_TRACE(n);
    const std::string bytes = Pattern(static_cast<std::size_t>(n), seed++);
    {
      TFileStream file(Make(bytes), fmOpenRead | fmShareDenyNone);
      file.SetPosition(n / 2);  // from the first byte, wherever the stream stands
      TStreamContent c(file);
      EXPECT_EQ(c.Size(), n);
      EXPECT_EQ(file.Position(), n);
      // Compared inside EXPECT_TRUE so that a failure does not print megabytes of binary data.
      EXPECT_TRUE(Text(c.Bytes()) == bytes);
    }
    TMemoryStream memory;
    memory.WriteBuffer(bytes.data(), n);
    // Writing left the memory stream at its end, so this too must start from the first byte.
    TStreamContent m(memory);
    EXPECT_EQ(m.Size(), n);
    EXPECT_TRUE(Text(m.Bytes()) == bytes);
  }
}

TEST_F(StreamContent, KeepsReadingAfterTheCallersStreamIsClosed) {
  const std::string bytes = Pattern(3 * kPiece, 7);
  AnsiString path = Make(bytes);
  std::promise<void> closed;
  std::shared_future<void> closedSeen = closed.get_future().share();
  // Holds the reader before its second piece until the caller's stream is gone, so two of the
  // three pieces are surely read after the close. The hook has to be in place before the content
  // is created, as reading may begin at once.
  TStreamContentReadHook hook([&](int64_t offset) {
    if (offset == kPiece) closedSeen.wait();
  });
  auto file = std::make_unique<TFileStream>(path, fmOpenRead | fmShareDenyNone);
  TStreamContent c(*file);
  file.reset();
  closed.set_value();
  EXPECT_TRUE(Text(c.Bytes()) == bytes);
}

// A cut shows as a short or empty read: with kPiece + 10 bytes left, the second piece gets only
// 10. Growth before the last piece leaves all three reads full, so only a check of the file's size
// can reveal it.
TEST_F(StreamContent, AFileThatChangesItsSizeWhileItIsReadFailsTheRead) {
  struct Case {
    const char* name;
    int64_t at;      // the offset of the piece before which the file changes
    int64_t newSize;
  } cases[] = {
      {"cut inside the next piece", kPiece, kPiece + 10},
      {"cut where the next piece starts", 2 * kPiece, 2 * kPiece},
      {"emptied", kPiece, 0},
      {"grown before the last piece", 2 * kPiece, 3 * kPiece + 5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    AnsiString path = Make(Pattern(3 * kPiece, 3));
    TStreamContentReadHook hook([&](int64_t offset) {
      if (offset == k.at) {
        // A failed ASSERT returns from the lambda only; the test itself goes on.
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(k.newSize)), 0);
      }
    });
    TFileStream file(path, fmOpenRead | fmShareDenyNone);
    TStreamContent c(file);
    // The size is the one found at the start, whatever happens to the file later.
    EXPECT_EQ(c.Size(), 3 * kPiece);
    try {
      // The failure happens while the file is read in the background and reaches the caller here.
      c.Bytes();
      ADD_FAILURE() << "a part of the file passed for all of it";
    } catch (const EReadError& e) {
      EXPECT_NE(e.Message().find(path), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find("changed its size"), std::string::npos) << e.Message();
    }
    EXPECT_THROW(c.Wait(3 * kPiece), EReadError);  // and it stays failed
  }
}

}  // namespace
