// Local names that are no regular files (FIFOs, devices, sockets, links to them) and names that
// code page 1251 cannot hold, as the run-time library's file routines meet them.
#include "FifoUnblocker.h"
#include "Streams.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Builds a fresh folder for each test with one entry of every kind: a regular file, a folder, a
// FIFO, a bound socket, and links to a regular file, a FIFO, a device and nothing. The tests ask
// by leaf name what the library makes of each.
class SpecialFiles : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vu-special-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    Dir = tmpl;
    std::ofstream(Dir + "/regular.bin") << "content";
    ASSERT_EQ(::mkdir((Dir + "/folder").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo((Dir + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((Dir + "/fifo").c_str(), (Dir + "/link-to-fifo").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", (Dir + "/link-to-zero").c_str()), 0);
    ASSERT_EQ(::symlink((Dir + "/regular.bin").c_str(), (Dir + "/link-to-regular").c_str()), 0);
    ASSERT_EQ(::symlink((Dir + "/missing").c_str(), (Dir + "/dangling").c_str()), 0);
    // bind() is what creates the socket's entry in the folder; nothing listens on it or connects
    // to it.
    Socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The copy stops one byte short of the zeroed array, so the path is always terminated.
    std::strncpy(addr.sun_path, (Dir + "/socket").c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(Socket, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  void TearDown() override {
    if (Socket >= 0) ::close(Socket);
    // Closing the socket leaves its name behind, so it goes with the folder. remove_all deletes
    // links themselves and does not follow them, so /dev/zero is not touched.
    std::filesystem::remove_all(Dir);
  }
  // The library's routines take names in code page 1251, while Dir is kept for the system calls as
  // it is.
  AnsiString Name(const char* leaf) const { return Utf8ToAnsi(Dir + "/" + leaf); }

  std::string Dir;
  int Socket = -1;
};

// Links are judged by their target, so a dangling one counts as missing. At most one of the three
// answers is true for a name.
TEST_F(SpecialFiles, OnlyRegularFilesExistAsFiles) {
  struct Case {
    const char* leaf;  // null: /dev/null itself
    bool file, special, folder;
  } cases[] = {
      {"regular.bin", true, false, false},   {"link-to-regular", true, false, false},
      {"folder", false, false, true},        {"fifo", false, true, false},
      {"link-to-fifo", false, true, false},  {"link-to-zero", false, true, false},
      {"socket", false, true, false},        {"dangling", false, false, false},
      {"missing", false, false, false},      {nullptr, false, true, false},
  };
  for (const auto& c : cases) {
    AnsiString name = c.leaf ? Name(c.leaf) : AnsiString("/dev/null");
    EXPECT_EQ(FileExists(name), c.file) << name;
    EXPECT_EQ(IsSpecialFile(name), c.special) << name;
    EXPECT_EQ(DirectoryExists(name), c.folder) << name;
  }
  EXPECT_FALSE(IsSpecialFile(""));
}

TEST_F(SpecialFiles, AStreamOpensNothingButARegularFileAndNeverBlocks) {
  // Opening a FIFO for reading normally blocks until a writer comes. The unblocker is set up
  // before the first open, and Woken() tells at the end whether one had to be released.
  TFifoUnblocker unblocker({Dir + "/fifo"});
  for (const char* leaf : {"fifo", "link-to-fifo", "link-to-zero"}) {
    try {
      TFileStream stream(Name(leaf), fmOpenRead | fmShareDenyNone);
      ADD_FAILURE() << leaf << " opened";
    } catch (const EFOpenError& e) {
      // The message carries the name the caller passed, even for a link, and not the link's
      // target.
      EXPECT_EQ(e.Message(), "Cannot open file \"" + Name(leaf) + "\". It is not a regular file") << e.Message();
    } catch (const Exception& e) {
      ADD_FAILURE() << leaf << ": " << e.ClassName() << " " << e.Message();
    }
  }
  // The system refuses a socket before we look at it.
  EXPECT_THROW(TFileStream(Name("socket"), fmOpenRead | fmShareDenyNone), EFOpenError);
  EXPECT_THROW(TFileStream(AnsiString("/dev/null"), fmOpenRead | fmShareDenyNone), EFOpenError);
  EXPECT_FALSE(unblocker.Woken()) << "an open waited for a writer";

  // A regular file, also through a link, reads whole in blocking mode.
  for (const char* leaf : {"regular.bin", "link-to-regular"}) {
    TFileStream stream(Name(leaf), fmOpenRead | fmShareDenyNone);
    // The descriptor must be back in blocking mode once the file is accepted, or later reads would
    // run under a flag the caller never asked for.
    EXPECT_EQ(::fcntl(stream.Handle(), F_GETFL) & O_NONBLOCK, 0) << leaf;
    char buf[16] = {};
    // "content" has 7 bytes. The zeroed buffer of 16 supplies the terminator that the string
    // comparison needs.
    EXPECT_EQ(stream.Read(buf, sizeof buf), 7) << leaf;
    EXPECT_STREQ(buf, "content");
  }
}

// Utf8ToAnsi puts a question mark for what it cannot hold, which in a file name would point to
// another file, so LocalNameToAnsi throws instead. A question mark that is really in the name, as
// in what?.txt, must still pass.
TEST(LocalNames, NamesThatCodePage1251CannotHoldAreRefused) {
  struct Case {
    const char* utf8;
    std::optional<AnsiString> cp1251;  // nothing: EEncodingError
  } cases[] = {
      {"/tmp/plain.exe", AnsiString("/tmp/plain.exe")},
      {"/tmp/Отчет №1.exe", Utf8ToAnsi("/tmp/Отчет №1.exe")},
      {"/tmp/what?.txt", AnsiString("/tmp/what?.txt")},
      {"", AnsiString("")},
      {"/tmp/Überblick.exe", std::nullopt},
      {"/tmp/Ελληνικά/a.txt", std::nullopt},
      {"/tmp/emoji-\xF0\x9F\x98\x80.bin", std::nullopt},
      {"/tmp/latin1-\xFC.bin", std::nullopt},  // no valid UTF-8
  };
  for (const auto& c : cases) {
    if (c.cp1251) {
      EXPECT_EQ(LocalNameToAnsi(c.utf8), *c.cp1251) << c.utf8;
    } else {
      EXPECT_THROW(LocalNameToAnsi(c.utf8), EEncodingError) << c.utf8;
    }
  }
}

}  // namespace
