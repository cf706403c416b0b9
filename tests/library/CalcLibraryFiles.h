// Puts a calculator library in place for a test, where LoadLibraryA("NVCalc.dll") looks first:
// the application's folder, which is the test binary's folder.
#pragma once

#include "Libraries.h"

#include <filesystem>
#include <string>

namespace calc_files {

inline std::filesystem::path ApplicationFolder() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

inline std::filesystem::path InstalledPath() { return ApplicationFolder() / SharedLibraryFileName("NVCalc.dll"); }

// A test double built next to the suite ("CountingCalc" and the others in fixtures/).
inline std::filesystem::path TestDouble(const std::string& name) {
  return std::filesystem::path(VU_TEST_SHARED_DIR) / ("lib" + name + ".so");
}

// A fresh file each time (copy, then rename over), so that a copy still mapped is never rewritten.
inline void Install(const std::filesystem::path& source) {
  std::filesystem::path tmp = InstalledPath();
  tmp += ".tmp";
  std::filesystem::copy_file(source, tmp, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::rename(tmp, InstalledPath());
}

#ifdef VU_CALC_LIBRARY
inline void InstallCalcLibrary() { Install(VU_CALC_LIBRARY); }
#endif

inline void RemoveCalcLibrary() { std::filesystem::remove(InstalledPath()); }

}  // namespace calc_files
