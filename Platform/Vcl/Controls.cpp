/*
 * Implements the base of visual controls: the parent tree, messages, inherited looks, views, tab
 * order, keyboard focus and keys. Perform sends a message synchronously through WindowProc to the
 * handler of the nearest class in the ancestry, or to DefaultHandler. A parent's change of font,
 * colour or hint setting travels down as messages, which only children that follow the parent
 * obey. Property changes reach the widget set once a control has a view; views are created parent
 * first and destroyed children first. Dialog keys go up to the form first and are then offered
 * down the tree until someone takes them.
 */
#include "Controls.h"

#include "Forms.h"
#include "Menus.h"
#include "WidgetSet.h"

#include <algorithm>
#include <map>
#include <utility>

// ---------------------------------------------------------------------------------------------
// Message tables.

namespace {
std::map<std::pair<const TClassInfo*, UINT>, TMessageHandler>& Handlers() {
  static std::map<std::pair<const TClassInfo*, UINT>, TMessageHandler> table;
  return table;
}
}  // namespace

void MessageTable::Register(const TClassInfo* cls, UINT msg, TMessageHandler handler) {
  // A second handler for the same class and message replaces the first.
  Handlers()[{cls, msg}] = handler;
}

TMessageHandler MessageTable::Find(const TClassInfo* cls, UINT msg) {
  auto& table = Handlers();
  // The nearest class wins, so a derived handler hides the inherited one. CM_PARENTFONTCHANGED
  // sent to a TWinControl isn't found there and is taken from TControl. A null class finds
  // nothing.
  for (const TClassInfo* c = cls; c; c = c->Parent) {
    auto it = table.find({c, msg});
    if (it != table.end()) return it->second;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------

const TTypeInfo* TypeInfo_TBorderStyle() {
  static const TTypeInfo info = MakeEnumTypeInfo("TBorderStyle", "bsNone, bsSingle");
  return &info;
}

void TSizeConstraints::Assign(const TPersistent* source) {
  if (auto* s = dynamic_cast<const TSizeConstraints*>(source)) {
    MaxHeight = s->MaxHeight;
    MaxWidth = s->MaxWidth;
    MinHeight = s->MinHeight;
    MinWidth = s->MinWidth;
    return;
  }
  TPersistent::Assign(source);
}

// ---------------------------------------------------------------------------------------------
// The keyboard focus, as the window system would hold it.

namespace {
// Focus is kept in two variables: the control that holds it for the program, and the one last
// reported to the view.
TWinControl* gFocusedWindow = nullptr;
TWinControl* gViewFocus = nullptr;  // what the view was told last
}  // namespace

TWinControl* FocusedWindow() { return gFocusedWindow; }

namespace {
bool gClickFocusing = false;
}
bool ClickFocusing() { return gClickFocusing; }
void SetClickFocusing(bool on) { gClickFocusing = on; }

void SetFocusedWindow(TWinControl* control) {
  gFocusedWindow = control;
  if (gViewFocus != control) {
    // Recorded before the call, so that if the view answers by setting the same focus again, it
    // isn't told a second time.
    gViewFocus = control;
    if (TWidgetSet* ws = WidgetSet()) ws->FocusView(control);
  }
}

// Climbs to the topmost ancestor and accepts it only if it is a form. A form placed inside another
// form therefore yields the outer one, and a tree without a form at its root yields null.
TCustomForm* GetParentForm(const TControl* control) {
  if (!control) return nullptr;
  while (control->Parent()) control = control->Parent();
  if (control->Is<TCustomForm>()) return static_cast<TCustomForm*>(const_cast<TControl*>(control));
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// TControl

VCL_BEGIN_MESSAGE_MAP(TControl)
VCL_MESSAGE(CM_PARENTFONTCHANGED, CMParentFontChanged)
VCL_MESSAGE(CM_PARENTCOLORCHANGED, CMParentColorChanged)
VCL_MESSAGE(CM_PARENTSHOWHINTCHANGED, CMParentShowHintChanged)
VCL_END_MESSAGE_MAP(TControl)

VCL_PUBLISHED(TControl) {
  Property("Left", &TControl::Left, &TControl::SetLeft);
  Property("Top", &TControl::Top, &TControl::SetTop);
  Property("Width", &TControl::Width, &TControl::SetWidth);
  Property("Height", &TControl::Height, &TControl::SetHeight);
  Property("Cursor", &TControl::Cursor, &TControl::SetCursor, TypeInfo_TCursor());
  Property("Hint", &TControl::Hint, &TControl::SetHint);
  Property("HelpType", &TControl::HelpType, &TControl::SetHelpType);
  Property("HelpKeyword", &TControl::HelpKeyword, &TControl::SetHelpKeyword);
  Property("HelpContext", &TControl::HelpContext, &TControl::SetHelpContext);
}

TControl::TControl(TComponent* owner)
    : TComponent(owner), FConstraints(new TSizeConstraints), FColor(clWindow), FFont(new TFont) {
  // Perform goes through this function object, so replacing it intercepts a control's messages
  // without deriving a class. A replacement that doesn't call the earlier one cuts off the normal
  // handling.
  WindowProc = [this](TMessage& m) { WndProc(m); };
  FFont->OnChange = [this](TObject*) { FontChanged(); };
}

TControl::~TControl() {
  if (FParent) FParent->RemoveControl(this);
  // RemoveControl has already destroyed the view of a control that had a parent; this covers one
  // without.
  if (FHasView) DestroyViewTree();
  delete FFont;
  delete FConstraints;
}

LRESULT TControl::Perform(UINT msg, WPARAM wparam, LPARAM lparam) {
  TMessage m;
  m.Msg = msg;
  m.WParam = wparam;
  m.LParam = lparam;
  m.Result = 0;
  if (WindowProc) WindowProc(m);
  else WndProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& message) { Dispatch(message); }

void TControl::Dispatch(TMessage& message) {
  if (TMessageHandler h = MessageTable::Find(ClassInfo(), message.Msg)) h(this, message);
  else DefaultHandler(message);
}

// The search starts above cls, so a handler that passes its own class reaches the one it overrides
// rather than itself.
void TControl::InheritedMessage(const TClassInfo* cls, TMessage& message) {
  if (TMessageHandler h = MessageTable::Find(cls ? cls->Parent : nullptr, message.Msg)) h(this, message);
  else DefaultHandler(message);
}

void TControl::DefaultHandler(TMessage&) {}

TComponent* TControl::GetParentComponent() const { return FParent; }

void TControl::SetParentComponent(TComponent* parent) {
  // Null, or a component that can't hold controls, is ignored and leaves the present parent in
  // place.
  if (auto* p = dynamic_cast<TWinControl*>(parent)) SetParent(p);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == FParent) return;
  if (parent) {
    // A loop in the tree would make every walk up the parents endless. The test runs before
    // anything is detached, so a refused parent changes nothing.
    for (const TControl* p = parent; p; p = p->FParent)
      if (p == this) throw EInvalidOperation("A control cannot have itself as its parent");
  }
  if (FParent) FParent->RemoveControl(this);
  if (parent) parent->InsertControl(this);
}

void TControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  Changed(TViewProperty::Bounds);
}

void TControl::SetVisible(bool v) {
  if (FVisible == v) return;
  FVisible = v;
  // A hidden control must not keep the focus, so the form is asked to take it away. FVisible is
  // already false by now, so CanFocus refuses this control and those inside it.
  if (!v && FParent) {
    if (auto* w = dynamic_cast<TWinControl*>(this))
      if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(w, false);
  }
  Changed(TViewProperty::Visible);
  Perform(CM_VISIBLECHANGED, v ? 1 : 0);
}

void TControl::SetEnabled(bool v) {
  if (FEnabled == v) return;
  FEnabled = v;
  Changed(TViewProperty::Enabled);
  Perform(CM_ENABLEDCHANGED);
}

// Looks at the flags of the control and its ancestors, not at whether a view exists.
bool TControl::Showing() const {
  for (const TControl* c = this; c; c = c->FParent)
    if (!c->FVisible) return false;
  return true;
}

// A disabled or hidden ancestor blocks the click as well.
bool TControl::CanClick() const {
  for (const TControl* c = this; c; c = c->FParent)
    if (!c->FVisible || !c->FEnabled) return false;
  return true;
}

void TControl::SetColor(TColor c) {
  // Choosing a colour ends following the parent, even when the colour is the one already set.
  FParentColor = false;
  if (FColor == c) return;
  FColor = c;
  Changed(TViewProperty::Color);
  Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool v) {
  if (FParentColor == v) return;
  FParentColor = v;
  // Without a parent only the flag is kept; InsertControl sends the message once there is one.
  if (v && FParent) Perform(CM_PARENTCOLORCHANGED);
}

void TControl::CMParentColorChanged(TMessage&) {
  if (!FParentColor || !FParent) return;
  TColor c = FParent->Color();
  SetColor(c);
  // SetColor has just cleared the flag, so it is set again; otherwise the control would follow its
  // parent only once.
  FParentColor = true;
}

void TControl::FontChanged() {
  // FFontFromParent tells a font copied from the parent from one changed directly. Only the latter
  // ends ParentFont.
  if (!FFontFromParent) FParentFont = false;
  Changed(TViewProperty::Font);
  Perform(CM_FONTCHANGED);
}

void TControl::SetParentFont(bool v) {
  if (FParentFont == v) return;
  FParentFont = v;
  if (v && FParent) Perform(CM_PARENTFONTCHANGED);
}

void TControl::CMParentFontChanged(TMessage&) {
  if (!FParentFont || !FParent) return;
  FFontFromParent = true;
  try {
    FFont->Assign(FParent->Font());
  } catch (...) {
    // If the guard stayed on after a failure, later direct font changes would wrongly leave
    // ParentFont set.
    FFontFromParent = false;
    throw;
  }
  FFontFromParent = false;
}

void TControl::SetShowHint(bool v) {
  FParentShowHint = false;
  if (FShowHint == v) return;
  FShowHint = v;
  Changed(TViewProperty::Hint);
  // Children that follow run SetShowHint in turn, which carries the value on to their own
  // children. The chain stops where the value is already the same.
  if (auto* w = dynamic_cast<TWinControl*>(this)) w->NotifyControls(CM_PARENTSHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool v) {
  if (FParentShowHint == v) return;
  FParentShowHint = v;
  if (v && FParent) Perform(CM_PARENTSHOWHINTCHANGED);
}

void TControl::CMParentShowHintChanged(TMessage&) {
  if (!FParentShowHint || !FParent) return;
  SetShowHint(FParent->ShowHint());
  // Restores the flag that SetShowHint clears.
  FParentShowHint = true;
}

void TControl::SetHint(const AnsiString& v) {
  if (FHint == v) return;
  FHint = v;
  Changed(TViewProperty::Hint);
}

void TControl::SetBiDiMode(TBiDiMode v) {
  FBiDiMode = v;
  FParentBiDiMode = false;
}

void TControl::SetParentBiDiMode(bool v) {
  FParentBiDiMode = v;
  // Copies the mode at this moment; InsertControl copies it again when a following control gets a
  // new parent.
  if (v && FParent) FBiDiMode = FParent->BiDiMode();
}

void TControl::SetPopupMenu(TPopupMenu* v) {
  if (FPopupMenu == v) return;
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = v;
  // The menu's end then arrives in Notification, which clears the pointer. The old menu's link is
  // dropped first, so that it no longer reports here.
  if (v) v->FreeNotification(this);
}

void TControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::SetText(const TCaption& v) {
  if (GetText() == v) return;
  SetTextValue(v);
}

void TControl::SetTextValue(const AnsiString& v) {
  FText = v;
  Changed(TViewProperty::Text);
  Perform(CM_TEXTCHANGED);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::Changed(TViewProperty what) {
  // Without a view there is nothing to refresh; CreateView is handed the whole control later.
  if (!FHasView) return;
  if (TWidgetSet* ws = WidgetSet()) ws->UpdateView(this, what);
}

void TControl::CreateViewTree() {
  if (FHasView) return;
  // Set before the call, so that changes made while the view is being created reach it and a
  // nested call returns at once. The flag is set even when there is no widget set.
  FHasView = true;
  if (TWidgetSet* ws = WidgetSet()) ws->CreateView(this);
}

void TControl::DestroyViewTree() {
  if (!FHasView) return;
  // Cleared first, so that property changes during the teardown no longer go to the dying view.
  FHasView = false;
  if (TWidgetSet* ws = WidgetSet()) ws->DestroyView(this);
}

// ---------------------------------------------------------------------------------------------
// TWinControl

VCL_BEGIN_MESSAGE_MAP(TWinControl)
VCL_MESSAGE(CM_ENTER, CMEnter)
VCL_MESSAGE(CM_EXIT, CMExit)
VCL_MESSAGE(CN_KEYDOWN, CNKeyDown)
VCL_MESSAGE(CN_CHAR, CNChar)
VCL_MESSAGE(CN_SYSCHAR, WMSysChar)
VCL_MESSAGE(WM_KEYDOWN, WMKeyDown)
VCL_MESSAGE(WM_SYSKEYDOWN, WMKeyDown)
VCL_MESSAGE(WM_KEYUP, WMKeyUp)
VCL_MESSAGE(WM_SYSKEYUP, WMKeyUp)
VCL_MESSAGE(WM_CHAR, WMChar)
VCL_MESSAGE(WM_GETDLGCODE, WMGetDlgCode)
VCL_MESSAGE(CM_DIALOGKEY, CMDialogKey)
VCL_MESSAGE(CM_DIALOGCHAR, CMDialogChar)
VCL_MESSAGE(CM_FONTCHANGED, CMFontChanged)
VCL_MESSAGE(CM_COLORCHANGED, CMColorChanged)
VCL_END_MESSAGE_MAP(TWinControl)

VCL_PUBLISHED(TWinControl) {}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  if (gFocusedWindow == this) SetFocusedWindow(nullptr);
  // Covers the case where only the view's record still names this control.
  if (gViewFocus == this) gViewFocus = nullptr;
  // The views go while the children are still listed, so that theirs are destroyed too. Each child
  // deleted below then removes itself from the list, which ends the loop.
  if (FHasView) DestroyViewTree();
  // A parent frees the children that are still on it, the last first.
  while (ControlCount() > 0) delete Controls(ControlCount() - 1);
  // This can't wait for TControl's destructor: there the dynamic_cast in RemoveControl no longer
  // sees a TWinControl, and the form would not be asked to move the focus.
  if (FParent) FParent->RemoveControl(this);
}

// One index covers both lists, non-windowed controls first. With 2 of those and 3 windowed ones,
// index 3 gives FWinControls[1].
TControl* TWinControl::Controls(int index) const {
  if (index < 0 || index >= ControlCount()) throw EListError(Format("List index out of bounds (%d)", index));
  std::size_t i = static_cast<std::size_t>(index);
  if (i < FControls.size()) return FControls[i];
  return FWinControls[i - FControls.size()];
}

void TWinControl::InsertControl(TControl* control) {
  if (!control || control->FParent == this) return;
  if (control->FParent) control->FParent->RemoveControl(control);
  control->FParent = this;
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    FWinControls.push_back(w);
    FTabList.push_back(w);
    // A tab order set before the control had a parent is applied now. While the control is loading
    // it waits, and the parent's Loaded sorts all the children together.
    if (w->FLoadedTabOrder >= 0 && !w->Loading()) {
      int order = w->FLoadedTabOrder;
      w->FLoadedTabOrder = -1;
      w->SetTabOrder(order);
    }
  } else {
    FControls.push_back(control);
  }
  // FParent must be set by now, since these handlers do nothing without a parent. The view comes
  // last, so it is created with the inherited font and colour.
  control->Perform(CM_PARENTFONTCHANGED);
  control->Perform(CM_PARENTCOLORCHANGED);
  control->Perform(CM_PARENTSHOWHINTCHANGED);
  if (control->FParentBiDiMode) control->FBiDiMode = FBiDiMode;
  if (FHasView) control->CreateViewTree();
}

void TWinControl::RemoveControl(TControl* control) {
  if (!control || control->FParent != this) return;
  if (auto* w = dynamic_cast<TWinControl*>(control)) {
    // The form is found through this control while the child is still linked. During this
    // control's own destruction the step is skipped.
    if (!IsDestroying())
      if (TCustomForm* form = GetParentForm(this)) form->DefocusControl(w, true);
  }
  if (control->FHasView) control->DestroyViewTree();
  // Takes an absent item quietly, so the control can be tried on all three lists without asking
  // which kind it is.
  auto drop = [](auto& list, auto* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
  };
  drop(FControls, control);
  drop(FWinControls, control);
  drop(FTabList, control);
  control->FParent = nullptr;
}

// A control counts as containing itself; null gives false.
bool TWinControl::ContainsControl(const TControl* control) const {
  for (const TControl* c = control; c; c = c->Parent())
    if (c == this) return true;
  return false;
}

void TWinControl::NotifyControls(UINT msg) {
  for (int i = 0; i < ControlCount(); ++i) Controls(i)->Perform(msg);
}

int TWinControl::TabOrder() const {
  if (!FParent) return FLoadedTabOrder;
  // A stored order that is still waiting is reported as it was set, before the place in the list
  // is considered.
  if (FLoadedTabOrder >= 0) return FLoadedTabOrder;
  auto& list = FParent->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int v) {
  if (Loading() || !FParent) {
    // Applied once the parent has loaded (or when the control is put on one).
    FLoadedTabOrder = v;
    return;
  }
  auto& list = FParent->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  int count = static_cast<int>(list.size());
  // Out-of-range values go to the nearest end. Moving A to 2 in A, B, C first leaves B, C and then
  // gives B, C, A.
  if (v < 0) v = 0;
  if (v >= count) v = count - 1;
  list.erase(it);
  list.insert(list.begin() + v, this);
}

void TWinControl::Loaded() {
  TControl::Loaded();
  // The children's stored tab orders, in stored order; a child without one keeps its place.
  std::vector<TWinControl*> ordered;
  std::vector<TWinControl*> rest;
  for (TWinControl* c : FTabList) (c->FLoadedTabOrder >= 0 ? ordered : rest).push_back(c);
  // Equal stored orders keep their present sequence, hence the stable sort. Applying the orders
  // one by one instead would let later moves shift earlier ones.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](TWinControl* a, TWinControl* b) { return a->FLoadedTabOrder < b->FLoadedTabOrder; });
  for (TWinControl* c : rest) {
    // Puts a child without a stored order back at its old index. With A (2), B (none) and C (0),
    // sorting gives C, A; B was at 1, so the result is C, B, A.
    std::size_t at = std::min(ordered.size(), static_cast<std::size_t>(
        std::find(FTabList.begin(), FTabList.end(), c) - FTabList.begin()));
    ordered.insert(ordered.begin() + static_cast<std::ptrdiff_t>(at), c);
  }
  FTabList = ordered;
  // From here on TabOrder reports the place in the list.
  for (TWinControl* c : FTabList) c->FLoadedTabOrder = -1;
}

// Each control comes before its own children. A panel P holding E1 and E2, followed by a button B,
// gives P, E1, E2, B.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
  for (TWinControl* c : FTabList) {
    list.push_back(c);
    c->GetTabOrderList(list);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop,
                                          bool checkParent) const {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  int n = static_cast<int>(list.size());
  int start = static_cast<int>(std::find(list.begin(), list.end(), current) - list.begin());
  // An unknown or null current starts just outside the range. Of 4 controls, forward starts at 3
  // and first tries (3 + 1) % 4 = 0; backward starts at 0 and first tries (0 + 3) % 4 = 3.
  if (start == n) start = goForward ? n - 1 : 0;
  int i = start;
  do {
    i = goForward ? (i + 1) % n : (i + n - 1) % n;
    TWinControl* c = list[static_cast<std::size_t>(i)];
    // A full circle back to current means no other control fits, so the result is null and never
    // current itself.
    if (c == current) break;
    if ((!checkTabStop || c->TabStop()) && (!checkParent || c->Parent() == this) && c->CanFocus())
      return c;
  } while (i != start);
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
  // With checkTabStop, tab stops at any depth count; without it, only direct children of this
  // control do, whether or not they are tab stops.
  if (TWinControl* next = FindNextControl(current, goForward, checkTabStop, !checkTabStop)) next->SetFocus();
}

bool TWinControl::CanFocus() const {
  TCustomForm* form = GetParentForm(this);
  if (!form) return false;
  // The walk stops at the form, so the form's own Visible and Enabled are not considered.
  for (const TControl* c = this; c != form; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

bool TWinControl::Focused() const { return gFocusedWindow == this; }

void TWinControl::SetFocus() {
  TCustomForm* form = GetParentForm(this);
  if (!form) throw EInvalidOperation(Format("Control '%s' has no parent window", Name()));
  form->FocusControl(this);
}

HWND TWinControl::Handle() {
  HandleNeeded();
  return ControlHandle();
}

void TWinControl::HandleNeeded() {
  if (FHasView) return;
  if (FParent) {
    // The parent needs its view first. Creating it also creates those of its children, this one
    // among them, hence the second test.
    FParent->HandleNeeded();
    if (FHasView) return;
  }
  CreateViewTree();
}

void TWinControl::CreateViewTree() {
  if (FHasView) return;
  TControl::CreateViewTree();
  // Children follow their parent, so a child's view finds the parent's already made.
  for (int i = 0; i < ControlCount(); ++i) Controls(i)->CreateViewTree();
}

void TWinControl::DestroyViewTree() {
  if (!FHasView) return;
  for (int i = ControlCount() - 1; i >= 0; --i) Controls(i)->DestroyViewTree();
  TControl::DestroyViewTree();
}

void TWinControl::SetCtl3D(bool v) {
  FCtl3D = v;
  FParentCtl3D = false;
}

void TWinControl::SetParentCtl3D(bool v) {
  FParentCtl3D = v;
  // Copied once, at the moment of the call.
  if (v && FParent) FCtl3D = FParent->Ctl3D();
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::KeyDown(WORD& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(WORD& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::CMEnter(TMessage&) { DoEnter(); }

void TWinControl::CMExit(TMessage&) { DoExit(); }

namespace {
// The senders of key messages carry the shift state as set bits in LParam.
TShiftState ShiftOf(const TMessage& m) { return TShiftState::FromBits(static_cast<uint64_t>(m.LParam)); }
}  // namespace

// A key that the dialog handling takes (Tab, arrows, Enter, Escape) unless the control wants it.
void TWinControl::CNKeyDown(TMessage& m) {
  m.Result = 0;
  LRESULT mask = 0;
  switch (m.WParam) {
    case VK_TAB: mask = DLGC_WANTTAB; break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: mask = DLGC_WANTARROWS; break;
    case VK_RETURN:
    case VK_ESCAPE: mask = DLGC_WANTALLKEYS; break;
    default: break;
  }
  // Keys outside the switch, and keys the control claims in its dialog code, leave Result 0. Tab,
  // for instance, goes to the form only if DLGC_WANTTAB is missing. Result 1 reports that the
  // dialog handling used the key.
  if (mask == 0 || (Perform(WM_GETDLGCODE) & mask) != 0) return;
  TCustomForm* form = GetParentForm(this);
  if (form && form->Perform(CM_DIALOGKEY, m.WParam, m.LParam) != 0) m.Result = 1;
}

// A character that the control does not want may be an access key of the form's buttons.
void TWinControl::CNChar(TMessage& m) {
  m.Result = 0;
  if (Perform(WM_GETDLGCODE) & DLGC_WANTCHARS) return;
  TCustomForm* form = GetParentForm(this);
  if (form && form->Perform(CM_DIALOGCHAR, m.WParam, m.LParam) != 0) m.Result = 1;
}

// Unlike CNChar, this doesn't ask for the dialog code, so a control that wants characters still
// lets system characters reach the form.
void TWinControl::WMSysChar(TMessage& m) {
  m.Result = 0;
  TCustomForm* form = GetParentForm(this);
  if (form && form->Perform(CM_DIALOGCHAR, m.WParam, m.LParam) != 0) m.Result = 1;
}

void TWinControl::WMKeyDown(TMessage& m) {
  WORD key = static_cast<WORD>(m.WParam);
  KeyDown(key, ShiftOf(m));
  // The event gets the key by reference: setting it to 0 swallows it, and another value replaces
  // it for the default handling.
  if (key == 0) return;
  m.WParam = key;
  DefaultHandler(m);
}

void TWinControl::WMKeyUp(TMessage& m) {
  WORD key = static_cast<WORD>(m.WParam);
  KeyUp(key, ShiftOf(m));
  if (key == 0) return;
  m.WParam = key;
  DefaultHandler(m);
}

void TWinControl::WMChar(TMessage& m) {
  char ch = static_cast<char>(m.WParam);
  KeyPress(ch);
  if (ch == 0) return;
  // Going through unsigned char keeps codes above 127 positive. Where char is signed, 0xE9 would
  // otherwise be extended into a huge WPARAM.
  m.WParam = static_cast<unsigned char>(ch);
  DefaultHandler(m);
}

void TWinControl::WMGetDlgCode(TMessage& m) { m.Result = DialogCode(); }

// Offers the key to the children in index order, and windowed children pass it on to theirs. The
// first nonzero result ends the search.
void TWinControl::CMDialogKey(TMessage& m) {
  for (int i = 0; i < ControlCount(); ++i) {
    m.Result = Controls(i)->Perform(m.Msg, m.WParam, m.LParam);
    if (m.Result != 0) return;
  }
}

// The loop forwards m.Msg, so the same code serves characters.
void TWinControl::CMDialogChar(TMessage& m) { CMDialogKey(m); }

// Children that follow copy the font, which raises their own CM_FONTCHANGED and so reaches the
// next level. A child with its own font ends the chain for its subtree.
void TWinControl::CMFontChanged(TMessage&) { NotifyControls(CM_PARENTFONTCHANGED); }

void TWinControl::CMColorChanged(TMessage&) { NotifyControls(CM_PARENTCOLORCHANGED); }

// The window system's own handling of what no handler took: Alt+F4 closes the top-level window.
void TWinControl::DefaultHandler(TMessage& m) {
  // The shift state must be exactly Alt, so Alt+Shift+F4 does nothing here. An OnKeyDown handler
  // that sets the key to 0 keeps the form open, because WMKeyDown then never gets this far.
  if (m.Msg == WM_SYSKEYDOWN && m.WParam == VK_F4 && ShiftOf(m) == TShiftState{ssAlt}) {
    if (TCustomForm* form = GetParentForm(this)) form->Perform(WM_SYSCOMMAND, SC_CLOSE);
  }
}
