/*
 * Lets the user pick a folder in the shell's box, starting from the current one. Execute passes
 * its own object through lParam, and BrowseCallback gets it back as lpData to preselect the folder
 * once the box is ready. Folder changes only after the choice has been turned into a path.
 */
#include "NVBrowseFolderDialog.h"

#include "Forms.h"
#include "TypInfo.h"

#include <cstring>
#include <memory>

int32_t BrowseCallback(HWND Wnd, UINT uMsg, LPARAM lParam, LPARAM lpData) {
  (void)lParam;
  if (uMsg == BFFM_INITIALIZED) {
    auto* dialog = reinterpret_cast<TNVBrowseFolderDialog*>(lpData);
    const AnsiString& folder = dialog->Folder();
    SendMessageA(Wnd, BFFM_SETSTATUSTEXTA, 1, reinterpret_cast<LPARAM>(folder.c_str()));
    // The 1 says that lParam is a path string rather than an item list.
    if (!folder.empty()) SendMessageA(Wnd, BFFM_SETSELECTIONA, 1, reinterpret_cast<LPARAM>(folder.c_str()));
  }
  // A changed selection leaves the status line showing the preselected folder.
  return 0;
}

bool TNVBrowseFolderDialog::Execute() {
  // SHGetPathFromIDListA expects room for MAX_PATH characters.
  std::unique_ptr<char[]> path(new char[MAX_PATH]);
  FBrowseInfo.hwndOwner = Application ? Application->Handle() : nullptr;
  FBrowseInfo.pidlRoot = nullptr;
  // Points into FTitle's own storage, so it is set afresh on each call.
  FBrowseInfo.lpszTitle = FTitle.c_str();
  FBrowseInfo.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
  FBrowseInfo.lpfn = BrowseCallback;
  FBrowseInfo.lParam = reinterpret_cast<LPARAM>(this);

  // The smart pointer frees the list even if building the path string throws, and skips ILFree
  // when the user cancelled.
  std::unique_ptr<ITEMIDLIST, void (*)(LPITEMIDLIST)> chosen(SHBrowseForFolderA(&FBrowseInfo), ILFree);
  bool Result = chosen != nullptr;
  if (Result) {
    // An entry without a file-system path counts as no choice.
    if (SHGetPathFromIDListA(chosen.get(), path.get())) FFolder = AnsiString(path.get(), strnlen(path.get(), MAX_PATH));
    else Result = false;
  }
  return Result;
}

VCL_PUBLISHED(TNVBrowseFolderDialog) {
  Property("Folder", &TNVBrowseFolderDialog::Folder, &TNVBrowseFolderDialog::SetFolder);
  Property("Title", &TNVBrowseFolderDialog::Title, &TNVBrowseFolderDialog::SetTitle);
}

[[maybe_unused]] static const bool BrowseFolderDialogRegistered = (RegisterClasses<TNVBrowseFolderDialog>(), true);
