// The tool's one window: the server computer and database folder, connecting, and storing a file.
#pragma once

#include "Buttons.h"
#include "Dialogs.h"
#include "Forms.h"
#include "NVBrowseComputerDialog.h"
#include "NVBrowseFolderDialog.h"
#include "NVObjectEdit.h"
#include "StdCtrls.h"
#include "XPMan.h"

class TMainForm : public TForm {
  RTL_CLASS_INFO(TMainForm, TForm)
public:
  explicit TMainForm(TComponent* owner) : TForm(owner) {}

  // The window's components, set by its resource.
  TGroupBox* grp2 = nullptr;
  TLabel* lbl8 = nullptr;
  TLabel* lbl9 = nullptr;
  TSpeedButton* btnPickIBDBFolder = nullptr;
  TSpeedButton* btnIBDBComputerName = nullptr;
  TNVObjectEdit* edIBDBHost = nullptr;
  TNVObjectEdit* edIBDBFolder = nullptr;
  TButton* btnConnect = nullptr;
  TButton* btnLoadFromFile = nullptr;
  TNVBrowseComputerDialog* dlgBrowsePC = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;
  TNVBrowseFolderDialog* dlgBrowseFolder = nullptr;
  TXPManifest* XPManifest1 = nullptr;

  // The trimmed host and the folder with its trailing delimiter, of the last connect attempt.
  const AnsiString& DatabaseHostName() const { return FDatabaseHostName; }
  const AnsiString& DatabaseFolder() const { return FDatabaseFolder; }

  void FormCreate(TObject* Sender);
  void btnIBDBComputerNameClick(TObject* Sender);
  void btnPickIBDBFolderClick(TObject* Sender);
  void btnConnectClick(TObject* Sender);
  void btnLoadFromFileClick(TObject* Sender);

private:
  // Back to the state before connecting when the components report the connection closed.
  void ForgetLostConnection();

  AnsiString FDatabaseHostName;
  AnsiString FDatabaseFolder;
  bool FConnected = false;
};

extern TMainForm* MainForm;

// The folder text with the delimiter that the database name needs after it: unchanged when empty
// or ending in '\' or '/'; '/' added to a folder written with '/' alone (a server on this kind of
// system); '\' added otherwise (the product's Windows servers).
AnsiString AddBackslash(const AnsiString& S);
