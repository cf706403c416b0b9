// Controls: the tree of visual components, their window procedures, keys and focus hooks.
// Everything here is model; a widget set (WidgetSet.h) mirrors it.
#pragma once

#include "Classes.h"
#include "Graphics.h"
#include "Messages.h"

#include <cstdint>
#include <functional>
#include <vector>

RTL_EXCEPTION(EInvalidOperation, Exception)

class TWinControl;
class TCustomForm;
class TPopupMenu;
class TDragObject;
class TDragDockObject;

enum class TViewProperty;

// ---------------------------------------------------------------------------------------------
// Keys.

VCL_ENUM(TShiftStateItem, ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble)
VCL_SET(TShiftState, TShiftStateItem)

// Virtual-key codes.
constexpr WORD VK_BACK = 0x08;
constexpr WORD VK_TAB = 0x09;
constexpr WORD VK_RETURN = 0x0D;
constexpr WORD VK_SHIFT = 0x10;
constexpr WORD VK_CONTROL = 0x11;
constexpr WORD VK_MENU = 0x12;
constexpr WORD VK_ESCAPE = 0x1B;
constexpr WORD VK_SPACE = 0x20;
constexpr WORD VK_END = 0x23;
constexpr WORD VK_HOME = 0x24;
constexpr WORD VK_LEFT = 0x25;
constexpr WORD VK_UP = 0x26;
constexpr WORD VK_RIGHT = 0x27;
constexpr WORD VK_DOWN = 0x28;
constexpr WORD VK_DELETE = 0x2E;
constexpr WORD VK_F1 = 0x70;
constexpr WORD VK_F4 = 0x73;

// ---------------------------------------------------------------------------------------------
// Settings and events of controls, with the platform's types.

using TImeName = AnsiString;
VCL_TYPE_ALIAS(TImeName)
using TCursor = int16_t;
VCL_TYPE_ALIAS(TCursor)
constexpr TCursor crDefault = 0;
constexpr TCursor crDrag = -12;

VCL_ENUM(TAnchorKind, akLeft, akTop, akRight, akBottom)
VCL_SET(TAnchors, TAnchorKind)
VCL_ENUM(TBiDiMode, bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly)
VCL_ENUM(TDragKind, dkDrag, dkDock)
VCL_ENUM(TDragMode, dmManual, dmAutomatic)
VCL_ENUM(TDragState, dsDragEnter, dsDragLeave, dsDragMove)
VCL_ENUM(TImeMode, imDisable, imClose, imOpen, imDontCare, imSAlpha, imAlpha, imHira, imSKata, imKata,
         imChinese, imSHanguel, imHanguel)
VCL_ENUM(TMouseButton, mbLeft, mbRight, mbMiddle)
VCL_ENUM(THelpType, htKeyword, htContext)
using THelpContext = int32_t;
// Border of a form; a control's border (TBorderStyle) uses the first two values only.
VCL_ENUM(TFormBorderStyle, bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin)
using TBorderStyle = TFormBorderStyle;
const TTypeInfo* TypeInfo_TBorderStyle();

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
};

class TDragObject : public TObject {
  RTL_CLASS_INFO(TDragObject, TObject)
};
class TDragDockObject : public TDragObject {
  RTL_CLASS_INFO(TDragDockObject, TDragObject)
};

VCL_EVENT_TYPE(TKeyEvent, void(TObject* Sender, WORD& Key, TShiftState Shift))
VCL_EVENT_TYPE(TKeyPressEvent, void(TObject* Sender, char& Key))
VCL_EVENT_TYPE(TMouseEvent, void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y))
VCL_EVENT_TYPE(TMouseMoveEvent, void(TObject* Sender, TShiftState Shift, int X, int Y))
VCL_EVENT_TYPE(TContextPopupEvent, void(TObject* Sender, TPoint MousePos, bool& Handled))
VCL_EVENT_TYPE(TDragDropEvent, void(TObject* Sender, TObject* Source, int X, int Y))
VCL_EVENT_TYPE(TDragOverEvent,
               void(TObject* Sender, TObject* Source, int X, int Y, TDragState State, bool& Accept))
// The same signature as TDragDropEvent (Target in place of Source), so the same C++ type.
using TEndDragEvent = TDragDropEvent;
VCL_EVENT_TYPE(TStartDockEvent, void(TObject* Sender, TDragDockObject*& DragObject))
VCL_EVENT_TYPE(TStartDragEvent, void(TObject* Sender, TDragObject*& DragObject))

// What a modal form ends with.
using TModalResult = int32_t;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrAll = 8;
constexpr TModalResult mrNoToAll = 9;
constexpr TModalResult mrYesToAll = 10;

// A control's replaceable window procedure.
using TWndMethod = std::function<void(TMessage& Message)>;

// Size limits of a control; stored and read, no layout acts on them here.
class TSizeConstraints : public TPersistent {
  RTL_CLASS_INFO(TSizeConstraints, TPersistent)
public:
  int32_t MaxHeight = 0;
  int32_t MaxWidth = 0;
  int32_t MinHeight = 0;
  int32_t MinWidth = 0;
  void Assign(const TPersistent* source) override;
};

// ---------------------------------------------------------------------------------------------

class TControl : public TComponent {
  RTL_CLASS_INFO(TControl, TComponent)
  VCL_MESSAGE_MAP()
public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  // --- Messages
  // Builds a message record with result 0, passes it to WindowProc and returns its result.
  LRESULT Perform(UINT msg, WPARAM wparam = 0, LPARAM lparam = 0);
  // The entry through which the control receives every message; a caller may replace it and
  // chain to the previous one. Initially it calls WndProc.
  TWndMethod WindowProc;
  // The class's own window procedure: dispatches to the message handlers.
  virtual void WndProc(TMessage& message);
  // Calls the handler of the message's number in this object's class or its nearest ancestor,
  // else DefaultHandler.
  void Dispatch(TMessage& message);
  // From inside a handler of class `cls`: passes the message on to the ancestors of `cls`.
  void InheritedMessage(const TClassInfo* cls, TMessage& message);
  virtual void DefaultHandler(TMessage& message);

  // --- Tree and geometry
  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* parent);
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* parent) override;
  int32_t Left() const { return FLeft; }
  int32_t Top() const { return FTop; }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  void SetLeft(int32_t v) { SetBounds(v, FTop, FWidth, FHeight); }
  void SetTop(int32_t v) { SetBounds(FLeft, v, FWidth, FHeight); }
  void SetWidth(int32_t v) { SetBounds(FLeft, FTop, v, FHeight); }
  void SetHeight(int32_t v) { SetBounds(FLeft, FTop, FWidth, v); }
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  virtual int32_t ClientWidth() const { return FWidth; }
  virtual int32_t ClientHeight() const { return FHeight; }
  virtual void SetClientWidth(int32_t v) { SetWidth(v); }
  virtual void SetClientHeight(int32_t v) { SetHeight(v); }
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors v) { FAnchors = v; }
  TSizeConstraints* Constraints() const { return FConstraints; }
  void SetConstraints(const TSizeConstraints* v) { FConstraints->Assign(v); }

  // --- State
  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool v);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool v);
  // Visible here and in every parent up to the top.
  bool Showing() const;

  // --- Look
  TColor Color() const { return FColor; }
  void SetColor(TColor c);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool v);
  TFont* Font() const { return FFont; }
  void SetFont(const TFont* f) { FFont->Assign(f); }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool v);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool v);
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool v);
  const AnsiString& Hint() const { return FHint; }
  void SetHint(const AnsiString& v);
  TCursor DragCursor() const { return FDragCursor; }
  void SetDragCursor(TCursor v) { FDragCursor = v; }
  TDragKind DragKind() const { return FDragKind; }
  void SetDragKind(TDragKind v) { FDragKind = v; }
  TDragMode DragMode() const { return FDragMode; }
  void SetDragMode(TDragMode v) { FDragMode = v; }
  TBiDiMode BiDiMode() const { return FBiDiMode; }
  void SetBiDiMode(TBiDiMode v);
  bool ParentBiDiMode() const { return FParentBiDiMode; }
  void SetParentBiDiMode(bool v);
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* v);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor v) { FCursor = v; }
  THelpType HelpType() const { return FHelpType; }
  void SetHelpType(THelpType v) { FHelpType = v; }
  const AnsiString& HelpKeyword() const { return FHelpKeyword; }
  void SetHelpKeyword(const AnsiString& v) { FHelpKeyword = v; }
  THelpContext HelpContext() const { return FHelpContext; }
  void SetHelpContext(THelpContext v) { FHelpContext = v; }

  // --- Text: Caption and Text are one value.
  TCaption Caption() const { return GetText(); }
  void SetCaption(const TCaption& v) { SetText(v); }
  TCaption Text() const { return GetText(); }
  void SetText(const TCaption& v);

  // --- Hooks that fire the events first.
  virtual void Click();
  virtual void DblClick();

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TContextPopupEvent OnContextPopup;
  TDragDropEvent OnDragDrop;
  TDragOverEvent OnDragOver;
  TEndDragEvent OnEndDock;
  TEndDragEvent OnEndDrag;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TStartDockEvent OnStartDock;
  TStartDragEvent OnStartDrag;

  // --- View
  bool HasView() const { return FHasView; }
  // Whether the user can click it; a disabled control or one in a disabled parent can't.
  bool CanClick() const;

  // The control's window handle: the token that a widget set and the stand-ins name it by.
  HWND ControlHandle() const { return reinterpret_cast<HWND>(const_cast<TControl*>(this)); }

protected:
  virtual AnsiString GetText() const { return FText; }
  // Stores the text; the default tells the view and sends CM_TEXTCHANGED.
  virtual void SetTextValue(const AnsiString& v);
  // Tells the view that `what` changed (when the control has one).
  void Changed(TViewProperty what);
  void Notification(TComponent* component, TOperation operation) override;
  virtual void CreateViewTree();
  virtual void DestroyViewTree();

  // Message handlers.
  void CMParentFontChanged(TMessage& m);
  void CMParentColorChanged(TMessage& m);
  void CMParentShowHintChanged(TMessage& m);

  void FontChanged();
  // Sets Visible without the side effects of SetVisible (a form starts hidden).
  void SetVisibleFlag(bool v) { FVisible = v; }

  bool FHasView = false;

private:
  friend class TWinControl;
  TWinControl* FParent = nullptr;
  int32_t FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TAnchors FAnchors{akLeft, akTop};
  TSizeConstraints* FConstraints;
  bool FVisible = true;
  bool FEnabled = true;
  TColor FColor;
  bool FParentColor = true;
  TFont* FFont;
  bool FParentFont = true;
  bool FShowHint = false;
  bool FParentShowHint = true;
  bool FFontFromParent = false;  // the font is being copied from the parent, not set by a user
  AnsiString FHint;
  AnsiString FText;
  TCursor FDragCursor = crDrag;
  TDragKind FDragKind = dkDrag;
  TDragMode FDragMode = dmManual;
  TBiDiMode FBiDiMode = bdLeftToRight;
  bool FParentBiDiMode = true;
  TPopupMenu* FPopupMenu = nullptr;
  TCursor FCursor = crDefault;
  THelpType FHelpType = htContext;
  AnsiString FHelpKeyword;
  THelpContext FHelpContext = 0;
};

// ---------------------------------------------------------------------------------------------

class TWinControl : public TControl {
  RTL_CLASS_INFO(TWinControl, TControl)
  VCL_MESSAGE_MAP()
public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  // --- Children: the non-windowed ones first, then the windowed ones, each in insertion order.
  int ControlCount() const { return static_cast<int>(FControls.size() + FWinControls.size()); }
  TControl* Controls(int index) const;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  // This control or one of its descendants.
  bool ContainsControl(const TControl* control) const;

  // --- Tab order within the parent.
  int TabOrder() const;
  void SetTabOrder(int v);
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool v) { FTabStop = v; }
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool v);
  bool ParentCtl3D() const { return FParentCtl3D; }
  void SetParentCtl3D(bool v);
  // Every windowed descendant in tab order, each followed by its own descendants.
  void GetTabOrderList(std::vector<TWinControl*>& list) const;
  // The control after (or before) `current` in tab order that can take the focus; with
  // checkTabStop only tab stops count, with checkParent only direct children of this control.
  TWinControl* FindNextControl(TWinControl* current, bool goForward, bool checkTabStop,
                               bool checkParent) const;
  // Moves the focus from `current` to the next or previous control.
  void SelectNext(TWinControl* current, bool goForward, bool checkTabStop);

  // --- Focus
  virtual bool CanFocus() const;
  bool Focused() const;
  virtual void SetFocus();

  // Whether a click into the control gives it the focus first (edits and buttons do).
  virtual bool ClickFocuses() const { return false; }

  // --- View
  // Makes sure the control and its parents have views; returns the control's handle.
  HWND Handle();
  bool HandleAllocated() const { return FHasView; }
  void HandleNeeded();

  // --- Hooks that fire the events first.
  virtual void DoEnter();
  virtual void DoExit();
  virtual void KeyDown(WORD& key, TShiftState shift);
  virtual void KeyUp(WORD& key, TShiftState shift);
  virtual void KeyPress(char& key);

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyPressEvent OnKeyPress;
  TKeyEvent OnKeyUp;

  void Loaded() override;
  void DefaultHandler(TMessage& message) override;

protected:
  void CreateViewTree() override;
  void DestroyViewTree() override;
  // Which keys the control handles itself instead of the dialog handling (DLGC_* flags).
  virtual LRESULT DialogCode() const { return 0; }

  void CMEnter(TMessage& m);
  void CMExit(TMessage& m);
  void CNKeyDown(TMessage& m);
  void CNChar(TMessage& m);
  void WMKeyDown(TMessage& m);
  void WMKeyUp(TMessage& m);
  void WMChar(TMessage& m);
  void WMGetDlgCode(TMessage& m);
  void WMSysChar(TMessage& m);
  // Offers a dialog key or character to each child until one takes it.
  void CMDialogKey(TMessage& m);
  void CMDialogChar(TMessage& m);
  void CMFontChanged(TMessage& m);
  void CMColorChanged(TMessage& m);
  // Tells every child that a setting it may take from its parent changed.
  void NotifyControls(UINT msg);

private:
  friend class TControl;
  std::vector<TControl*> FControls;
  std::vector<TWinControl*> FWinControls;
  std::vector<TWinControl*> FTabList;
  bool FTabStop = false;
  bool FCtl3D = true;
  bool FParentCtl3D = true;
  int FLoadedTabOrder = -1;  // a tab order set while loading, applied once the parent has loaded
};

class TGraphicControl : public TControl {
  RTL_CLASS_INFO(TGraphicControl, TControl)
public:
  explicit TGraphicControl(TComponent* owner) : TControl(owner) {}
};

// The form that holds `control`: its outermost parent when that is a form, else none.
TCustomForm* GetParentForm(const TControl* control);

// The control that has the keyboard focus, as the model decides it (the window system's focus).
TWinControl* FocusedWindow();
// Moves the keyboard focus and tells the view; forms call it, nothing else should.
void SetFocusedWindow(TWinControl* control);
// True while a mouse click moves the focus (an edit then leaves its selection to the click).
bool ClickFocusing();
void SetClickFocusing(bool on);
