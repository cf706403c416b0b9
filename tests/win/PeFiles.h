// Test images made by the build, scratch files, and the layout of a well-formed image's version
// resource, so that tests can damage it at known places.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace pe_files {

using Bytes = std::vector<uint8_t>;

// A missing image throws here, because the version functions answer a missing file with size 0 and
// a test could take that for a result.
inline std::string Image(const std::string& name) {
  std::string path = std::string(VU_PE_FIXTURES) + "/" + name + ".exe";
  if (!std::filesystem::exists(path))
    throw std::runtime_error("test image missing (are the mingw binutils installed?): " + path);
  return path;
}

inline Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncating first matters when tests write one path again and again: a shorter image must not
// keep the tail of the longer one before it.
inline void WriteAll(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) throw std::runtime_error("cannot write " + path);
}
inline void WriteAll(const std::string& path, const Bytes& b) { WriteAll(path, b.data(), b.size()); }

// A fresh folder under the system's temporary folder, removed with its contents.
class TempDir {
public:
  TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "vu-win-XXXXXX").string();
    // mkdtemp writes the unique name over the six X's in place, so it needs the string's own
    // writable buffer.
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    FPath = templ;
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(FPath, ec);
  }
  // A copy would remove the folder while the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string File(const std::string& name) const { return FPath + "/" + name; }

private:
  std::string FPath;
};

// Little-endian, as PE files store numbers: the bytes 0B 02 give 0x20B. at() throws
// std::out_of_range for an offset past the image.
inline uint16_t Get16(const Bytes& b, size_t at) { return uint16_t(b.at(at) | (b.at(at + 1) << 8)); }
inline uint32_t Get32(const Bytes& b, size_t at) { return Get16(b, at) | (uint32_t(Get16(b, at + 2)) << 16); }
inline void Put16(Bytes& b, size_t at, uint16_t v) {
  b.at(at) = uint8_t(v);
  b.at(at + 1) = uint8_t(v >> 8);
}
inline void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, uint16_t(v));
  Put16(b, at + 2, uint16_t(v >> 16));
}

// File offsets of every structure on the way to the version block of a well-formed test image.
struct Layout {
  size_t PeHeader;        // "PE\0\0"
  size_t OptionalHeader;
  size_t RvaCount;        // NumberOfRvaAndSizes
  size_t ResourceDirectory;  // data directory 2 (RVA, size)
  size_t SectionTable;
  size_t ResourceSection;    // header of the section that holds the tree
  uint32_t ResourceSectionRva;
  size_t Root;               // the tree's root directory
  size_t TypeEntry;          // the root's entry for type 16
  size_t NameDir, NameEntry;
  size_t LangDir, LangEntry;
  size_t DataEntry;
  size_t Block;              // VS_VERSIONINFO
  uint16_t BlockLength;

  size_t BlockEnd() const { return Block + BlockLength; }
  // The block starts with three 16-bit words (6 bytes) and a key of 15 UTF-16 characters with its
  // zero (32 bytes); 38 is rounded up to 40 for 4-byte alignment.
  size_t Fixed() const { return Block + 40; }  // VS_FIXEDFILEINFO
};

// Follows the headers and the first name and language to the block. It expects good input, so take
// the layout before damaging the bytes.
inline Layout LayoutOf(const Bytes& b) {
  Layout l{};
  l.PeHeader = Get32(b, 0x3C);
  l.OptionalHeader = l.PeHeader + 24;
  bool plus = Get16(b, l.OptionalHeader) == 0x20B;
  // 0x20B marks the 64-bit optional header, whose wider fields move the directory count from 92 to
  // 108.
  l.RvaCount = l.OptionalHeader + (plus ? 108 : 92);
  l.ResourceDirectory = l.OptionalHeader + (plus ? 112 : 96) + 16;
  l.SectionTable = l.OptionalHeader + Get16(b, l.PeHeader + 20);
  uint32_t rootRva = Get32(b, l.ResourceDirectory);
  unsigned sections = Get16(b, l.PeHeader + 6);
  auto toFile = [&](uint32_t rva) -> size_t {
    for (unsigned i = 0; i < sections; ++i) {
      size_t s = l.SectionTable + 40 * i;
      uint32_t va = Get32(b, s + 12), raw = Get32(b, s + 16);
      // With a section at RVA 0x3000 and its raw data at 0x600, RVA 0x3010 is file offset 0x610.
      if (rva >= va && rva < va + raw) return Get32(b, s + 20) + (rva - va);
    }
    throw std::runtime_error("rva outside the sections");
  };
  for (unsigned i = 0; i < sections; ++i) {
    size_t s = l.SectionTable + 40 * i;
    uint32_t va = Get32(b, s + 12), raw = Get32(b, s + 16);
    if (rootRva >= va && rootRva < va + raw) {
      l.ResourceSection = s;
      l.ResourceSectionRva = va;
    }
  }
  l.Root = toFile(rootRva);
  auto firstEntry = [](size_t dir) { return dir + 16; };
  l.TypeEntry = 0;
  // Named entries come before numbered ones, so the search for type 16 starts at the index equal
  // to the named count.
  unsigned named = Get16(b, l.Root + 12), ids = Get16(b, l.Root + 14);
  for (unsigned i = named; i < named + ids; ++i)
    if (Get32(b, l.Root + 16 + 8 * i) == 16) l.TypeEntry = l.Root + 16 + 8 * i;
  if (!l.TypeEntry) throw std::runtime_error("no version resource in the test image");
  // The high bit only marks a subdirectory; the remaining bits are an offset from the root
  // directory, not from the file's start.
  l.NameDir = l.Root + (Get32(b, l.TypeEntry + 4) & 0x7FFFFFFF);
  l.NameEntry = firstEntry(l.NameDir);
  l.LangDir = l.Root + (Get32(b, l.NameEntry + 4) & 0x7FFFFFFF);
  l.LangEntry = firstEntry(l.LangDir);
  l.DataEntry = l.Root + Get32(b, l.LangEntry + 4);
  // Unlike the offsets inside the tree, the data entry holds an RVA and has to be mapped through
  // the sections.
  l.Block = toFile(Get32(b, l.DataEntry));
  l.BlockLength = Get16(b, l.Block);
  return l;
}

}  // namespace pe_files
