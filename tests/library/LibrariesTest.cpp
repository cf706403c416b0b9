/*
 * Exercises the Windows-style module calls on a system whose libraries are shared objects:
 * file-name mapping, resolvers registered in-process, the ordinary library search and failure
 * results. Handles are counted per module, so each successful load is paired with a FreeLibrary,
 * and the in-process module keeps its registration after its count reaches zero.
 */
#include "CalcLibraryFiles.h"
#include "Libraries.h"

#include <gtest/gtest.h>

namespace {

int Answer() { return 42; }
int Other() { return 7; }

FARPROC AsProc(int (*f)()) { return reinterpret_cast<FARPROC>(f); }

TEST(Libraries, WindowsLibraryNamesMapToSharedObjects) {
  struct Case {
    const char* Name;
    const char* File;
  } cases[] = {
      {"NVCalc.dll", "libNVCalc.so"},
      {"gds32.DLL", "libgds32.so"},
      {"libm.so.6", "libm.so.6"},
      {"/opt/lib/x.dll", "/opt/lib/x.dll"},
      {"plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(SharedLibraryFileName(c.Name), c.File) << c.Name;
}

TEST(Libraries, BuiltinModulesAreReachedByNameOrOrdinalAndCounted) {
  RegisterBuiltinModule("VuTestBuiltin.dll", [](LPCSTR proc) -> FARPROC {
    // An ordinal arrives as a small number in the pointer itself, so it must be tested before proc
    // is read as a string; building a std::string from 155 would read address 155.
    if (IS_INTRESOURCE(proc)) return reinterpret_cast<uintptr_t>(proc) == 155 ? AsProc(&Other) : nullptr;
    return std::string(proc) == "Answer" ? AsProc(&Answer) : nullptr;
  });
  HMODULE a = LoadLibraryA("vutestbuiltin.DLL");
  HMODULE b = LoadLibraryA("VUTESTBUILTIN");  // ".dll" implied, as on Windows
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(GetProcAddress(a, "Answer"), AsProc(&Answer));
  EXPECT_EQ(GetProcAddress(a, MAKEINTRESOURCEA(155)), AsProc(&Other));
  EXPECT_EQ(GetProcAddress(a, "answer"), nullptr);  // entry names keep their case
  EXPECT_EQ(GetProcAddress(a, MAKEINTRESOURCEA(154)), nullptr);

  EXPECT_EQ(FreeLibrary(a), TRUE_);
  EXPECT_EQ(GetProcAddress(a, "Answer"), AsProc(&Answer));  // one reference left
  EXPECT_EQ(FreeLibrary(a), TRUE_);
  // Two loads gave two references. The second free used up the last one, so lookups now yield null
  // and a third free reports FALSE_.
  EXPECT_EQ(GetProcAddress(a, "Answer"), nullptr);
  EXPECT_EQ(FreeLibrary(a), FALSE_);

  // Registering again replaces the resolver and keeps the handle.
  RegisterBuiltinModule("vutestbuiltin", [](LPCSTR) { return AsProc(&Other); });
  HMODULE c = LoadLibraryA("VuTestBuiltin.dll");
  EXPECT_EQ(c, a);
  EXPECT_EQ(GetProcAddress(c, "Answer"), AsProc(&Other));
  EXPECT_EQ(FreeLibrary(c), TRUE_);
}

TEST(Libraries, SharedObjectsComeFromTheStandardSearch) {
  HMODULE m = LoadLibraryA("libm.so.6");
  ASSERT_NE(m, nullptr);
  EXPECT_NE(GetProcAddress(m, "cos"), nullptr);
  EXPECT_EQ(GetProcAddress(m, "NoSuchEntry"), nullptr);
  EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(1)), nullptr);  // shared objects have no ordinals
  EXPECT_EQ(FreeLibrary(m), TRUE_);
}

TEST(Libraries, TheApplicationsFolderIsSearchedFirst) {
  calc_files::RemoveCalcLibrary();
  // Failing here first shows that the later success comes from the installed library.
  EXPECT_EQ(LoadLibraryA("NVCalc.dll"), nullptr);
  calc_files::Install(calc_files::TestDouble("CalcWithoutCalc"));
  HMODULE h = LoadLibraryA("NVCalc.dll");
  calc_files::RemoveCalcLibrary();
  ASSERT_NE(h, nullptr);
  EXPECT_NE(GetProcAddress(h, "SetCalcErrorProc"), nullptr);
  // The loaded double has no Calc entry, and a missing entry gives null while the handle stays
  // valid.
  EXPECT_EQ(GetProcAddress(h, "Calc"), nullptr);
  EXPECT_EQ(FreeLibrary(h), TRUE_);
}

TEST(Libraries, FailuresReturnNull) {
  EXPECT_EQ(LoadLibraryA("NoSuchLibrary.dll"), nullptr);
  EXPECT_EQ(LoadLibraryA(""), nullptr);
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_EQ(GetProcAddress(nullptr, "Calc"), nullptr);
  EXPECT_EQ(FreeLibrary(nullptr), FALSE_);
}

}  // namespace
