/*
 * Shows the shell's box for choosing a network computer and keeps the chosen name. The constructor
 * loads the shell library once and looks up the function that frees item lists; Execute then
 * browses from the network folder with the application's windows disabled. Both the normal and the
 * exception path enable the windows again and release the root list.
 */
#include "NVBrowseComputerDialog.h"

#include "Forms.h"
#include "Libraries.h"
#include "TypInfo.h"

#include <cstring>

HMODULE ShellLibHandle = nullptr;
TILFreeProc ILFreeProc = nullptr;

namespace {

HWND ApplicationWindow() { return Application ? Application->Handle() : nullptr; }

// Does nothing while the function is unresolved, so callers needn't check for it.
void FreeItemList(LPITEMIDLIST pidl) {
  if (ILFreeProc) ILFreeProc(pidl);
}

}  // namespace

TNVBrowseComputerDialog::TNVBrowseComputerDialog(TComponent* AOwner) : TComponent(AOwner) {
  FComputerName = "";
  // One reference on the library for the whole process, not one per picker.
  if (!ShellLibHandle) ShellLibHandle = LoadLibraryA("shell32.dll");
  // If the library can't be loaded, construction still succeeds and the next picker tries again.
  if (ShellLibHandle)
    ILFreeProc = reinterpret_cast<TILFreeProc>(GetProcAddress(ShellLibHandle, MAKEINTRESOURCEA(155)));
}

bool TNVBrowseComputerDialog::Execute() {
  bool Result = false;
  LPITEMIDLIST networkRoot = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(ApplicationWindow(), CSIDL_NETWORK, &networkRoot))) return Result;

  char displayName[MAX_PATH + 1];
  // Keeps the buffer a valid empty string until the box writes a name.
  displayName[0] = '\0';
  BROWSEINFOA browseInfo;
  // Fields not set below, such as the callback, must be zero.
  std::memset(&browseInfo, 0, sizeof browseInfo);
  browseInfo.hwndOwner = ApplicationWindow();
  browseInfo.pidlRoot = networkRoot;
  browseInfo.pszDisplayName = displayName;
  browseInfo.lpszTitle = FCaption.c_str();
  browseInfo.ulFlags = BIF_BROWSEFORCOMPUTER;

  // The returned list has to reach EnableTaskWindows on every way out, or the windows would stay
  // disabled.
  TTaskWindowList windows = DisableTaskWindows(nullptr);
  LPITEMIDLIST chosen = nullptr;
  try {
    chosen = SHBrowseForFolderA(&browseInfo);
    Result = chosen != nullptr;
  } catch (...) {
    EnableTaskWindows(windows);
    FreeItemList(networkRoot);
    throw;
  }
  EnableTaskWindows(windows);
  FreeItemList(networkRoot);

  if (Result) {
    // The length search stops at the buffer's end even if no terminator is found.
    FComputerName = AnsiString(displayName, strnlen(displayName, sizeof displayName));
    FreeItemList(chosen);  // only told us that a choice was made
  }
  return Result;
}

VCL_PUBLISHED(TNVBrowseComputerDialog) {
  Property("Caption", &TNVBrowseComputerDialog::Caption, &TNVBrowseComputerDialog::SetCaption);
}

[[maybe_unused]] static const bool BrowseComputerDialogRegistered =
    (RegisterClasses<TNVBrowseComputerDialog>(), true);
