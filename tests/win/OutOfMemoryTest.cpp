// The buffer of a read can fail to be allocated: the reader raises the platform's EOutOfMemory and
// the object keeps what it held. Global operator new is replaced so that one allocation of a
// chosen size fails on request.
#include "PeFiles.h"

#include "NVMisc.h"
#include "SysUtils.h"
#include "Version.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> gFailSize{0};
}  // namespace

void* TestAllocate(std::size_t size) {
  std::size_t armed = gFailSize.load();
  if (armed != 0 && size == armed && gFailSize.compare_exchange_strong(armed, 0)) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void TestFree(void* p) { std::free(p); }

#include "ReplacedGlobalNew.h"

TEST(FileVersion, OutOfMemoryKeepsTheValuesHeldBefore) {
  std::string maximum = pe_files::Image("maximum64");
  std::string other = pe_files::Image("version64");
  DWORD size = GetFileVersionInfoSizeA(other.c_str(), nullptr);
  ASSERT_GT(size, 0u);

  TNVFileVersion v;
  ASSERT_TRUE(v.ReadFromFile(maximum));
  gFailSize = size;
  EXPECT_THROW(v.ReadFromFile(other), EOutOfMemory);
  EXPECT_EQ(gFailSize.load(), 0u) << "the buffer was not allocated with the reported size";
  EXPECT_EQ(v.VersionText(), "65535.65535.65535");
  EXPECT_EQ(v.Major(), 65535);
  EXPECT_EQ(v.Build(), 65535);
  EXPECT_EQ(v.FileOS(), 4);

  // Nothing was left behind: the next read works.
  EXPECT_TRUE(v.ReadFromFile(other));
  EXPECT_EQ(v.VersionText(), "1.0.0");
}
