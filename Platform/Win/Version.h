// File version information: the version resource (RT_VERSION) of a PE image, 32- or 64-bit.
#pragma once

#include "WinTypes.h"

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BDu;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000u;
constexpr DWORD VOS__WINDOWS32 = 0x00000004u;
constexpr DWORD VOS_NT_WINDOWS32 = 0x00040004u;

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// Size in bytes of the file's version information block, 0 when the file is missing, unreadable,
// not a PE image or carries none. *handle (optional) is set to 0.
DWORD GetFileVersionInfoSizeA(LPCSTR fileName, DWORD* handle);

// Copies the version information block into data, at most size bytes. A block longer than size is
// cut to size and its length word says so. 0 on failure.
BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD size, LPVOID data);

// For the root block "\" gives the VS_FIXEDFILEINFO inside block and its length. 0 when the block
// has no well-formed fixed part or another sub-block is asked for.
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length);
