// Reads the version resource of a PE image from its headers, section table and resource tree only,
// with a bounded pread for each piece, so the cost does not depend on the size of the file.
#include "Version.h"

#include "SysUtils.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static_assert(std::endian::native == std::endian::little, "the fixed record is read in place");

namespace {

constexpr uint16_t kMzSignature = 0x5A4D;
constexpr uint32_t kPeSignature = 0x00004550;
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint32_t kResourceDirectoryIndex = 2;
constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kHighBit = 0x80000000u;
constexpr uint64_t kSectionHeaderSize = 40;
constexpr uint64_t kDirectoryHeaderSize = 16;
constexpr uint64_t kDirectoryEntrySize = 8;
constexpr uint64_t kDataEntrySize = 16;
// A version block's length is a WORD.
constexpr uint32_t kMaxBlock = 0xFFFF;
// wLength, wValueLength, wType.
constexpr uint32_t kBlockHeader = 6;
// L"VS_VERSION_INFO" with its terminating zero, then padding to a 32-bit boundary.
constexpr char kRootKey[] = "VS_VERSION_INFO";
constexpr uint32_t kRootKeyChars = sizeof(kRootKey);  // with the zero
constexpr uint32_t kRootValueOffset = (kBlockHeader + 2 * kRootKeyChars + 3) & ~3u;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

class File {
public:
  explicit File(LPCSTR name) {
    if (!name || !*name) return;
    // O_NONBLOCK: a FIFO must not hang the open; only regular files are read.
    int fd = ::open(LocalPath(AnsiString(name)).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
      ::close(fd);
      return;
    }
    FFd = fd;
    FSize = static_cast<uint64_t>(st.st_size);
  }
  ~File() {
    if (FFd >= 0) ::close(FFd);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool IsOpen() const { return FFd >= 0; }
  uint64_t Size() const { return FSize; }

  // Exactly len bytes at offset, or false.
  bool Read(uint64_t offset, uint64_t len, void* out) const {
    if (offset > FSize || len > FSize - offset) return false;
    auto* p = static_cast<uint8_t*>(out);
    while (len > 0) {
      ssize_t n = ::pread(FFd, p, len, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      offset += static_cast<uint64_t>(n);
      len -= static_cast<uint64_t>(n);
    }
    return true;
  }

private:
  int FFd = -1;
  uint64_t FSize = 0;
};

struct Section {
  uint32_t VirtualAddress;
  uint32_t MappedSize;  // the part of the section backed by file data
  uint32_t PointerToRawData;
};

struct Block {
  uint64_t Offset;
  uint32_t Length;
};

class PeImage {
public:
  explicit PeImage(const File& f) : FFile(f) {}

  // Locates the first language of the first RT_VERSION entry.
  std::optional<Block> FindVersionBlock() {
    uint32_t resourceRva = 0;
    if (!ReadHeaders(resourceRva)) return std::nullopt;

    // The tree has exactly three levels (type, name, language), so a loop in it cannot recur.
    auto typeDir = FindEntry(resourceRva, 0, kRtVersion);
    if (!typeDir || !(*typeDir & kHighBit)) return std::nullopt;
    auto nameDir = FirstEntry(resourceRva, *typeDir & ~kHighBit);
    if (!nameDir || !(*nameDir & kHighBit)) return std::nullopt;
    auto langEntry = FirstEntry(resourceRva, *nameDir & ~kHighBit);
    if (!langEntry || (*langEntry & kHighBit)) return std::nullopt;

    uint8_t data[kDataEntrySize];
    if (!ReadDirectory(resourceRva, *langEntry, kDataEntrySize, data)) return std::nullopt;
    uint32_t dataRva = Le32(data);
    uint32_t dataSize = Le32(data + 4);
    // The resource as declared must lie in the file's data, not only the part that is read.
    auto offset = MapRva(dataRva, dataSize);
    if (dataSize < kBlockHeader || !offset) return std::nullopt;
    uint8_t head[kBlockHeader];
    if (!FFile.Read(*offset, kBlockHeader, head)) return std::nullopt;
    uint32_t length = Le16(head);
    if (length < kBlockHeader || length > dataSize || length > kMaxBlock) return std::nullopt;
    return Block{*offset, length};
  }

private:
  bool ReadHeaders(uint32_t& resourceRva) {
    uint8_t dos[64];
    if (!FFile.Read(0, sizeof dos, dos) || Le16(dos) != kMzSignature) return false;
    uint64_t peOffset = Le32(dos + 0x3C);

    uint8_t fileHeader[24];  // signature and IMAGE_FILE_HEADER
    if (!FFile.Read(peOffset, sizeof fileHeader, fileHeader)) return false;
    if (Le32(fileHeader) != kPeSignature) return false;
    uint32_t sectionCount = Le16(fileHeader + 6);
    uint32_t optionalSize = Le16(fileHeader + 20);
    uint64_t optionalOffset = peOffset + sizeof fileHeader;

    uint8_t magic[2];
    if (optionalSize < 2 || !FFile.Read(optionalOffset, 2, magic)) return false;
    uint32_t countAt, directoriesAt;
    switch (Le16(magic)) {
      case kPe32Magic: countAt = 92; directoriesAt = 96; break;
      case kPe32PlusMagic: countAt = 108; directoriesAt = 112; break;
      default: return false;
    }
    uint32_t resourceAt = directoriesAt + kResourceDirectoryIndex * 8;
    if (optionalSize < resourceAt + 8) return false;
    uint8_t count[4], resource[8];
    if (!FFile.Read(optionalOffset + countAt, 4, count)) return false;
    if (Le32(count) <= kResourceDirectoryIndex) return false;
    if (!FFile.Read(optionalOffset + resourceAt, 8, resource)) return false;
    resourceRva = Le32(resource);
    if (resourceRva == 0 || Le32(resource + 4) == 0) return false;

    // At most 65535 sections of 40 bytes; the table must be in the file before it is allocated.
    uint64_t tableOffset = optionalOffset + optionalSize;
    uint64_t tableSize = sectionCount * kSectionHeaderSize;
    if (sectionCount == 0 || tableOffset > FFile.Size() || tableSize > FFile.Size() - tableOffset)
      return false;
    std::vector<uint8_t> table(tableSize);
    if (!FFile.Read(tableOffset, tableSize, table.data())) return false;
    FSections.reserve(sectionCount);
    for (uint32_t i = 0; i < sectionCount; ++i) {
      const uint8_t* s = table.data() + i * kSectionHeaderSize;
      uint32_t virtualSize = Le32(s + 8);
      uint32_t rawSize = Le32(s + 16);
      uint32_t mapped = virtualSize != 0 && virtualSize < rawSize ? virtualSize : rawSize;
      FSections.push_back(Section{Le32(s + 12), mapped, Le32(s + 20)});
    }
    return true;
  }

  // The file offset of [rva, rva + len) when one section's file data holds all of it.
  std::optional<uint64_t> MapRva(uint64_t rva, uint64_t len) const {
    for (const Section& s : FSections) {
      if (rva < s.VirtualAddress) continue;
      uint64_t inside = rva - s.VirtualAddress;
      if (inside > s.MappedSize || len > s.MappedSize - inside) continue;
      uint64_t offset = uint64_t(s.PointerToRawData) + inside;
      if (offset > FFile.Size() || len > FFile.Size() - offset) return std::nullopt;
      return offset;
    }
    return std::nullopt;
  }

  // Offsets inside the tree are relative to its root.
  bool ReadDirectory(uint32_t rootRva, uint32_t offset, uint64_t len, void* out) const {
    auto at = MapRva(uint64_t(rootRva) + offset, len);
    return at && FFile.Read(*at, len, out);
  }

  // Reads a directory's entries; named ones come first, then the numbered ones.
  bool ReadEntries(uint32_t rootRva, uint32_t offset, std::vector<uint8_t>& entries,
                   uint32_t& named, uint32_t& total) const {
    uint8_t head[kDirectoryHeaderSize];
    if (!ReadDirectory(rootRva, offset, sizeof head, head)) return false;
    named = Le16(head + 12);
    total = named + Le16(head + 14);
    if (total == 0) return false;
    // Mapping checks the whole array against the file before anything is allocated.
    uint64_t at = uint64_t(rootRva) + offset + kDirectoryHeaderSize;
    uint64_t len = total * kDirectoryEntrySize;
    auto fileOffset = MapRva(at, len);
    if (!fileOffset) return false;
    entries.resize(len);
    return FFile.Read(*fileOffset, len, entries.data());
  }

  // The target of the numbered entry id (subdirectory flag kept in the high bit).
  std::optional<uint32_t> FindEntry(uint32_t rootRva, uint32_t offset, uint32_t id) const {
    std::vector<uint8_t> entries;
    uint32_t named, total;
    if (!ReadEntries(rootRva, offset, entries, named, total)) return std::nullopt;
    for (uint32_t i = named; i < total; ++i) {
      const uint8_t* e = entries.data() + i * kDirectoryEntrySize;
      if (Le32(e) == id) return Le32(e + 4);
    }
    return std::nullopt;
  }

  std::optional<uint32_t> FirstEntry(uint32_t rootRva, uint32_t offset) const {
    uint8_t head[kDirectoryHeaderSize + kDirectoryEntrySize];
    if (!ReadDirectory(rootRva, offset, kDirectoryHeaderSize, head)) return std::nullopt;
    if (Le16(head + 12) + Le16(head + 14) == 0) return std::nullopt;
    if (!ReadDirectory(rootRva, offset, sizeof head, head)) return std::nullopt;
    return Le32(head + kDirectoryHeaderSize + 4);
  }

  const File& FFile;
  std::vector<Section> FSections;
};

std::optional<Block> LocateVersionBlock(const File& f) {
  if (!f.IsOpen()) return std::nullopt;
  return PeImage(f).FindVersionBlock();
}

}  // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR fileName, DWORD* handle) {
  if (handle) *handle = 0;
  File f(fileName);
  auto block = LocateVersionBlock(f);
  return block ? block->Length : 0;
}

BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD /*handle*/, DWORD size, LPVOID data) {
  if (!data || size < kBlockHeader) return FALSE_;
  File f(fileName);
  auto block = LocateVersionBlock(f);
  if (!block) return FALSE_;
  DWORD len = block->Length < size ? block->Length : size;
  if (!f.Read(block->Offset, len, data)) return FALSE_;
  if (len < block->Length) {
    // A cut block must not claim more than the caller's buffer holds.
    uint16_t cut = static_cast<uint16_t>(len);
    std::memcpy(data, &cut, sizeof cut);
  }
  return TRUE_;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length) {
  if (!block || !subBlock || !buffer || !length) return FALSE_;
  if (std::strcmp(subBlock, "\\") != 0) return FALSE_;
  const auto* p = static_cast<const uint8_t*>(block);
  // A copied block holds at least its header; nothing past it is read before its length allows.
  uint32_t blockLength = Le16(p);
  uint32_t valueLength = Le16(p + 2);
  if (valueLength < sizeof(VS_FIXEDFILEINFO) || blockLength < kRootValueOffset + valueLength)
    return FALSE_;
  for (uint32_t i = 0; i < kRootKeyChars; ++i)
    if (Le16(p + kBlockHeader + 2 * i) != static_cast<uint8_t>(kRootKey[i])) return FALSE_;
  const uint8_t* value = p + kRootValueOffset;
  if (Le32(value) != VS_FFI_SIGNATURE) return FALSE_;
  *buffer = const_cast<uint8_t*>(value);
  *length = valueLength;
  return TRUE_;
}
