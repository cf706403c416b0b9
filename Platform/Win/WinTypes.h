// The Windows API's basic types, as the stand-ins in this folder use them.
#pragma once

#include <cstdint>

using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using HRESULT = int32_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using HWND = void*;
using HMODULE = void*;
using HINSTANCE = HMODULE;
using FARPROC = void (*)();

constexpr BOOL FALSE_ = 0;
constexpr BOOL TRUE_ = 1;
constexpr UINT MAX_PATH = 260;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline bool FAILED(HRESULT hr) { return hr < 0; }
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }

// An ordinal passed where a name is expected (GetProcAddress by number).
inline LPCSTR MAKEINTRESOURCEA(uintptr_t ordinal) { return reinterpret_cast<LPCSTR>(ordinal); }
inline bool IS_INTRESOURCE(LPCSTR p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }
