// The version numbers of a file's fixed version information, with a short version text.
#pragma once

#include "System.h"

#include <cstdint>

class TNVFileVersion : public TObject {
  RTL_CLASS_INFO(TNVFileVersion, TObject)
public:
  TNVFileVersion();

  // True when the file's version numbers were read and stored; false with the object cleared.
  // Raises EOutOfMemory, keeping the values held before, when the buffer cannot be had.
  bool ReadFromFile(const AnsiString& FileName);
  void Clear();
  // Writes the non-null outputs only when it returns true.
  bool GetVersionNumbers(const AnsiString& FileName, uint16_t* AMajor, uint16_t* AMinor,
                         uint16_t* ARelease, uint16_t* ABuild, uint16_t* AFileOS) const;

  const AnsiString& VersionText() const { return FVersionText; }
  uint16_t Major() const { return FMajor; }
  uint16_t Minor() const { return FMinor; }
  uint16_t Release() const { return FRelease; }
  uint16_t Build() const { return FBuild; }
  uint16_t FileOS() const { return FFileOS; }

private:
  AnsiString FVersionText;
  uint16_t FMajor = 0;
  uint16_t FMinor = 0;
  uint16_t FRelease = 0;
  uint16_t FBuild = 0;
  uint16_t FFileOS = 0;
};
