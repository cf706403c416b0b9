// The shell's network computer box as a component: Execute shows it, ComputerName gives the name
// of the computer chosen.
#pragma once

#include "Classes.h"
#include "Shell.h"
#include "WinTypes.h"

using TILFreeProc = void (*)(LPITEMIDLIST);

// Shared by every computer picker of the process. "shell32.dll" is loaded by the first
// construction that succeeds in loading it, and the handle is kept for the process's life; each
// construction looks up ILFree (ordinal 155) in it again.
extern HMODULE ShellLibHandle;
extern TILFreeProc ILFreeProc;

class TNVBrowseComputerDialog : public TComponent {
  RTL_CLASS_INFO(TNVBrowseComputerDialog, TComponent)
public:
  explicit TNVBrowseComputerDialog(TComponent* AOwner);

  // True when a computer was chosen; ComputerName then holds its name. False when the user
  // cancelled or the network cannot be browsed (nothing is shown then); ComputerName stays.
  // The application's windows are disabled while the box is open.
  virtual bool Execute();

  const AnsiString& ComputerName() const { return FComputerName; }
  const AnsiString& Caption() const { return FCaption; }
  void SetCaption(const AnsiString& Value) { FCaption = Value; }

private:
  AnsiString FComputerName;
  AnsiString FCaption;
};
