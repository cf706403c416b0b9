// The shell's folder box as a component: Execute shows it, opened at Folder when that is set, and
// Folder then gives the path of the folder chosen.
#pragma once

#include "Classes.h"
#include "Shell.h"
#include "WinTypes.h"

// The box's callback: once the box is built, shows the picker's Folder in the status line and
// selects it (when not empty). lpData is the picker. Returns 0.
int32_t BrowseCallback(HWND Wnd, UINT uMsg, LPARAM lParam, LPARAM lpData);

class TNVBrowseFolderDialog : public TComponent {
  RTL_CLASS_INFO(TNVBrowseFolderDialog, TComponent)
public:
  using TComponent::TComponent;

  // True when a folder with a file-system path was chosen; Folder then holds that path. False
  // when the user cancelled or chose an entry without such a path; Folder stays as it was.
  // A chosen path that code page 1251 cannot hold raises the box's EEncodingError, and Folder
  // stays as it was too. The application's windows stay enabled while the box is open.
  bool Execute();

  const AnsiString& Folder() const { return FFolder; }
  void SetFolder(const AnsiString& Value) { FFolder = Value; }
  const AnsiString& Title() const { return FTitle; }
  void SetTitle(const AnsiString& Value) { FTitle = Value; }
  const BROWSEINFOA& BrowseInfo() const { return FBrowseInfo; }

private:
  AnsiString FFolder;
  AnsiString FTitle;
  BROWSEINFOA FBrowseInfo{};
};
