// Library behaviour that needs the process to itself: the computer picker's look-up in a
// "shell32.dll" whose entries we choose, and the message settings component when an allocation
// of its construction fails (global operator new is replaced, so that the n-th allocation fails
// on request and the allocations still alive can be counted).
#include "MessageController.h"
#include "NVBrowseComputerDialog.h"

#include "Libraries.h"
#include "Shell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {
std::atomic<long> gLive{0};      // allocations not yet freed
std::atomic<long> gFailAfter{-1};  // allocations still allowed before one fails; -1: none fails
}  // namespace

void* TestAllocate(std::size_t size) {
  long left = gFailAfter.load();
  while (left >= 0 && !gFailAfter.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 0) throw std::bad_alloc();
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  ++gLive;
  return p;
}
void TestFree(void* p) {
  if (!p) return;
  --gLive;
  std::free(p);
}

#include "ReplacedGlobalNew.h"

namespace {

template <class F> FARPROC AsProc(F* f) { return reinterpret_cast<FARPROC>(f); }

void DecoyILFree(LPITEMIDLIST) {}

// A "shell32.dll" that notes every look-up. By ordinal it knows 155 (ILFree); by name it answers
// "ILFree" with a decoy, so a look-up by name shows.
struct TShellLookups {
  std::vector<uintptr_t> Ordinals;
  std::vector<std::string> Names;
  void Install() {
    RegisterBuiltinModule("shell32.dll", [this](LPCSTR proc) -> FARPROC {
      if (IS_INTRESOURCE(proc)) {
        uintptr_t ordinal = reinterpret_cast<uintptr_t>(proc);
        Ordinals.push_back(ordinal);
        return ordinal == 155 ? AsProc(&ILFree) : nullptr;
      }
      Names.emplace_back(proc);
      return Names.back() == "ILFree" ? AsProc(&DecoyILFree) : nullptr;
    });
  }
  // The real module's answers again.
  static void Restore() {
    RegisterBuiltinModule("shell32.dll", [](LPCSTR proc) -> FARPROC {
      if (IS_INTRESOURCE(proc)) return reinterpret_cast<uintptr_t>(proc) == 155 ? AsProc(&ILFree) : nullptr;
      std::string name(proc);
      if (name == "ILFree") return AsProc(&ILFree);
      if (name == "SHBrowseForFolderA") return AsProc(&SHBrowseForFolderA);
      if (name == "SHGetPathFromIDListA") return AsProc(&SHGetPathFromIDListA);
      if (name == "SHGetSpecialFolderLocation") return AsProc(&SHGetSpecialFolderLocation);
      return nullptr;
    });
  }
};

TEST(ComputerPicker, LooksUpILFreeByOrdinal155) {
  TShellLookups shell;
  shell.Install();
  ILFreeProc = nullptr;
  {
    TNVBrowseComputerDialog picker(nullptr);
    EXPECT_EQ(ILFreeProc, &ILFree);
  }
  EXPECT_EQ(shell.Ordinals, std::vector<uintptr_t>{155});
  EXPECT_TRUE(shell.Names.empty()) << shell.Names.front();
  TShellLookups::Restore();
}

// Every allocation of a construction fails in turn: each failure leaves nothing allocated and
// the owner without the component; the construction after the last failing one succeeds.
TEST(MessageController, AFailedConstructionFreesWhatItHadMadeAndLeavesTheOwner) {
  TComponent owner(nullptr);
  delete new TMessageController(&owner);  // once, so that lasting caches of the platform exist
  int failures = 0;
  for (long n = 0;; ++n) {
    ASSERT_LT(n, 10000) << "the construction never completed";
    long before = gLive;
    gFailAfter = n;
    TMessageController* mc = nullptr;
    try {
      mc = new TMessageController(&owner);
    } catch (const std::bad_alloc&) {
    } catch (const EOutOfMemory&) {
    }
    gFailAfter = -1;
    if (mc) {
      EXPECT_EQ(owner.ComponentCount(), 1);
      EXPECT_NE(mc->ComponentsFont(), nullptr);
      delete mc;
      EXPECT_EQ(gLive, before);
      break;
    }
    ++failures;
    EXPECT_EQ(gLive, before) << "allocation " << n << " failed, and what was made before it stayed";
    EXPECT_EQ(owner.ComponentCount(), 0) << "allocation " << n;
  }
  EXPECT_GT(failures, 12) << "eleven bitmaps and a font, at least, are allocated in the construction";
}

}  // namespace
