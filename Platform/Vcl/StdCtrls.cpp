/*
 * Implements the standard edit, button, label and group box controls on top of the shared control
 * base classes. Text reaches an edit by assignment from code, by replacing the selection, by key
 * messages or as a whole edited text. Each of these routes stores it through the base class, puts
 * the selection back within the new text, and then reports the change. Buttons turn Space, dialog
 * keys and accelerators into one Click path, while labels recompute their size from the caption.
 * The published lists and the registration at the end let the object text loader create these
 * controls by class name and set them by property name.
 */
#include "StdCtrls.h"

#include "Forms.h"
#include "Menus.h"
#include "WidgetSet.h"

#include <algorithm>

// Only the first single & decides the accelerator; a doubled && is a literal ampersand and is
// skipped as a pair. For "Save && &Exit" the letter is E, and for "&Open &File" it is O, so F does
// not match. A & at the very end has no letter after it and is never examined. Letter case is
// ignored.
bool IsAccel(char ch, const AnsiString& caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    return AnsiUpperCase(AnsiString(1, caption[i + 1])) == AnsiUpperCase(AnsiString(1, ch));
  }
  return false;
}

// Gives the caption as it is displayed: "&Save && Exit" becomes "Save & Exit". It treats pairs in
// the same way as IsAccel, so the two must change together.
AnsiString StripAccelChars(const AnsiString& caption) {
  AnsiString r;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      // The extra ++i consumes the second & of a pair; without it that one would be taken for a
      // marker of its own. A single & is dropped, also at the end of the caption.
      if (i + 1 < caption.size() && caption[i + 1] == '&') r.push_back('&'), ++i;
      continue;
    }
    r.push_back(caption[i]);
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// TCustomEdit

VCL_BEGIN_MESSAGE_MAP(TCustomEdit)
VCL_MESSAGE(CM_ENTER, CMEnter)
VCL_END_MESSAGE_MAP(TCustomEdit)

VCL_PUBLISHED(TCustomEdit) {}

// ParentColor is switched off last, so the edit keeps the window colour instead of taking its
// parent's.
TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 121, 21);
  SetTabStop(true);
  SetColor(clWindow);
  SetParentColor(false);
}

// Selects the whole text when the focus arrives by keyboard or from code. A mouse click is left
// out because it places the caret itself, and selecting everything would undo that. The message is
// then passed on so that inherited handling of CM_ENTER still runs.
void TCustomEdit::CMEnter(TMessage& m) {
  if (FAutoSelect && !ClickFocusing()) SelectAll();
  InheritedMessage(TCustomEdit::StaticClassInfo(), m);
}

AnsiString TCustomEdit::ApplyCharCase(const AnsiString& s) const {
  switch (FCharCase) {
    case ecUpperCase: return AnsiUpperCase(s);
    case ecLowerCase: return AnsiLowerCase(s);
    default: return s;
  }
}

// Assignment from code: the text counts as unmodified and the caret returns to the start. The
// selection is cleared before the text is stored, because an old position could lie beyond the end
// of a shorter text. Neither ReadOnly nor MaxLength is checked here, and Change is called without
// comparing the old and new text.
void TCustomEdit::SetTextValue(const AnsiString& v) {
  AnsiString text = ApplyCharCase(v);
  FSelStart = 0;
  FSelLength = 0;
  FModified = false;
  TWinControl::SetTextValue(text);
  Changed(TViewProperty::Selection);
  Change();
}

// Called as the last step of SetTextValue, ReplaceSelection and UserEdited, so a handler sees the
// new text together with a selection that fits it.
void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

// Moves the caret and drops the selection, so code that wants a range must set SelStart first and
// SelLength second. Values outside the text are clamped: with five characters, -1 gives 0 and 9
// gives 5. The arrow keys rely on this at both ends.
void TCustomEdit::SetSelStart(int32_t v) {
  int32_t len = Text().Length();
  FSelStart = std::clamp(v, 0, len);
  FSelLength = 0;
  Changed(TViewProperty::Selection);
}

// The range may not run past the end: with five characters and SelStart 3, a length of 10 becomes
// 2, and a negative one becomes 0. std::clamp needs its upper bound to be no less than 0, which
// holds as long as FSelStart stays within the text.
void TCustomEdit::SetSelLength(int32_t v) {
  int32_t len = Text().Length();
  FSelLength = std::clamp(v, 0, len - FSelStart);
  Changed(TViewProperty::Selection);
}

// substr throws std::out_of_range for a start beyond the end, so each change of the text must also
// bring FSelStart back into range.
AnsiString TCustomEdit::SelText() const {
  return Text().substr(static_cast<std::size_t>(FSelStart), static_cast<std::size_t>(FSelLength));
}

// A replacement from code does not mark the text as modified, and neither ReadOnly nor MaxLength
// holds it back.
void TCustomEdit::SetSelText(const AnsiString& v) { ReplaceSelection(v, false); }

void TCustomEdit::SelectAll() {
  FSelStart = 0;
  FSelLength = Text().Length();
  Changed(TViewProperty::Selection);
}

// Common path for typing, deleting and SetSelText; an empty string deletes the selection, and with
// nothing selected the string is inserted at the caret. With "abcdef", start 2, length 3 and "X",
// the result is "abXf" with the caret at 3. Limits are the caller's task: DefaultHandler checks
// ReadOnly and MaxLength before it comes here.
void TCustomEdit::ReplaceSelection(const AnsiString& s, bool byUser) {
  AnsiString text = Text();
  AnsiString insert = ApplyCharCase(s);
  text.replace(static_cast<std::size_t>(FSelStart), static_cast<std::size_t>(FSelLength), insert);
  int32_t caret = FSelStart + insert.Length();
  // The base setter is called directly, since this class's own SetTextValue would move the caret
  // to 0 and clear FModified.
  TWinControl::SetTextValue(text);
  FSelStart = caret;
  FSelLength = 0;
  if (byUser) FModified = true;
  Changed(TViewProperty::Selection);
  Change();
}

// Takes the complete text after a user's edit instead of a single keystroke. Text equal to the
// current one is ignored, so no change is reported for it. As the place of the edit is not known,
// the caret goes to the end.
void TCustomEdit::UserEdited(const AnsiString& text) {
  if (FReadOnly || text == Text()) return;
  AnsiString t = ApplyCharCase(text);
  // A MaxLength of 0 means no limit. Otherwise the excess is cut from the end: with a limit of 3,
  // "abcd" becomes "abc".
  if (FMaxLength > 0 && t.Length() > FMaxLength) t.resize(static_cast<std::size_t>(FMaxLength));
  TWinControl::SetTextValue(t);
  FSelStart = t.Length();
  FSelLength = 0;
  FModified = true;
  Changed(TViewProperty::Selection);
  Change();
}

// The edit window's own handling of typing and caret keys.
void TCustomEdit::DefaultHandler(TMessage& m) {
  if (m.Msg == WM_CHAR) {
    // A read-only edit swallows the character; it does not reach the base handler either.
    if (FReadOnly) return;
    // The conversion to unsigned matters for cp1251 letters above 127: as negative values they
    // would fall under the control character test below and be lost.
    unsigned char ch = static_cast<unsigned char>(m.WParam);
    if (ch == 8) {
      // Backspace without a selection first selects the character before the caret and then
      // deletes it like any other selection. With "abcd" and the caret at 3 this selects "c" and
      // leaves "abd" with the caret at 2. At position 0 nothing is selected, so nothing happens.
      if (FSelLength == 0 && FSelStart > 0) {
        --FSelStart;
        FSelLength = 1;
      }
      if (FSelLength > 0) ReplaceSelection(AnsiString(), true);
      return;
    }
    // Other control characters, such as Tab, Enter and Escape, never enter the text.
    if (ch < 32) return;
    // The selected characters are about to be replaced, so they do not count towards the limit.
    // With MaxLength 5 and a full text, a key is ignored when nothing is selected but accepted
    // when two characters are, since 5 - 2 is below 5.
    if (FMaxLength > 0 && Text().Length() - FSelLength >= FMaxLength) return;
    ReplaceSelection(AnsiString(1, static_cast<char>(ch)), true);
    return;
  }
  if (m.Msg == WM_KEYDOWN) {
    int32_t len = Text().Length();
    switch (m.WParam) {
      case VK_DELETE:
        if (FReadOnly) return;
        // Delete without a selection takes the character after the caret: "abc" with the caret at
        // 1 becomes "ac", and the caret stays at 1. At the end of the text there is nothing to
        // take.
        if (FSelLength == 0 && FSelStart < len) FSelLength = 1;
        if (FSelLength > 0) ReplaceSelection(AnsiString(), true);
        return;
      // With a selection, Left and Right only collapse it to its left or right edge; without one
      // they move by one character. SetSelStart clamps the step at either end of the text.
      case VK_LEFT: SetSelStart(FSelLength > 0 ? FSelStart : FSelStart - 1); return;
      case VK_RIGHT: SetSelStart(FSelLength > 0 ? FSelStart + FSelLength : FSelStart + 1); return;
      case VK_HOME: SetSelStart(0); return;
      case VK_END: SetSelStart(len); return;
      // Keys not handled above go on to the base handler after the switch.
      default: break;
    }
  }
  TWinControl::DefaultHandler(m);
}

void TCustomEdit::SetBorderStyle(TBorderStyle v) {
  // TBorderStyle has values that an edit does not support. They are refused before the field
  // changes, so a failed assignment leaves the old style in place.
  if (v != bsNone && v != bsSingle) throw ERangeError("Range check error");
  FBorderStyle = v;
  Changed(TViewProperty::Style);
}

// Converts the existing text at once, but assigns it only when the conversion alters something,
// which avoids a needless change notice. Returning to ecNormal leaves the text as it is, because
// the original case is not kept.
void TCustomEdit::SetCharCase(TEditCharCase v) {
  if (FCharCase == v) return;
  FCharCase = v;
  if (v != ecNormal) {
    AnsiString t = ApplyCharCase(Text());
    if (t != Text()) SetText(t);
  }
}

void TCustomEdit::SetPasswordChar(char v) {
  FPasswordChar = v;
  Changed(TViewProperty::Style);
}

void TCustomEdit::SetReadOnly(bool v) {
  FReadOnly = v;
  Changed(TViewProperty::Style);
}

// These strings are the names that object text uses, as in "MaxLength = 10", so renaming one
// breaks forms that store it. The loader sets properties through the writers given here, which
// means that their clamping, exceptions and notifications apply while a form loads as well.
VCL_PUBLISHED(TEdit) {
  Property("Anchors", &TEdit::Anchors, &TEdit::SetAnchors);
  Property("AutoSelect", &TEdit::AutoSelect, &TEdit::SetAutoSelect);
  Property("AutoSize", &TEdit::AutoSize, &TEdit::SetAutoSize);
  Property("BiDiMode", &TEdit::BiDiMode, &TEdit::SetBiDiMode);
  Property("BorderStyle", &TEdit::BorderStyle, &TEdit::SetBorderStyle, TypeInfo_TBorderStyle());
  Property("CharCase", &TEdit::CharCase, &TEdit::SetCharCase);
  Property("Color", &TEdit::Color, &TEdit::SetColor, TypeInfo_TColor());
  Property("Constraints", &TEdit::Constraints, &TEdit::SetConstraints);
  Property("Ctl3D", &TEdit::Ctl3D, &TEdit::SetCtl3D);
  Property("DragCursor", &TEdit::DragCursor, &TEdit::SetDragCursor, TypeInfo_TCursor());
  Property("DragKind", &TEdit::DragKind, &TEdit::SetDragKind);
  Property("DragMode", &TEdit::DragMode, &TEdit::SetDragMode);
  Property("Enabled", &TEdit::Enabled, &TEdit::SetEnabled);
  Property("Font", &TEdit::Font, &TEdit::SetFont);
  Property("HideSelection", &TEdit::HideSelection, &TEdit::SetHideSelection);
  Property("ImeMode", &TEdit::ImeMode, &TEdit::SetImeMode);
  Property("ImeName", &TEdit::ImeName, &TEdit::SetImeName, TypeInfo_TImeName());
  Property("MaxLength", &TEdit::MaxLength, &TEdit::SetMaxLength);
  Property("OEMConvert", &TEdit::OEMConvert, &TEdit::SetOEMConvert);
  Property("ParentBiDiMode", &TEdit::ParentBiDiMode, &TEdit::SetParentBiDiMode);
  Property("ParentColor", &TEdit::ParentColor, &TEdit::SetParentColor);
  Property("ParentCtl3D", &TEdit::ParentCtl3D, &TEdit::SetParentCtl3D);
  Property("ParentFont", &TEdit::ParentFont, &TEdit::SetParentFont);
  Property("ParentShowHint", &TEdit::ParentShowHint, &TEdit::SetParentShowHint);
  Property("PasswordChar", &TEdit::PasswordChar, &TEdit::SetPasswordChar);
  Property("PopupMenu", &TEdit::PopupMenu, &TEdit::SetPopupMenu);
  Property("ReadOnly", &TEdit::ReadOnly, &TEdit::SetReadOnly);
  Property("ShowHint", &TEdit::ShowHint, &TEdit::SetShowHint);
  Property("TabOrder", &TEdit::TabOrder, &TEdit::SetTabOrder);
  Property("TabStop", &TEdit::TabStop, &TEdit::SetTabStop);
  Property("Text", &TEdit::Text, &TEdit::SetText, TypeInfo_TCaption());
  Property("Visible", &TEdit::Visible, &TEdit::SetVisible);
  // Events are plain data members, so the same member pointer serves as reader and writer. In
  // object text their value is the name of a published method of the root.
  Property("OnChange", &TEdit::OnChange, &TEdit::OnChange);
  Property("OnClick", &TEdit::OnClick, &TEdit::OnClick);
  Property("OnContextPopup", &TEdit::OnContextPopup, &TEdit::OnContextPopup);
  Property("OnDblClick", &TEdit::OnDblClick, &TEdit::OnDblClick);
  Property("OnDragDrop", &TEdit::OnDragDrop, &TEdit::OnDragDrop);
  Property("OnDragOver", &TEdit::OnDragOver, &TEdit::OnDragOver);
  Property("OnEndDock", &TEdit::OnEndDock, &TEdit::OnEndDock);
  Property("OnEndDrag", &TEdit::OnEndDrag, &TEdit::OnEndDrag);
  Property("OnEnter", &TEdit::OnEnter, &TEdit::OnEnter);
  Property("OnExit", &TEdit::OnExit, &TEdit::OnExit);
  Property("OnKeyDown", &TEdit::OnKeyDown, &TEdit::OnKeyDown);
  Property("OnKeyPress", &TEdit::OnKeyPress, &TEdit::OnKeyPress);
  Property("OnKeyUp", &TEdit::OnKeyUp, &TEdit::OnKeyUp);
  Property("OnMouseDown", &TEdit::OnMouseDown, &TEdit::OnMouseDown);
  Property("OnMouseMove", &TEdit::OnMouseMove, &TEdit::OnMouseMove);
  Property("OnMouseUp", &TEdit::OnMouseUp, &TEdit::OnMouseUp);
  Property("OnStartDock", &TEdit::OnStartDock, &TEdit::OnStartDock);
  Property("OnStartDrag", &TEdit::OnStartDrag, &TEdit::OnStartDrag);
}

// ---------------------------------------------------------------------------------------------
// TButton

VCL_BEGIN_MESSAGE_MAP(TButton)
VCL_MESSAGE(CM_DIALOGKEY, CMDialogKey)
VCL_MESSAGE(CM_DIALOGCHAR, CMDialogChar)
VCL_END_MESSAGE_MAP(TButton)

VCL_PUBLISHED(TButton) {
  Property("Anchors", &TButton::Anchors, &TButton::SetAnchors);
  Property("BiDiMode", &TButton::BiDiMode, &TButton::SetBiDiMode);
  Property("Cancel", &TButton::Cancel, &TButton::SetCancel);
  Property("Caption", &TButton::Caption, &TButton::SetCaption, TypeInfo_TCaption());
  Property("Constraints", &TButton::Constraints, &TButton::SetConstraints);
  Property("Default", &TButton::Default, &TButton::SetDefault);
  Property("DragCursor", &TButton::DragCursor, &TButton::SetDragCursor, TypeInfo_TCursor());
  Property("DragKind", &TButton::DragKind, &TButton::SetDragKind);
  Property("DragMode", &TButton::DragMode, &TButton::SetDragMode);
  Property("Enabled", &TButton::Enabled, &TButton::SetEnabled);
  Property("Font", &TButton::Font, &TButton::SetFont);
  Property("ModalResult", &TButton::ModalResult, &TButton::SetModalResult);
  Property("ParentBiDiMode", &TButton::ParentBiDiMode, &TButton::SetParentBiDiMode);
  Property("ParentFont", &TButton::ParentFont, &TButton::SetParentFont);
  Property("ParentShowHint", &TButton::ParentShowHint, &TButton::SetParentShowHint);
  Property("PopupMenu", &TButton::PopupMenu, &TButton::SetPopupMenu);
  Property("ShowHint", &TButton::ShowHint, &TButton::SetShowHint);
  Property("TabOrder", &TButton::TabOrder, &TButton::SetTabOrder);
  Property("TabStop", &TButton::TabStop, &TButton::SetTabStop);
  Property("Visible", &TButton::Visible, &TButton::SetVisible);
  Property("WordWrap", &TButton::WordWrap, &TButton::SetWordWrap);
  Property("OnClick", &TButton::OnClick, &TButton::OnClick);
  Property("OnContextPopup", &TButton::OnContextPopup, &TButton::OnContextPopup);
  Property("OnDragDrop", &TButton::OnDragDrop, &TButton::OnDragDrop);
  Property("OnDragOver", &TButton::OnDragOver, &TButton::OnDragOver);
  Property("OnEndDock", &TButton::OnEndDock, &TButton::OnEndDock);
  Property("OnEndDrag", &TButton::OnEndDrag, &TButton::OnEndDrag);
  Property("OnEnter", &TButton::OnEnter, &TButton::OnEnter);
  Property("OnExit", &TButton::OnExit, &TButton::OnExit);
  Property("OnKeyDown", &TButton::OnKeyDown, &TButton::OnKeyDown);
  Property("OnKeyPress", &TButton::OnKeyPress, &TButton::OnKeyPress);
  Property("OnKeyUp", &TButton::OnKeyUp, &TButton::OnKeyUp);
  Property("OnMouseDown", &TButton::OnMouseDown, &TButton::OnMouseDown);
  Property("OnMouseMove", &TButton::OnMouseMove, &TButton::OnMouseMove);
  Property("OnMouseUp", &TButton::OnMouseUp, &TButton::OnMouseUp);
  Property("OnStartDock", &TButton::OnStartDock, &TButton::OnStartDock);
  Property("OnStartDrag", &TButton::OnStartDrag, &TButton::OnStartDrag);
}

TButton::TButton(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
  SetColor(clBtnFace);
}

// The form's modal result is set before the inherited Click, so code run by that click can still
// replace it. The assignment happens on every click, also when FModalResult has its default value.
// A button without a parent form skips this step.
void TButton::Click() {
  if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
  TWinControl::Click();
}

void TButton::SetDefault(bool v) {
  if (FDefault == v) return;
  FDefault = v;
  Changed(TViewProperty::Style);
}

// Tells whether Enter belongs to this button. A focused button takes precedence over the default
// one: with the focus on another button, a button marked Default answers false. When the focus is
// on some other control, such as an edit, or nowhere, the Default mark decides.
bool TButton::IsActive() const {
  TCustomForm* form = GetParentForm(this);
  if (!form) return false;
  TWinControl* focused = form->ActiveControl();
  if (focused && focused->Is<TButton>()) return focused == this;
  return FDefault;
}

// The button window's own handling of Space: down pushes it, up clicks it when it is still pushed
// (the focus may have gone meanwhile, and a key up alone does nothing).
void TButton::DefaultHandler(TMessage& m) {
  if (m.Msg == WM_KEYDOWN && m.WParam == VK_SPACE) {
    SetPushed(true);
    return;
  }
  if (m.Msg == WM_KEYUP && m.WParam == VK_SPACE) {
    if (!FPushed) return;
    // The button is released before Click runs, so a handler that takes long or moves the focus
    // does not find it still pushed.
    SetPushed(false);
    Click();
    return;
  }
  TWinControl::DefaultHandler(m);
}

// Losing the focus cancels a started push; a Space key up that arrives later then finds FPushed
// false and does not click.
void TButton::DoExit() {
  SetPushed(false);
  TWinControl::DoExit();
}

// The early return also keeps the repeated key down messages of a held Space from announcing a
// style change each time.
void TButton::SetPushed(bool v) {
  if (FPushed == v) return;
  FPushed = v;
  Changed(TViewProperty::Style);
}

// Enter clicks the active button and Escape the one marked Cancel, but only with no shift state
// set in LParam, so combinations such as Ctrl+Enter pass by. Result is set to 1 only when the key
// was used; otherwise it stays untouched, which leaves the key free for others.
void TButton::CMDialogKey(TMessage& m) {
  bool plain = TShiftState::FromBits(static_cast<uint64_t>(m.LParam)).Empty();
  if (plain && ((m.WParam == VK_RETURN && IsActive()) || (m.WParam == VK_ESCAPE && FCancel)) && CanFocus()) {
    Click();
    m.Result = 1;
  }
}

// The accelerator comes from the caption: a button with "&Connect" answers to C in either case. A
// button that cannot take the focus ignores it and leaves Result alone.
void TButton::CMDialogChar(TMessage& m) {
  if (IsAccel(static_cast<char>(m.WParam), Caption()) && CanFocus()) {
    Click();
    m.Result = 1;
  }
}

// ---------------------------------------------------------------------------------------------
// TLabel

VCL_PUBLISHED(TLabel) {
  // The list has no tab, focus or key entries, because a TGraphicControl has no window of its own
  // and cannot receive the focus.
  Property("Alignment", &TLabel::Alignment, &TLabel::SetAlignment);
  Property("Anchors", &TLabel::Anchors, &TLabel::SetAnchors);
  Property("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize);
  Property("BiDiMode", &TLabel::BiDiMode, &TLabel::SetBiDiMode);
  Property("Caption", &TLabel::Caption, &TLabel::SetCaption, TypeInfo_TCaption());
  Property("Color", &TLabel::Color, &TLabel::SetColor, TypeInfo_TColor());
  Property("Constraints", &TLabel::Constraints, &TLabel::SetConstraints);
  Property("DragCursor", &TLabel::DragCursor, &TLabel::SetDragCursor, TypeInfo_TCursor());
  Property("DragKind", &TLabel::DragKind, &TLabel::SetDragKind);
  Property("DragMode", &TLabel::DragMode, &TLabel::SetDragMode);
  Property("Enabled", &TLabel::Enabled, &TLabel::SetEnabled);
  Property("Font", &TLabel::Font, &TLabel::SetFont);
  Property("Layout", &TLabel::Layout, &TLabel::SetLayout);
  Property("ParentBiDiMode", &TLabel::ParentBiDiMode, &TLabel::SetParentBiDiMode);
  Property("ParentColor", &TLabel::ParentColor, &TLabel::SetParentColor);
  Property("ParentFont", &TLabel::ParentFont, &TLabel::SetParentFont);
  Property("ParentShowHint", &TLabel::ParentShowHint, &TLabel::SetParentShowHint);
  Property("PopupMenu", &TLabel::PopupMenu, &TLabel::SetPopupMenu);
  Property("ShowAccelChar", &TLabel::ShowAccelChar, &TLabel::SetShowAccelChar);
  Property("ShowHint", &TLabel::ShowHint, &TLabel::SetShowHint);
  Property("Transparent", &TLabel::Transparent, &TLabel::SetTransparent);
  Property("Visible", &TLabel::Visible, &TLabel::SetVisible);
  Property("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap);
  Property("OnClick", &TLabel::OnClick, &TLabel::OnClick);
  Property("OnContextPopup", &TLabel::OnContextPopup, &TLabel::OnContextPopup);
  Property("OnDblClick", &TLabel::OnDblClick, &TLabel::OnDblClick);
  Property("OnDragDrop", &TLabel::OnDragDrop, &TLabel::OnDragDrop);
  Property("OnDragOver", &TLabel::OnDragOver, &TLabel::OnDragOver);
  Property("OnEndDock", &TLabel::OnEndDock, &TLabel::OnEndDock);
  Property("OnEndDrag", &TLabel::OnEndDrag, &TLabel::OnEndDrag);
  Property("OnMouseDown", &TLabel::OnMouseDown, &TLabel::OnMouseDown);
  Property("OnMouseMove", &TLabel::OnMouseMove, &TLabel::OnMouseMove);
  Property("OnMouseUp", &TLabel::OnMouseUp, &TLabel::OnMouseUp);
  Property("OnStartDock", &TLabel::OnStartDock, &TLabel::OnStartDock);
  Property("OnStartDrag", &TLabel::OnStartDrag, &TLabel::OnStartDrag);
}

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
  SetBounds(0, 0, 65, 17);
  SetColor(clBtnFace);
  SetParentColor(true);
}

// The base class must store the text first, since AdjustBounds measures the current Caption.
void TLabel::SetTextValue(const AnsiString& v) {
  TGraphicControl::SetTextValue(v);
  AdjustBounds();
}

// Switching AutoSize off leaves the last computed size; switching it on fits the label at once.
void TLabel::SetAutoSize(bool v) {
  if (FAutoSize == v) return;
  FAutoSize = v;
  AdjustBounds();
}

void TLabel::SetWordWrap(bool v) {
  if (FWordWrap == v) return;
  FWordWrap = v;
  Changed(TViewProperty::Style);
  AdjustBounds();
}

// Alignment only moves the text within the bounds, so no new measurement is needed, unlike in
// SetWordWrap.
void TLabel::SetAlignment(TAlignment v) {
  FAlignment = v;
  Changed(TViewProperty::Style);
}

// Computes the size from character and line counts with fixed model metrics, not from the real
// font. While the component is loading it does nothing, so bounds read from the object text are
// not overwritten halfway through.
void TLabel::AdjustBounds() {
  if (!FAutoSize || Loading()) return;
  // Accelerator marks are not displayed and so must not add to the width; with ShowAccelChar off
  // every & is shown and counted.
  AnsiString text = FShowAccelChar ? StripAccelChars(Caption()) : Caption();
  // Lines break at CR LF; a word-wrapped label keeps its width and breaks at blanks.
  int32_t maxChars = 0;
  int32_t lines = 0;
  // Whole characters that fit in the current width: a width of ten and a half characters gives 10.
  // The minimum of 1 keeps the wrap working for a label narrower than one character. The value 0
  // is never used without word wrap.
  int32_t perLine = FWordWrap ? std::max<int32_t>(1, Width() / ModelCharWidth) : 0;
  std::size_t start = 0;
  // Handles one line of the caption per pass. An empty caption still makes one pass and so gets
  // the height of one line, and a caption ending in a line feed counts an empty last line.
  while (true) {
    std::size_t end = text.find('\n', start);
    AnsiString line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The search is for LF alone, so the CR of a CR LF pair is still at the end of the line and
    // would count as a character.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    int32_t n = line.Length();
    if (FWordWrap && n > perLine) {
      // Greedy wrap at blanks.
      int32_t col = 0;
      int32_t rows = 1;
      std::size_t i = 0;
      while (i < line.size()) {
        std::size_t j = line.find(' ', i);
        int32_t w = static_cast<int32_t>((j == std::string::npos ? line.size() : j) - i);
        // The 1 stands for the blank before the word. With perLine 10, "hello big world" goes to
        // 5, then 5 + 1 + 3 = 9, and then 9 + 1 + 5 = 15 is too long, so "world" starts row 2 with
        // col 5. The test for col > 0 keeps a long first word from leaving an empty row above it.
        if (col > 0 && col + 1 + w > perLine) {
          ++rows;
          col = w;
        } else {
          col += (col > 0 ? 1 : 0) + w;
        }
        // A single word longer than the row is not broken; it takes one row, and its length is
        // capped at perLine here.
        maxChars = std::max(maxChars, std::min(col, perLine));
        if (j == std::string::npos) break;
        i = j + 1;
      }
      lines += rows;
    } else {
      maxChars = std::max(maxChars, n);
      ++lines;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // A wrapped label keeps its width because the wrap was computed from it; only the height follows
  // the text. Otherwise the longest line sets the width.
  int32_t w = FWordWrap ? Width() : maxChars * ModelCharWidth;
  SetBounds(Left(), Top(), w, lines * ModelLineHeight);
}

// ---------------------------------------------------------------------------------------------
// TGroupBox

VCL_PUBLISHED(TGroupBox) {
  Property("Anchors", &TGroupBox::Anchors, &TGroupBox::SetAnchors);
  Property("BiDiMode", &TGroupBox::BiDiMode, &TGroupBox::SetBiDiMode);
  Property("Caption", &TGroupBox::Caption, &TGroupBox::SetCaption, TypeInfo_TCaption());
  Property("Color", &TGroupBox::Color, &TGroupBox::SetColor, TypeInfo_TColor());
  Property("Constraints", &TGroupBox::Constraints, &TGroupBox::SetConstraints);
  Property("Ctl3D", &TGroupBox::Ctl3D, &TGroupBox::SetCtl3D);
  Property("DragCursor", &TGroupBox::DragCursor, &TGroupBox::SetDragCursor, TypeInfo_TCursor());
  Property("DragKind", &TGroupBox::DragKind, &TGroupBox::SetDragKind);
  Property("DragMode", &TGroupBox::DragMode, &TGroupBox::SetDragMode);
  Property("Enabled", &TGroupBox::Enabled, &TGroupBox::SetEnabled);
  Property("Font", &TGroupBox::Font, &TGroupBox::SetFont);
  Property("ParentBiDiMode", &TGroupBox::ParentBiDiMode, &TGroupBox::SetParentBiDiMode);
  Property("ParentColor", &TGroupBox::ParentColor, &TGroupBox::SetParentColor);
  Property("ParentCtl3D", &TGroupBox::ParentCtl3D, &TGroupBox::SetParentCtl3D);
  Property("ParentFont", &TGroupBox::ParentFont, &TGroupBox::SetParentFont);
  Property("ParentShowHint", &TGroupBox::ParentShowHint, &TGroupBox::SetParentShowHint);
  Property("PopupMenu", &TGroupBox::PopupMenu, &TGroupBox::SetPopupMenu);
  Property("ShowHint", &TGroupBox::ShowHint, &TGroupBox::SetShowHint);
  Property("TabOrder", &TGroupBox::TabOrder, &TGroupBox::SetTabOrder);
  Property("TabStop", &TGroupBox::TabStop, &TGroupBox::SetTabStop);
  Property("Visible", &TGroupBox::Visible, &TGroupBox::SetVisible);
  Property("OnClick", &TGroupBox::OnClick, &TGroupBox::OnClick);
  Property("OnContextPopup", &TGroupBox::OnContextPopup, &TGroupBox::OnContextPopup);
  Property("OnDblClick", &TGroupBox::OnDblClick, &TGroupBox::OnDblClick);
  Property("OnDragDrop", &TGroupBox::OnDragDrop, &TGroupBox::OnDragDrop);
  Property("OnDragOver", &TGroupBox::OnDragOver, &TGroupBox::OnDragOver);
  Property("OnEndDock", &TGroupBox::OnEndDock, &TGroupBox::OnEndDock);
  Property("OnEndDrag", &TGroupBox::OnEndDrag, &TGroupBox::OnEndDrag);
  Property("OnEnter", &TGroupBox::OnEnter, &TGroupBox::OnEnter);
  Property("OnExit", &TGroupBox::OnExit, &TGroupBox::OnExit);
  Property("OnMouseDown", &TGroupBox::OnMouseDown, &TGroupBox::OnMouseDown);
  Property("OnMouseMove", &TGroupBox::OnMouseMove, &TGroupBox::OnMouseMove);
  Property("OnMouseUp", &TGroupBox::OnMouseUp, &TGroupBox::OnMouseUp);
  Property("OnStartDock", &TGroupBox::OnStartDock, &TGroupBox::OnStartDock);
  Property("OnStartDrag", &TGroupBox::OnStartDrag, &TGroupBox::OnStartDrag);
}

// The group box starts with the button face colour but follows its parent's colour, since
// ParentColor is switched on last.
TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 185, 105);
  SetColor(clBtnFace);
  SetParentColor(true);
}

// The initialiser runs during static initialisation and enters the classes in the registry, where
// the loader looks up a class name that the root's published fields do not supply. The comma
// expression merely gives the call a value to store. The order relative to static objects in other
// source files is not fixed, so their initialisers must not count on these classes. A new control
// for use in object text belongs in this list.
[[maybe_unused]] static const bool StdCtrlsRegistered = (RegisterClasses<TEdit, TButton, TLabel, TGroupBox>(), true);
