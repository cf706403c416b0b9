// The message-dialog builder and the file-open dialog.
#pragma once

#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

#include <initializer_list>

VCL_ENUM(TMsgDlgType, mtWarning, mtError, mtInformation, mtConfirmation, mtCustom)
VCL_ENUM(TMsgDlgBtn, mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll,
         mbHelp)

// A set of dialog buttons: bit n stands for the button of value n.
class TMsgDlgButtons {
public:
  constexpr TMsgDlgButtons() = default;
  constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> items) {
    for (TMsgDlgBtn b : items) FBits = static_cast<uint16_t>(FBits | Bit(b));
  }
  static constexpr TMsgDlgButtons FromBits(uint16_t bits) {
    TMsgDlgButtons s;
    s.FBits = bits;
    return s;
  }
  constexpr uint16_t Bits() const { return FBits; }
  constexpr bool Contains(TMsgDlgBtn b) const { return (FBits & Bit(b)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr TMsgDlgButtons operator+(TMsgDlgButtons o) const { return FromBits(FBits | o.FBits); }
  constexpr TMsgDlgButtons operator-(TMsgDlgButtons o) const {
    return FromBits(static_cast<uint16_t>(FBits & ~o.FBits));
  }
  constexpr bool operator==(const TMsgDlgButtons&) const = default;

private:
  static constexpr uint16_t Bit(TMsgDlgBtn b) { return static_cast<uint16_t>(1u << static_cast<unsigned>(b)); }
  uint16_t FBits = 0;
};
static_assert(sizeof(TMsgDlgButtons) == 2);

constexpr TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
constexpr TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
constexpr TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

// The form that the builder makes.
class TMessageForm : public TForm {
  RTL_CLASS_INFO(TMessageForm, TForm)
public:
  explicit TMessageForm(TComponent* owner) : TForm(owner) {}
  // The Help button: asks the application's help for the form's HelpContext; the form stays open.
  void HelpButtonClick(TObject* sender);
};

// Builds the standard message dialog: a form owned by the application, bsDialog, centred on the
// screen, titled "Warning", "Error", "Information" or "Confirm" by the kind (the application's title
// for mtCustom); the kind's stock icon in a TImage named "Image" (none for mtCustom); the text in a
// word-wrapped TLabel named "Message"; and one TButton per member of the set, in bit order from left
// to right, named "Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "NoToAll",
// "YesToAll", "Help". Default: OK, else Yes, else Retry; Cancel (Escape): Cancel, else No, else OK.
// The caller shows it (ShowModal) and frees it.
TForm* CreateMessageDialog(const AnsiString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons);

// The builder's caption of each button, by button.
AnsiString MsgDlgButtonCaption(TMsgDlgBtn button);
TModalResult MsgDlgButtonResult(TMsgDlgBtn button);

// ---------------------------------------------------------------------------------------------

VCL_ENUM(TOpenOption, ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate,
         ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt, ofShareAware,
         ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames, ofOldStyleDialog,
         ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing, ofDontAddToRecent, ofForceShowHidden)
VCL_SET(TOpenOptions, TOpenOption)

// The system's file-open box. FileName keeps the name chosen last and preselects it next time.
class TOpenDialog : public TComponent {
  RTL_CLASS_INFO(TOpenDialog, TComponent)
public:
  explicit TOpenDialog(TComponent* owner) : TComponent(owner) {}

  // Shows the box modally, the application's windows disabled meanwhile; true when the user chose
  // a name, which FileName then holds; false leaves FileName as it was.
  virtual bool Execute();

  const AnsiString& FileName() const { return FFileName; }
  void SetFileName(const AnsiString& v) { FFileName = v; }
  const AnsiString& Filter() const { return FFilter; }
  void SetFilter(const AnsiString& v) { FFilter = v; }
  int32_t FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(int32_t v) { FFilterIndex = v; }
  const AnsiString& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const AnsiString& v) { FInitialDir = v; }
  const AnsiString& Title() const { return FTitle; }
  void SetTitle(const AnsiString& v) { FTitle = v; }
  const AnsiString& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const AnsiString& v) { FDefaultExt = v; }
  TOpenOptions Options() const { return FOptions; }
  void SetOptions(TOpenOptions v) { FOptions = v; }

private:
  AnsiString FFileName;
  AnsiString FFilter;
  int32_t FFilterIndex = 1;
  AnsiString FInitialDir;
  AnsiString FTitle;
  AnsiString FDefaultExt;
  TOpenOptions FOptions{ofHideReadOnly, ofEnableSizing};
};
