// The version read must not grow with the file. Images with 512 MiB of section data before their
// resource section (one with a hole there, one written out) and one with 2 GiB written out are read
// against an image of 64 KiB: with a warm cache, and with a cold one where this machine lets us
// drop the page cache (root and a writable /proc/sys). Each figure is the median of rounds that
// alternate the images. Bounds: with a warm cache every big image reads in less than 1.5 times the
// small one's time, and the 2 GiB image in less than 1.5 times the 512 MiB one's; with a cold cache
// the 2 GiB image in less than twice the 512 MiB one's (cold, the small image comes in with one
// read-ahead and the big ones need reads at both ends, so only the big ones are compared). Exit
// code 1 when a bound is missed.
//   bench_version [--reps N] [--cold-rounds N]
#include "Version.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/statvfs.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kFileAlign = 0x200;
constexpr uint32_t kSectionAlign = 0x1000;
constexpr uint64_t kMiB = 1ull << 20;
constexpr uint64_t kSmallFile = 64u << 10;
// A cold read is a few disk reads, and a shared disk makes them vary by more than half; a read
// that grew with the file would take four times as long for the 2 GiB image.
constexpr double kColdLimit = 2.0;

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
  try {
    WriteAt(fd, h.data(), h.size(), 0);
    if (dense) {
      std::vector<uint8_t> chunk(kMiB, 0x5A);
      for (uint64_t done = 0; done < dataSize; done += chunk.size())
        WriteAt(fd, chunk.data(), static_cast<size_t>(std::min<uint64_t>(chunk.size(), dataSize - done)),
                kFileAlign + done);
    }
    WriteAt(fd, rsrc.data(), rsrc.size(), resourceOffset);  // after a hole when not dense
    // On disk, so that dropping the page cache really leaves it cold.
    if (::fsync(fd) != 0) throw std::runtime_error("cannot write " + path);
  } catch (...) {
    ::close(fd);
    throw;
  }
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

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

struct TImage {
  const char* Name;
  uint64_t DataSize;
  bool Dense;
  std::string Path;
  std::vector<double> Warm, Cold;  // nanoseconds per read, one figure a round
};

// Nanoseconds per read over `reps` reads of a warm file.
double TimeWarm(const std::string& path, int reps) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < reps; ++i)
    if (ReadBuild(path) != 1) throw std::runtime_error("version not read from " + path);
  std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
  return took.count() / reps;
}

// Empties the page cache, dentries and inodes; false where this machine does not let us.
bool DropCaches() {
  std::ofstream out("/proc/sys/vm/drop_caches");
  if (!out) return false;
  out << "3\n";
  out.flush();
  return static_cast<bool>(out);
}

double TimeCold(const std::string& path) {
  auto start = std::chrono::steady_clock::now();
  if (ReadBuild(path) != 1) throw std::runtime_error("version not read from " + path);
  std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

void Report(const char* cache, const std::vector<TImage>& images, std::vector<double> TImage::*figures) {
  const double small = Median(images[0].*figures);
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  std::printf("%s cache, median of %zu rounds (load average %.1f on %ld processors):\n", cache,
              (images[0].*figures).size(), load, sysconf(_SC_NPROCESSORS_ONLN));
  for (const TImage& im : images) {
    double t = Median(im.*figures);
    std::printf("  %-28s %12llu bytes  %10.0f ns", im.Name,
                static_cast<unsigned long long>(std::filesystem::file_size(im.Path)), t);
    if (&im != &images[0]) std::printf("  ratio to the small image %.3f", t / small);
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 3000, coldRounds = 7;
  const int warmRounds = 7;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--cold-rounds") == 0 && i + 1 < argc) coldRounds = std::max(0, std::atoi(argv[++i]));
    else {
      std::fprintf(stderr, "usage: %s [--reps N] [--cold-rounds N]\n", argv[0]);
      return 2;
    }
  }
  std::string templ = (std::filesystem::temp_directory_path() / "vu-bench-version-XXXXXX").string();
  if (!::mkdtemp(templ.data())) {
    std::perror("mkdtemp");
    return 2;
  }
  std::vector<TImage> images = {
      {"64 KiB", kSmallFile - kFileAlign, true, templ + "/small.exe", {}, {}},
      {"512 MiB, a hole before rsrc", 512 * kMiB, false, templ + "/sparse-512m.exe", {}, {}},
      {"512 MiB, written out", 512 * kMiB, true, templ + "/dense-512m.exe", {}, {}},
      {"2 GiB, written out", 2048 * kMiB, true, templ + "/dense-2g.exe", {}, {}},
  };
  const TImage& mid = images[2];
  const TImage& large = images[3];
  int status = 0;
  try {
    struct statvfs fs;
    uint64_t need = 2600 * kMiB;
    if (::statvfs(templ.c_str(), &fs) == 0 && uint64_t(fs.f_bavail) * fs.f_frsize < need + 1024 * kMiB)
      throw std::runtime_error("less than 3.5 GiB free in " + templ + " for the images");
    for (TImage& im : images) WriteImage(im.Path, im.DataSize, im.Dense);

    for (TImage& im : images) ReadBuild(im.Path);  // warm the cache for all
    for (int round = 0; round < warmRounds; ++round)
      for (std::size_t k = 0; k < images.size(); ++k) {
        TImage& im = images[(k + static_cast<std::size_t>(round)) % images.size()];
        im.Warm.push_back(TimeWarm(im.Path, reps));
      }
    Report("warm", images, &TImage::Warm);
    double warmFlat = Median(large.Warm) / Median(mid.Warm);
    std::printf("  2 GiB against 512 MiB, warm: ratio %.3f (limit 1.5)\n", warmFlat);
    bool ok = warmFlat < 1.5;
    for (std::size_t k = 1; k < images.size(); ++k) ok = ok && Median(images[k].Warm) / Median(images[0].Warm) < 1.5;

    bool cold = coldRounds > 0 && DropCaches();
    if (cold) {
      for (int round = 0; round < coldRounds; ++round)
        for (std::size_t k = 0; k < images.size(); ++k) {
          TImage& im = images[(k + static_cast<std::size_t>(round)) % images.size()];
          if (!DropCaches()) throw std::runtime_error("the page cache could be dropped once, then not");
          im.Cold.push_back(TimeCold(im.Path));
        }
      Report("cold", images, &TImage::Cold);
      double coldFlat = Median(large.Cold) / Median(mid.Cold);
      std::printf("  2 GiB against 512 MiB, cold: ratio %.3f (limit %.1f)\n", coldFlat, kColdLimit);
      ok = ok && coldFlat < kColdLimit;
    } else if (coldRounds > 0) {
      std::printf("cold cache: skipped, this machine does not let us drop the page cache "
                  "(writing /proc/sys/vm/drop_caches needs root and a writable /proc/sys)\n");
    }
    if (!ok) {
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
