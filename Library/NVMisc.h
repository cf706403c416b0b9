// The library's general unit: message dialog, file-version reader, decimal rounding,
// Null-defaulting readers and the refresh broadcast. Each part has a header of its own.
#pragma once

#if __has_include("NVMiscDialog.h")
#include "NVMiscDialog.h"
#endif
#if __has_include("NVFileVersion.h")
#include "NVFileVersion.h"
#endif
#if __has_include("NVRound.h")
#include "NVRound.h"
#endif
#if __has_include("NVRefresh.h")
#include "NVRefresh.h"
#endif
