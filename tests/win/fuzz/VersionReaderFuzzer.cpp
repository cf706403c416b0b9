// Feeds arbitrary bytes as a file to the version reader, through the calls the way callers make them.
#include "Version.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// One in-memory file, rewritten for every input and opened by name like any other.
struct MemoryFile {
  MemoryFile() : Fd(::memfd_create("pe-input", MFD_CLOEXEC)), Name("/proc/self/fd/" + std::to_string(Fd)) {
    if (Fd < 0) std::abort();
  }
  void Set(const uint8_t* data, size_t size) {
    if (::ftruncate(Fd, 0) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::pwrite(Fd, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
  }
  int Fd;
  std::string Name;
};

void Query(const std::vector<uint8_t>& block) {
  LPVOID value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), "\\", &value, &length)) return;
  auto* p = static_cast<const uint8_t*>(value);
  if (p < block.data() || length < sizeof(VS_FIXEDFILEINFO) || p + length > block.data() + block.size())
    std::abort();
  volatile DWORD sink = static_cast<const VS_FIXEDFILEINFO*>(value)->dwFileVersionMS;
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile file;
  file.Set(data, size);
  const char* name = file.Name.c_str();

  DWORD handle = 1;
  DWORD n = GetFileVersionInfoSizeA(name, &handle);
  if (handle != 0 || n > 0xFFFF) std::abort();
  if (n == 0) return 0;
  std::vector<uint8_t> block(n);
  if (!GetFileVersionInfoA(name, handle, n, block.data())) return 0;
  Query(block);

  // A caller with a smaller buffer gets a cut copy that must stay self-consistent.
  std::vector<uint8_t> cut(n > 12 ? n / 2 : n);
  if (GetFileVersionInfoA(name, handle, static_cast<DWORD>(cut.size()), cut.data())) Query(cut);
  return 0;
}
