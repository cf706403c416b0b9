/*
 * Binds the calculator DLL on first use and turns its error reports into exceptions. CalcExpr goes
 * through CalcExprEx, which loads the library when CalcLibHandle is null and then calls through
 * CalcProc. The handle doubles as the loaded flag, so CalcProc may be used only while it is
 * non-null.
 */
#include "NVCalc.h"

#include "Libraries.h"

HMODULE CalcLibHandle = nullptr;
TCalcProc CalcProc = nullptr;

namespace {

const char* const SCalcLibName = "NVCalc.dll";
const char* const SCalcLibNotFound = "NVCalc.dll not found in path or application folder.";
const char* const SCalcEntryNotFound = "Entry point \"%s\" not found in NVCalc.dll.";

// The unit's finalization: the library is released once, at program end.
struct CalcFinalization {
  ~CalcFinalization() { FreeCalcLibrary(); }
} Finalization;

}  // namespace

void FreeCalcLibrary() {
  if (CalcLibHandle) {
    FreeLibrary(CalcLibHandle);
    CalcLibHandle = nullptr;
  }
}

void LoadCalcLibrary() {
  CalcLibHandle = LoadLibraryA(SCalcLibName);
  try {
    if (!CalcLibHandle) throw Exception(SCalcLibNotFound);
    FARPROC calc = GetProcAddress(CalcLibHandle, "Calc");
    FARPROC setErrorProc = GetProcAddress(CalcLibHandle, "SetCalcErrorProc");
    CalcProc = reinterpret_cast<TCalcProc>(calc);
    if (!calc) throw Exception(Format(SCalcEntryNotFound, "Calc"));
    if (!setErrorProc) throw Exception(Format(SCalcEntryNotFound, "SetCalcErrorProc"));
    reinterpret_cast<TSetCalcErrorProc>(setErrorProc)(&CalcErrorCallback);
  } catch (...) {
    // Freeing also nulls the handle, so a half-bound library is not taken for a loaded one and the
    // next evaluation tries the load again.
    FreeCalcLibrary();
    throw;
  }
}

Extended CalcExprEx(const AnsiString& Expr, int32_t A, int32_t B, int32_t C) {
  if (!CalcLibHandle) LoadCalcLibrary();
  return CalcProc(Expr.c_str(), A, B, C);
}

Extended CalcExpr(const AnsiString& Expr) { return CalcExprEx(Expr, 0, 0, 0); }

void CalcErrorCallback(int32_t, const char* Message) {
  // The library's text lives only while this runs: the exception carries a copy.
  throw ECalcError(AnsiString(Message ? Message : ""));
}
