// The version read must not grow with the file: an image with 512 MiB of section data before its
// resource section is read against the same image cut to its first 64 KiB plus that section.
// Prints both times and their ratio; exits 1 when the ratio is not below 1.5.
//   bench_version [--dense] [--reps N]   --dense writes the 512 MiB instead of leaving a hole
#include "Version.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kFileAlign = 0x200;
constexpr uint32_t kSectionAlign = 0x1000;
constexpr uint64_t kBigData = 512ull << 20;
constexpr uint64_t kSmallFile = 64u << 10;

uint64_t AlignUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// The resource section: type 16, name 1, language 0x402, and one VS_VERSIONINFO with its fixed part.
std::vector<uint8_t> ResourceSection(uint32_t rva) {
  std::vector<uint8_t> r(kFileAlign, 0);
  auto directory = [&](size_t at, uint32_t id, uint32_t target) {
    Put16(r, at + 14, 1);  // one numbered entry
    Put32(r, at + 16, id);
    Put32(r, at + 20, target);
  };
  directory(0x00, 16, 0x80000000u | 0x18);
  directory(0x18, 1, 0x80000000u | 0x30);
  directory(0x30, 0x402, 0x48);
  const uint32_t block = 0x58, length = 40 + 52;
  Put32(r, 0x48, rva + block);
  Put32(r, 0x4C, length);
  Put16(r, block, length);
  Put16(r, block + 2, 52);
  const char key[] = "VS_VERSION_INFO";
  for (size_t i = 0; i < sizeof key; ++i) Put16(r, block + 6 + 2 * i, uint8_t(key[i]));
  const uint32_t fixed = block + 40;
  Put32(r, fixed + 0, VS_FFI_SIGNATURE);
  Put32(r, fixed + 4, VS_FFI_STRUCVERSION);
  Put32(r, fixed + 8, 0x00010000);  // 1.0
  Put32(r, fixed + 12, 0x00000001);  // 0.1
  Put32(r, fixed + 32, VOS__WINDOWS32);
  return r;
}

void WriteAt(int fd, const void* data, size_t size, uint64_t offset) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(offset));
    if (n <= 0) throw std::runtime_error("write failed");
    p += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
}

// A PE32+ image: headers, one data section of dataSize bytes, then the resource section.
void WriteImage(const std::string& path, uint64_t dataSize, bool dense) {
  const uint32_t dataRva = kSectionAlign;
  const uint32_t resourceRva = static_cast<uint32_t>(dataRva + AlignUp(dataSize, kSectionAlign));
  const uint64_t resourceOffset = kFileAlign + dataSize;
  std::vector<uint8_t> rsrc = ResourceSection(resourceRva);

  std::vector<uint8_t> h(kFileAlign, 0);
  h[0] = 'M';
  h[1] = 'Z';
  Put32(h, 0x3C, 0x40);
  std::memcpy(&h[0x40], "PE\0\0", 4);
  Put16(h, 0x44, 0x8664);
  Put16(h, 0x46, 2);        // sections
  Put16(h, 0x54, 240);      // optional header
  Put16(h, 0x56, 0x0022);
  const size_t opt = 0x58;
  Put16(h, opt, 0x20B);
  Put32(h, opt + 32, kSectionAlign);
  Put32(h, opt + 36, kFileAlign);
  Put32(h, opt + 56, static_cast<uint32_t>(resourceRva + kSectionAlign));  // SizeOfImage
  Put32(h, opt + 60, kFileAlign);                                          // SizeOfHeaders
  Put32(h, opt + 108, 16);
  Put32(h, opt + 112 + 2 * 8, resourceRva);
  Put32(h, opt + 112 + 2 * 8 + 4, static_cast<uint32_t>(rsrc.size()));
  auto section = [&](size_t at, const char* name, uint32_t rva, uint64_t size, uint64_t offset) {
    std::memcpy(&h[at], name, std::strlen(name));
    Put32(h, at + 8, static_cast<uint32_t>(size));
    Put32(h, at + 12, rva);
    Put32(h, at + 16, static_cast<uint32_t>(size));
    Put32(h, at + 20, static_cast<uint32_t>(offset));
    Put32(h, at + 36, 0x40000040);
  };
  section(opt + 240, ".data", dataRva, dataSize, kFileAlign);
  section(opt + 280, ".rsrc", resourceRva, rsrc.size(), resourceOffset);

  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  WriteAt(fd, h.data(), h.size(), 0);
  if (dense) {
    std::vector<uint8_t> chunk(1 << 20, 0x5A);
    for (uint64_t done = 0; done < dataSize; done += chunk.size())
      WriteAt(fd, chunk.data(), static_cast<size_t>(std::min<uint64_t>(chunk.size(), dataSize - done)),
              kFileAlign + done);
  }
  WriteAt(fd, rsrc.data(), rsrc.size(), resourceOffset);  // after a hole when not dense
  ::close(fd);
}

// One read as the file version reader makes it; the build number proves the block was found.
DWORD ReadBuild(const std::string& path) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  if (size == 0) return ~0u;
  std::vector<uint8_t> buffer(size);
  if (!GetFileVersionInfoA(path.c_str(), handle, size, buffer.data())) return ~0u;
  LPVOID value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(buffer.data(), "\\", &value, &length)) return ~0u;
  return static_cast<const VS_FIXEDFILEINFO*>(value)->dwFileVersionLS & 0xFFFF;
}

// Nanoseconds per read, the best of several rounds, so that a busy moment does not decide.
double TimeReads(const std::string& path, int reps) {
  double best = 1e300;
  for (int round = 0; round < 7; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i)
      if (ReadBuild(path) != 1) throw std::runtime_error("version not read from " + path);
    std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / reps);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  bool dense = false;
  int reps = 3000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dense") == 0) dense = true;
    else if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));
    else {
      std::fprintf(stderr, "usage: %s [--dense] [--reps N]\n", argv[0]);
      return 2;
    }
  }
  std::string templ = (std::filesystem::temp_directory_path() / "vu-bench-version-XXXXXX").string();
  if (!::mkdtemp(templ.data())) {
    std::perror("mkdtemp");
    return 2;
  }
  const std::string big = templ + "/big.exe", small = templ + "/small.exe";
  int status = 0;
  try {
    WriteImage(big, kBigData, dense);
    WriteImage(small, kSmallFile - kFileAlign, false);
    ReadBuild(big);  // warm the cache for both
    ReadBuild(small);
    double tBig = TimeReads(big, reps);
    double tSmall = TimeReads(small, reps);
    double ratio = tBig / tSmall;
    std::printf("version read: %llu-byte image %.0f ns, %llu-byte image %.0f ns, ratio %.3f (limit 1.5)%s\n",
                static_cast<unsigned long long>(std::filesystem::file_size(big)), tBig,
                static_cast<unsigned long long>(std::filesystem::file_size(small)), tSmall, ratio,
                dense ? "" : ", sparse");
    if (!(ratio < 1.5)) {
      std::printf("FAIL: the read grows with the file\n");
      status = 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_version: %s\n", e.what());
    status = 2;
  }
  std::error_code ec;
  std::filesystem::remove_all(templ, ec);
  return status;
}
