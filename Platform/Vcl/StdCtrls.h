// The standard controls: edits, buttons, labels and group boxes.
#pragma once

#include "Controls.h"

VCL_ENUM(TEditCharCase, ecNormal, ecUpperCase, ecLowerCase)
VCL_ENUM(TAlignment, taLeftJustify, taRightJustify, taCenter)
VCL_ENUM(TTextLayout, tlTop, tlCenter, tlBottom)

// Whether `ch` is the access key that an ampersand marks in `caption` (letter case ignored).
bool IsAccel(char ch, const AnsiString& caption);
// The caption as shown: each single ampersand dropped, "&&" shown as one.
AnsiString StripAccelChars(const AnsiString& caption);

// A single-line edit. Every setting is stored and read; those that act here: Text, selection,
// CharCase, MaxLength, ReadOnly, AutoSelect (selects the text when the keyboard enters it).
class TCustomEdit : public TWinControl {
  RTL_CLASS_INFO(TCustomEdit, TWinControl)
  VCL_MESSAGE_MAP()
public:
  explicit TCustomEdit(TComponent* owner);

  // Selection: SelStart counts bytes from the start, SelLength the selected bytes after it.
  int32_t SelStart() const { return FSelStart; }
  void SetSelStart(int32_t v);
  int32_t SelLength() const { return FSelLength; }
  void SetSelLength(int32_t v);
  AnsiString SelText() const;
  void SetSelText(const AnsiString& v);
  void SelectAll();
  void ClearSelection() { SetSelText(AnsiString()); }
  void Clear() { SetText(AnsiString()); }
  bool Modified() const { return FModified; }
  void SetModified(bool v) { FModified = v; }

  bool AutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool v) { FAutoSelect = v; }
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool v) { FAutoSize = v; }
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle v);
  TEditCharCase CharCase() const { return FCharCase; }
  void SetCharCase(TEditCharCase v);
  bool HideSelection() const { return FHideSelection; }
  void SetHideSelection(bool v) { FHideSelection = v; }
  TImeMode ImeMode() const { return FImeMode; }
  void SetImeMode(TImeMode v) { FImeMode = v; }
  const TImeName& ImeName() const { return FImeName; }
  void SetImeName(const TImeName& v) { FImeName = v; }
  // 0: no limit. A shorter limit keeps the text; typing stops at it.
  int32_t MaxLength() const { return FMaxLength; }
  void SetMaxLength(int32_t v) { FMaxLength = v < 0 ? 0 : v; }
  bool OEMConvert() const { return FOEMConvert; }
  void SetOEMConvert(bool v) { FOEMConvert = v; }
  // Character 0: the text is shown as it is.
  char PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(char v);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v);

  // Fires OnChange; runs after every change of the text, by code or by typing.
  virtual void Change();
  TNotifyEvent OnChange;

  // The text as the user changed it in the view (paste, input method).
  void UserEdited(const AnsiString& text);

protected:
  void SetTextValue(const AnsiString& v) override;
  LRESULT DialogCode() const override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
  bool ClickFocuses() const override { return true; }
  void DefaultHandler(TMessage& m) override;
  void CMEnter(TMessage& m);

private:
  void ReplaceSelection(const AnsiString& s, bool byUser);
  AnsiString ApplyCharCase(const AnsiString& s) const;
  int32_t FSelStart = 0;
  int32_t FSelLength = 0;
  bool FModified = false;
  bool FAutoSelect = true;
  bool FAutoSize = true;
  TBorderStyle FBorderStyle = bsSingle;
  TEditCharCase FCharCase = ecNormal;
  bool FHideSelection = true;
  TImeMode FImeMode = imDontCare;
  TImeName FImeName;
  int32_t FMaxLength = 0;
  bool FOEMConvert = false;
  char FPasswordChar = 0;
  bool FReadOnly = false;
};

class TEdit : public TCustomEdit {
  RTL_CLASS_INFO(TEdit, TCustomEdit)
public:
  explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}
};

// A push button. A click sets the form's ModalResult to the button's before OnClick runs.
// Enter presses the focused button, or the Default one while no button has the focus; Escape
// presses the Cancel one; an access key in the caption presses it; Space presses the focused
// button when it goes up again.
class TButton : public TWinControl {
  RTL_CLASS_INFO(TButton, TWinControl)
  VCL_MESSAGE_MAP()
public:
  explicit TButton(TComponent* owner);

  void Click() override;
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult v) { FModalResult = v; }
  bool Default() const { return FDefault; }
  void SetDefault(bool v);
  bool Cancel() const { return FCancel; }
  void SetCancel(bool v) { FCancel = v; }
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool v) { FWordWrap = v; }
  // Whether Enter presses this button now: it has the focus, or it is the default button while
  // the focus is on no button.
  bool IsActive() const;
  // Held down by Space: drawn pushed; the click comes when Space goes up.
  bool Pushed() const { return FPushed; }

  void DefaultHandler(TMessage& m) override;

protected:
  LRESULT DialogCode() const override { return DLGC_BUTTON; }
  bool ClickFocuses() const override { return true; }
  void DoExit() override;
  void CMDialogKey(TMessage& m);
  void CMDialogChar(TMessage& m);

private:
  void SetPushed(bool v);
  bool FPushed = false;
  TModalResult FModalResult = 0;
  bool FDefault = false;
  bool FCancel = false;
  bool FWordWrap = false;
};

// A text on its parent; it never takes the focus.
class TLabel : public TGraphicControl {
  RTL_CLASS_INFO(TLabel, TGraphicControl)
public:
  explicit TLabel(TComponent* owner);

  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool v);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool v);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool v) { FTransparent = v; }
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v);
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout v) { FLayout = v; }
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool v) { FShowAccelChar = v; }

protected:
  void SetTextValue(const AnsiString& v) override;

private:
  // An auto-sized label measures its text with the model's fixed character metrics.
  void AdjustBounds();
  bool FAutoSize = true;
  bool FWordWrap = false;
  bool FTransparent = false;
  TAlignment FAlignment = taLeftJustify;
  TTextLayout FLayout = tlTop;
  bool FShowAccelChar = true;
};

// A frame with a caption around other controls; not a tab stop.
class TGroupBox : public TWinControl {
  RTL_CLASS_INFO(TGroupBox, TWinControl)
public:
  explicit TGroupBox(TComponent* owner);
};

// The model's text metrics, for layout without a window system: every character of the default
// font is this wide and a line this high.
constexpr int32_t ModelCharWidth = 6;
constexpr int32_t ModelLineHeight = 13;
