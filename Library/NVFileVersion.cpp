/*
 * Reads the numbers of a file's fixed version block and keeps them with a three-part text.
 * ReadFromFile collects them through GetVersionNumbers into locals and stores them in the fields
 * last; a file that yields none clears the object instead.
 */
#include "NVFileVersion.h"

#include "SysUtils.h"
#include "Version.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

TNVFileVersion::TNVFileVersion() { Clear(); }

void TNVFileVersion::Clear() {
  FVersionText.clear();
  FMajor = 0;
  FMinor = 0;
  FRelease = 0;
  FBuild = 0;
  FFileOS = 0;
}

bool TNVFileVersion::GetVersionNumbers(const AnsiString& FileName, uint16_t* AMajor,
                                       uint16_t* AMinor, uint16_t* ARelease, uint16_t* ABuild,
                                       uint16_t* AFileOS) const {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(FileName.c_str(), &handle);
  // A missing file and a file without version information both end here.
  if (size == 0) return false;
  std::vector<BYTE> buffer;
  try {
    buffer.resize(size);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("Out of memory");
  }
  if (!GetFileVersionInfoA(FileName.c_str(), handle, size, buffer.data())) return false;
  LPVOID value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(buffer.data(), "\\", &value, &length)) return false;
  // This points into buffer, so the numbers must be copied out before the buffer goes.
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
  // Each 32-bit field packs two numbers, high word first: 0x00020005 gives major 2 and minor 5.
  if (AMajor) *AMajor = static_cast<uint16_t>(info->dwFileVersionMS >> 16);
  if (AMinor) *AMinor = static_cast<uint16_t>(info->dwFileVersionMS & 0xFFFF);
  if (ARelease) *ARelease = static_cast<uint16_t>(info->dwFileVersionLS >> 16);
  if (ABuild) *ABuild = static_cast<uint16_t>(info->dwFileVersionLS & 0xFFFF);
  if (AFileOS) *AFileOS = static_cast<uint16_t>(info->dwFileOS & 0xFFFF);
  return true;
}

bool TNVFileVersion::ReadFromFile(const AnsiString& FileName) {
  uint16_t major, minor, release, build, fileOS;
  if (!GetVersionNumbers(FileName, &major, &minor, &release, &build, &fileOS)) {
    Clear();
    return false;
  }
  // The text is built before any field changes, so a failure leaves the old values whole.
  AnsiString text;
  try {
    text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(release);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("Out of memory");
  }
  FVersionText = std::move(text);
  FMajor = major;
  FMinor = minor;
  FRelease = release;
  FBuild = build;
  FFileOS = fileOS;
  return true;
}
