// Run-time binding of the expression calculator library "NVCalc.dll".
#pragma once

#include "Currency.h"
#include "SysUtils.h"
#include "WinTypes.h"

#include <cstdint>

// The errors that the library reports; the message is the library's text as it stands.
RTL_EXCEPTION(ECalcError, EConvertError)

// The library's entries and the callback it is given.
using TCalcErrorProc = void (*)(int32_t Unused, const char* Message);
using TCalcProc = Extended (*)(const char* Expr, int32_t A, int32_t B, int32_t C);
using TSetCalcErrorProc = void (*)(TCalcErrorProc Proc);

extern HMODULE CalcLibHandle;  // the loaded library; null while none is loaded
extern TCalcProc CalcProc;     // "Calc" as the last load found it; called only after a good load

// CalcExprEx with 0, 0 and 0.
Extended CalcExpr(const AnsiString& Expr);
// Loads the library when none is loaded, then evaluates Expr. Errors of the library arrive as
// ECalcError; errors of the loading pass on as they were raised.
Extended CalcExprEx(const AnsiString& Expr, int32_t A, int32_t B, int32_t C);
void LoadCalcLibrary();
void FreeCalcLibrary();
// Handed to the library; called from inside "Calc", it never returns there.
[[noreturn]] void CalcErrorCallback(int32_t Unused, const char* Message);
