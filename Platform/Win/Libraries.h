// Run-time library loading: LoadLibraryA, GetProcAddress and FreeLibrary over dlopen.
//
// A Windows library name ending in ".dll" (any letter case) names this platform's shared library
// "lib<base>.so": "NVCalc.dll" loads "libNVCalc.so". It is looked for in the application's folder
// (the folder of the running executable) first, then by the dynamic linker's standard search.
// Any other name is used as it stands, with the same search; a name holding '/' is a path.
//
// Modules that the stand-ins provide themselves ("shell32.dll") are registered by name and reached
// before any file: names compare without regard to ASCII letter case, and a name without an
// extension gets ".dll", as on Windows. Failures return null (or FALSE); nothing is thrown.
#pragma once

#include "System.h"
#include "WinTypes.h"

#include <functional>
#include <string>

// Maps a name, or an ordinal passed through MAKEINTRESOURCEA, to the entry's address (or null).
using TBuiltinProcResolver = std::function<FARPROC(LPCSTR nameOrOrdinal)>;

// Registers, or replaces the resolver of, a built-in module. Its handle stays the same for the
// program's life; LoadLibraryA and FreeLibrary count its references.
void RegisterBuiltinModule(const AnsiString& moduleName, TBuiltinProcResolver resolver);

HMODULE LoadLibraryA(LPCSTR lpLibFileName);
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
BOOL FreeLibrary(HMODULE hLibModule);

// The file that LoadLibraryA looks for under a given name ("NVCalc.dll" -> "libNVCalc.so").
std::string SharedLibraryFileName(const AnsiString& libraryName);
