/*
 * Runs the life of forms and data modules: loading from resources, showing, focus, modal runs,
 * closing and destruction, with the screen's list of forms and the application's message loop.
 * Input enters through ViewInput, becomes messages performed on a control, and may end in a form
 * moving the focus or closing. Forms register with the global Screen and consult the global
 * Application, so many uses test these for null. Releasing a form only queues it, and a later turn
 * of the message loop frees it. RunProgram wraps the main block, then shuts the application down
 * and runs the exit procedures.
 */
#include "Forms.h"

#include "Resources.h"
#include "StdCtrls.h"
#include "WidgetSet.h"
#include "XPMan.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {
const char* const SCannotFocus = "Cannot focus a disabled or invisible window";

// Runs a form's or data module's own event; an exception goes to the default handler and the
// creation or destruction goes on.
void RunGuarded(TObject* sender, const TNotifyEvent& event) {
  if (!event) return;
  try {
    event(sender);
  } catch (const Exception& e) {
    Application->HandleException(sender, e);
  }
}

// Names the control now receiving the focus for the length of a block and puts the former value
// back on every way out, early returns and exceptions included.
struct TFocusingScope {
  TWinControl*& Slot;
  TWinControl* Saved;
  TFocusingScope(TWinControl*& slot, TWinControl* value) : Slot(slot), Saved(slot) { slot = value; }
  ~TFocusingScope() { Slot = Saved; }
};
}  // namespace

[[maybe_unused]] static const bool FormsRegistered = (RegisterClasses<TXPManifest>(), true);

// ---------------------------------------------------------------------------------------------
// TCustomForm

VCL_BEGIN_MESSAGE_MAP(TCustomForm)
VCL_MESSAGE(WM_CLOSE, WMClose)
VCL_MESSAGE(WM_SYSCOMMAND, WMSysCommand)
VCL_MESSAGE(CM_DIALOGKEY, CMDialogKey)
VCL_MESSAGE(CM_DIALOGCHAR, CMDialogChar)
VCL_END_MESSAGE_MAP(TCustomForm)

VCL_PUBLISHED(TCustomForm) {}

VCL_PUBLISHED(TForm) {
  Property("ActiveControl", &TForm::ActiveControl, &TForm::SetActiveControl);
  Property("BorderIcons", &TForm::BorderIcons, &TForm::SetBorderIcons);
  Property("BorderStyle", &TForm::BorderStyle, &TForm::SetBorderStyle);
  Property("Caption", &TForm::Caption, &TForm::SetCaption, TypeInfo_TCaption());
  Property("ClientHeight", &TForm::ClientHeight, &TForm::SetClientHeight);
  Property("ClientWidth", &TForm::ClientWidth, &TForm::SetClientWidth);
  Property("Color", &TForm::Color, &TForm::SetColor, TypeInfo_TColor());
  Property("Ctl3D", &TForm::Ctl3D, &TForm::SetCtl3D);
  Property("Enabled", &TForm::Enabled, &TForm::SetEnabled);
  Property("Font", &TForm::Font, &TForm::SetFont);
  Property("Icon", &TForm::Icon, &TForm::SetIcon);
  Property("OldCreateOrder", &TForm::OldCreateOrder, &TForm::SetOldCreateOrder);
  Property("ParentFont", &TForm::ParentFont, &TForm::SetParentFont);
  Property("PixelsPerInch", &TForm::PixelsPerInch, &TForm::SetPixelsPerInch);
  Property("Position", &TForm::Position, &TForm::SetPosition);
  Property("Scaled", &TForm::Scaled, &TForm::SetScaled);
  Property("ShowHint", &TForm::ShowHint, &TForm::SetShowHint);
  Property("TextHeight", &TForm::TextHeight, &TForm::SetTextHeight);
  Property("Visible", &TForm::Visible, &TForm::SetVisible);
  Property("WindowState", &TForm::WindowState, &TForm::SetWindowState);
  // Events are fields, not getter and setter pairs, so the same member serves for reading and
  // writing.
  Property("OnActivate", &TForm::OnActivate, &TForm::OnActivate);
  Property("OnClick", &TForm::OnClick, &TForm::OnClick);
  Property("OnClose", &TForm::OnClose, &TForm::OnClose);
  Property("OnCloseQuery", &TForm::OnCloseQuery, &TForm::OnCloseQuery);
  Property("OnCreate", &TForm::OnCreate, &TForm::OnCreate);
  Property("OnDblClick", &TForm::OnDblClick, &TForm::OnDblClick);
  Property("OnDeactivate", &TForm::OnDeactivate, &TForm::OnDeactivate);
  Property("OnDestroy", &TForm::OnDestroy, &TForm::OnDestroy);
  Property("OnHide", &TForm::OnHide, &TForm::OnHide);
  Property("OnKeyDown", &TForm::OnKeyDown, &TForm::OnKeyDown);
  Property("OnKeyPress", &TForm::OnKeyPress, &TForm::OnKeyPress);
  Property("OnKeyUp", &TForm::OnKeyUp, &TForm::OnKeyUp);
  Property("OnShow", &TForm::OnShow, &TForm::OnShow);
}

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner), FIcon(new TIcon) {
  SetVisibleFlag(false);
  // For a framed form, ClientWidth and ClientHeight take the same amounts off again, which gives a
  // client area of 320 by 240.
  SetBounds(0, 0, 320 + 2 * FrameWidth, 240 + CaptionHeight + 2 * FrameWidth);
  SetColor(clBtnFace);
  SetParentFont(false);
  if (Screen) Screen->AddForm(this);
}

TCustomForm::~TCustomForm() {
  if (Application) {
    // ProcessPosted checks a queued form by address alone, and a new form could come to lie at
    // this one's address, so the entry must go now.
    Application->CancelRelease(this);
    if (Application->FMainForm == this) Application->FMainForm = nullptr;
  }
  if (Screen) Screen->RemoveForm(this);
  FActiveControl = nullptr;
  FFocusedControl = nullptr;
  delete FIcon;
  FIcon = nullptr;
}

void TCustomForm::AfterConstruction() {
  const TClassInfo* cls = ClassInfo();
  // Forms of the two base classes load no resource. For another class, a failed load ends the
  // creation before OnCreate runs.
  if (cls != TForm::StaticClassInfo() && cls != TCustomForm::StaticClassInfo()) {
    if (!InitInheritedComponent(this, TForm::StaticClassInfo()))
      throw EResNotFound(Format("Resource %s not found", ClassName()));
  }
  // Comes after the loading because OnCreate is itself a published property that the resource can
  // set.
  DoCreate();
}

void TCustomForm::DoCreate() { RunGuarded(this, OnCreate); }

void TCustomForm::DoDestroy() { RunGuarded(this, OnDestroy); }

void TCustomForm::BeforeDestruction() {
  // Free and TApplication::Shutdown both call this; the flag keeps OnHide and OnDestroy from
  // running again on a second call.
  if (FDestroyDone) return;
  FDestroyDone = true;
  Destroying();
  if (Visible()) SetVisible(false);
  DoDestroy();
}

void TCustomForm::Free() {
  // The events must run while the object is still whole; ~TCustomForm does not raise them.
  BeforeDestruction();
  delete this;
}

// --- Focus

void TCustomForm::SetActiveControl(TWinControl* control) {
  if (FActiveControl == control) return;
  // The control must be another window of this form. During loading CanFocus is not asked, so a
  // resource may name a control that cannot take the focus yet. Null passes and clears the choice.
  if (control && (control == this || GetParentForm(control) != this || (!Loading() && !control->CanFocus())))
    throw EInvalidOperation(SCannotFocus);
  FActiveControl = control;
  // On an inactive form the choice is only stored; Activate picks it up later.
  if (!Loading() && FActive) SetFocus();
}

void TCustomForm::FocusControl(TWinControl* control) {
  bool wasActive = FActive;
  SetActiveControl(control);
  if (!wasActive) SetFocus();
}

bool TCustomForm::CanFocus() const { return Visible() && Enabled(); }

void TCustomForm::SetFocus() {
  if (!FActive) {
    if (!(Visible() && Enabled())) throw EInvalidOperation(SCannotFocus);
    // Activate chooses the target and moves the focus itself, so nothing is left to do here.
    Activate();
    return;
  }
  TWinControl* target = FActiveControl ? FActiveControl : this;
  SetFocusedWindow(target);
  SetFocusedControl(target);
}

// Walks the focus through the control tree: CM_EXIT goes to each control left, up to the first
// container that also holds the new one, then CM_ENTER to each control on the way down. From A in
// panel P to B in panel Q of the same form, the exits are A, P and the enters Q, B. False means
// that there was nothing to do or that a handler moved the focus elsewhere.
bool TCustomForm::SetFocusedControl(TWinControl* control) {
  if (!control || FFocusing == control) return false;
  // Each walk takes a new number. If this one holds 5 and an exit handler starts another focus
  // change, the count becomes 6, and the comparison after the message ends the outer walk, so the
  // handler's choice stands.
  unsigned count = ++FFocusCount;
  FActiveControl = control != this ? control : nullptr;
  // SetActiveForm deactivates the former form first, and only then does this one count as active.
  if (Screen && Screen->ActiveForm() != this) Screen->SetActiveForm(this), FActive = true;
  TFocusingScope focusing(FFocusing, control);
  if (!FFocusedControl) FFocusedControl = this;
  // Leave, from the innermost control outwards, every control that does not contain the new one.
  while (FFocusedControl && !FFocusedControl->ContainsControl(control)) {
    TWinControl* leaving = FFocusedControl;
    // Moved up before CM_EXIT is sent, so a handler that changes the focus starts from the
    // container and does not leave this control twice.
    FFocusedControl = leaving->Parent();
    leaving->Perform(CM_EXIT);
    if (count != FFocusCount) return false;
  }
  // Enter, from the outermost inwards, every control down to the new one.
  while (FFocusedControl != control) {
    // Climbs from the new control to the direct child of the container reached so far, which is
    // the next one to enter.
    TWinControl* next = control;
    while (next->Parent() != FFocusedControl) next = next->Parent();
    FFocusedControl = next;
    next->Perform(CM_ENTER);
    if (count != FFocusCount) return false;
  }
  return true;
}

void TCustomForm::DefocusControl(TWinControl* control, bool removing) {
  // A control being removed gets no CM_EXIT for this; the position jumps to its parent before any
  // walk starts from it.
  if (removing && control->ContainsControl(FFocusedControl)) FFocusedControl = control->Parent();
  if (control->ContainsControl(FActiveControl)) {
    FActiveControl = nullptr;
    // A form that is being destroyed does not take the focus back to itself.
    if (FActive && !IsDestroying()) {
      SetFocusedWindow(this);
      SetFocusedControl(this);
    }
  }
  // Catches a window focus that still lies inside the removed control after the steps above; an
  // inactive form gives it up altogether.
  if (removing && control->ContainsControl(FocusedWindow())) SetFocusedWindow(FActive ? this : nullptr);
}

void TCustomForm::Activate() {
  if (FActive) return;
  // The former form runs its OnDeactivate inside this call, ahead of this form's OnActivate.
  if (Screen) Screen->SetActiveForm(this);
  FActive = true;
  RunGuarded(this, OnActivate);
  // OnActivate may have hidden this form or activated another one; taking the focus now would undo
  // that.
  if (!FActive) return;
  TWinControl* target = FActiveControl;
  // A missing or unfocusable active control gives way to the first one that FindNextControl
  // offers, and failing that to the form itself.
  if (!target || !target->CanFocus()) target = FindNextControl(nullptr, true, true, false);
  if (!target) target = this;
  // Null stands for the form itself holding the focus, as in SetFocusedControl.
  FActiveControl = target != this ? target : nullptr;
  SetFocusedWindow(target);
  SetFocusedControl(target);
}

void TCustomForm::Deactivate() {
  if (!FActive) return;
  // Cleared before the event, so a handler sees the form as inactive. FActiveControl is kept, and
  // the next Activate tries it first.
  FActive = false;
  RunGuarded(this, OnDeactivate);
}

// --- Showing and closing

void TCustomForm::PlaceOnScreen() {
  TCustomForm* center = nullptr;
  switch (FPosition) {
    case poMainFormCenter: center = Application ? Application->MainForm() : nullptr; break;
    case poOwnerFormCenter: center = dynamic_cast<TCustomForm*>(Owner()); break;
    default: break;
  }
  // A form cannot be centred on itself. With no form to centre on, poMainFormCenter and
  // poOwnerFormCenter fall back to the middle of the screen.
  if (center == this) center = nullptr;
  if (center) {
    // With the other form at left 100 and 600 wide, a form 400 wide goes to 100 + (600 - 400) / 2
    // = 200.
    SetBounds(center->Left() + (center->Width() - Width()) / 2, center->Top() + (center->Height() - Height()) / 2,
              Width(), Height());
  } else if (FPosition == poScreenCenter || FPosition == poDesktopCenter || FPosition == poMainFormCenter ||
             FPosition == poOwnerFormCenter) {
    int32_t sw = Screen ? Screen->Width() : 1280;
    int32_t sh = Screen ? Screen->Height() : 1024;
    SetBounds((sw - Width()) / 2, (sh - Height()) / 2, Width(), Height());
  }
}

namespace {
// Whether the user's last input came from the keyboard (else from the mouse, or none yet).
bool gKeyboardInputLast = false;
}  // namespace

void TCustomForm::SetFocusMarks(bool v) {
  if (FFocusMarks == v) return;
  FFocusMarks = v;
  Changed(TViewProperty::FocusMarks);
}

void TCustomForm::SetVisible(bool v) {
  if (Visible() == v) return;
  if (v) {
    // The form starts with focus marks only if the user's last input was a key.
    FFocusMarks = gKeyboardInputLast;
    // Placed before the handle is made, so the window is created at its final position.
    PlaceOnScreen();
    HandleNeeded();
    SetVisibleFlag(true);
    Changed(TViewProperty::Visible);
    Perform(CM_VISIBLECHANGED, 1);
    RunGuarded(this, OnShow);
    // Checked again because an OnShow handler may have hidden or disabled the form.
    if (Visible() && Enabled()) Activate();
  } else {
    SetVisibleFlag(false);
    Changed(TViewProperty::Visible);
    Perform(CM_VISIBLECHANGED, 0);
    RunGuarded(this, OnHide);
    if (FActive) {
      Deactivate();
      // Without this, Screen would go on naming a hidden form as active when no other form can
      // take over.
      if (Screen && Screen->FActiveForm == this) Screen->FActiveForm = nullptr;
      TCustomForm* previous = Screen ? Screen->PreviousForm(this) : nullptr;
      if (previous) previous->Activate();
      else if (FocusedWindow() && GetParentForm(FocusedWindow()) == this) SetFocusedWindow(nullptr);
    }
  }
}

TModalResult TCustomForm::ShowModal() {
  // A form that is already shown, is disabled or is in a modal run cannot start one.
  if (Visible() || !Enabled() || FModal) throw EInvalidOperation("Cannot make a visible window modal");
  TCustomForm* previous = Screen ? Screen->ActiveForm() : nullptr;
  FModal = true;
  // Must come before Show: DisableTaskWindows passes over hidden forms, and that is what leaves
  // this one enabled.
  TTaskWindowList windows = DisableTaskWindows(nullptr);
  TModalResult result = mrNone;
  // Runs on both ways out. The windows are enabled before the former form is activated, and
  // HasForm comes before any use of that form because it may have been freed during the run.
  auto restore = [&] {
    EnableTaskWindows(windows);
    FModal = false;
    if (TWidgetSet* ws = WidgetSet()) ws->ModalChanged(this, false);
    if (previous && previous != this && Screen && Screen->HasForm(previous) && previous->Visible() &&
        !previous->IsDestroying())
      previous->Activate();
  };
  try {
    if (TWidgetSet* ws = WidgetSet()) ws->ModalChanged(this, true);
    Show();
    // Cleared after Show, so a value left from an earlier run does not end the loop at once.
    FModalResult = mrNone;
    try {
      do {
        Application->HandleMessage();
        // Termination ends the run with mrCancel and does not ask CloseQuery.
        if (Application->Terminated()) FModalResult = mrCancel;
        else if (FModalResult != mrNone) {
          // Closing may be refused (OnCloseQuery, OnClose with caNone): the run goes on.
          TCloseAction action = caNone;
          if (CloseQuery()) {
            action = caHide;
            DoClose(action);
          }
          // Resetting the result keeps the loop going after a refusal. With caFree the form is
          // only queued, so it can still be hidden and its result returned.
          if (action == caNone) FModalResult = mrNone;
          else if (action == caFree) Release();
        }
      } while (FModalResult == mrNone);
      result = FModalResult;
    } catch (...) {
      Hide();
      throw;
    }
    // The other windows are still disabled here, so SetVisible finds none of them to activate;
    // restore brings the former form back afterwards.
    Hide();
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return result;
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

void TCustomForm::Close() {
  // In a modal run only the result is set. The loop in ShowModal then asks CloseQuery and OnClose,
  // which would otherwise run twice.
  if (FModal) {
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  DoClose(action);
  if (action == caNone) return;
  // Closing the main form ends the application whatever the action, unless the close was refused
  // above.
  if (Application && Application->MainForm() == this) Application->Terminate();
  else if (action == caHide) Hide();
  else if (action == caMinimize) SetWindowState(wsMinimized);
  else Release();
}

void TCustomForm::Release() {
  // Deletion waits for the message loop because a form is often released from one of its own
  // handlers, whose code still uses it.
  if (Application) Application->PostRelease(this);
}

void TCustomForm::WMClose(TMessage&) { Close(); }

void TCustomForm::WMSysCommand(TMessage& m) {
  // The low four bits of a system command do not belong to the command itself, so they are masked
  // off before the comparison.
  if ((m.WParam & 0xFFF0) == SC_CLOSE) Perform(WM_CLOSE);
}

void TCustomForm::CMDialogKey(TMessage& m) {
  // Unpacks the shift state that ViewInput::KeyDown put into the message as bits.
  TShiftState shift = TShiftState::FromBits(static_cast<uint64_t>(m.LParam));
  bool plain = !shift.Contains(ssCtrl) && !shift.Contains(ssAlt);
  switch (m.WParam) {
    case VK_TAB:
      if (plain) {
        // Tab moves through the whole form, backwards with Shift; with Ctrl or Alt held it goes on
        // to the inherited handling.
        SelectNext(FActiveControl, !shift.Contains(ssShift), true);
        m.Result = 1;
        return;
      }
      break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      if (FActiveControl && FActiveControl->Parent()) {
        // Arrow keys stay within the active control's parent; right and down go forwards, left and
        // up backwards.
        FActiveControl->Parent()->SelectNext(FActiveControl, m.WParam == VK_RIGHT || m.WParam == VK_DOWN, false);
        m.Result = 1;
        return;
      }
      break;
    default: break;
  }
  InheritedMessage(TCustomForm::StaticClassInfo(), m);
}

void TCustomForm::CMDialogChar(TMessage& m) { InheritedMessage(TCustomForm::StaticClassInfo(), m); }

// --- Settings

namespace {
bool HasFrame(TFormBorderStyle s) { return s != bsNone; }
}  // namespace

int32_t TCustomForm::ClientWidth() const { return Width() - (HasFrame(FBorderStyle) ? 2 * FrameWidth : 0); }

int32_t TCustomForm::ClientHeight() const {
  // The frame counts at top and bottom, the caption once; SetClientHeight adds the same sum, and
  // the two must stay in step.
  return Height() - (HasFrame(FBorderStyle) ? 2 * FrameWidth + CaptionHeight : 0);
}

void TCustomForm::SetClientWidth(int32_t v) { SetWidth(v + (HasFrame(FBorderStyle) ? 2 * FrameWidth : 0)); }

void TCustomForm::SetClientHeight(int32_t v) {
  SetHeight(v + (HasFrame(FBorderStyle) ? 2 * FrameWidth + CaptionHeight : 0));
}

void TCustomForm::SetBorderStyle(TFormBorderStyle v) {
  if (FBorderStyle == v) return;
  // The client size is read under the old style and set again under the new one, so the outer size
  // gives way. Changing to bsNone lowers the height by 2 * FrameWidth + CaptionHeight and leaves
  // the client area as it was.
  int32_t cw = ClientWidth();
  int32_t ch = ClientHeight();
  FBorderStyle = v;
  SetClientWidth(cw);
  SetClientHeight(ch);
  Changed(TViewProperty::Style);
}

void TCustomForm::SetBorderIcons(TBorderIcons v) {
  FBorderIcons = v;
  Changed(TViewProperty::Style);
}

void TCustomForm::SetWindowState(TWindowState v) {
  FWindowState = v;
  Changed(TViewProperty::Style);
}

// ---------------------------------------------------------------------------------------------
// TDataModule

VCL_PUBLISHED(TDataModule) {
  Property("OldCreateOrder", &TDataModule::OldCreateOrder, &TDataModule::SetOldCreateOrder);
  Property("OnCreate", &TDataModule::OnCreate, &TDataModule::OnCreate);
  Property("OnDestroy", &TDataModule::OnDestroy, &TDataModule::OnDestroy);
  Property("Left", &TDataModule::Left, &TDataModule::SetLeft);
  Property("Top", &TDataModule::Top, &TDataModule::SetTop);
  Property("Height", &TDataModule::Height, &TDataModule::SetHeight);
  Property("Width", &TDataModule::Width, &TDataModule::SetWidth);
}

TDataModule::TDataModule(TComponent* owner) : TComponent(owner) {}

TDataModule::~TDataModule() = default;

void TDataModule::AfterConstruction() {
  // A plain TDataModule loads nothing; a derived one must have its resource, and OnCreate runs
  // only after the loading has succeeded.
  if (ClassInfo() != TDataModule::StaticClassInfo()) {
    if (!InitInheritedComponent(this, TDataModule::StaticClassInfo()))
      throw EResNotFound(Format("Resource %s not found", ClassName()));
  }
  RunGuarded(this, OnCreate);
}

void TDataModule::BeforeDestruction() {
  if (FDestroyDone) return;
  FDestroyDone = true;
  Destroying();
  RunGuarded(this, OnDestroy);
}

void TDataModule::Free() {
  BeforeDestruction();
  delete this;
}

// ---------------------------------------------------------------------------------------------
// TScreen

TCustomForm* TScreen::Forms(int index) const {
  if (index < 0 || index >= FormCount()) throw EListError(Format("List index out of bounds (%d)", index));
  return FForms[static_cast<std::size_t>(index)];
}

bool TScreen::HasForm(const TCustomForm* form) const {
  // Compares addresses and never looks into the form, so callers may ask about a pointer whose
  // form has already been freed.
  return std::find(FForms.begin(), FForms.end(), form) != FForms.end();
}

TWinControl* TScreen::ActiveControl() const { return FActiveForm ? FActiveForm->ActiveControl() : nullptr; }

void TScreen::AddForm(TCustomForm* form) { FForms.push_back(form); }

void TScreen::RemoveForm(TCustomForm* form) {
  // The form leaves both lists before PreviousForm is asked, so it cannot be chosen as its own
  // successor.
  FForms.erase(std::remove(FForms.begin(), FForms.end(), form), FForms.end());
  FActivation.erase(std::remove(FActivation.begin(), FActivation.end(), form), FActivation.end());
  if (FActiveForm == form) {
    FActiveForm = nullptr;
    if (TCustomForm* previous = PreviousForm(form)) previous->Activate();
  }
}

void TScreen::SetActiveForm(TCustomForm* form) {
  if (FActiveForm == form) return;
  TCustomForm* old = FActiveForm;
  // Set before the old form is deactivated, so its OnDeactivate handler already finds the new form
  // active.
  FActiveForm = form;
  // Keeps each form once, the latest at the end: after A, B, C, activating A again gives B, C, A.
  FActivation.erase(std::remove(FActivation.begin(), FActivation.end(), form), FActivation.end());
  FActivation.push_back(form);
  if (old) old->Deactivate();
}

TCustomForm* TScreen::PreviousForm(const TCustomForm* except) const {
  // Searches from the latest activation backwards. Hidden, disabled and dying forms are skipped,
  // so during a modal run the windows it disabled are not chosen.
  for (auto it = FActivation.rbegin(); it != FActivation.rend(); ++it) {
    TCustomForm* f = *it;
    if (f != except && f->Visible() && f->Enabled() && !f->IsDestroying()) return f;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// TApplication

namespace {
std::vector<std::function<void()>>& InitProcs() {
  // A static inside the function is built on first use, so other files can add procedures during
  // their own static initialisation.
  static std::vector<std::function<void()>> procs;
  return procs;
}
std::vector<std::function<void()>>& ExitProcs() {
  static std::vector<std::function<void()>> procs;
  return procs;
}
}  // namespace

void TApplication::AddInitProc(std::function<void()> proc) { InitProcs().push_back(std::move(proc)); }

void AddExitProc(std::function<void()> proc) { ExitProcs().push_back(std::move(proc)); }

TApplication::TApplication(TComponent* owner) : TComponent(owner), FIcon(new TIcon) {}

TApplication::~TApplication() {
  // The owned components are destroyed here, while the application object and its icon still
  // exist.
  Shutdown();
  delete FIcon;
}

void TApplication::Initialize() {
  for (auto& proc : InitProcs()) proc();
  LoadIcon();
}

void TApplication::LoadIcon() const {
  if (FIconLoaded) return;
  // Set before the attempt, so a missing or broken icon is not looked for again on each call of
  // Icon.
  FIconLoaded = true;
  if (!FindResourceData("MAINICON", TResourceType::Icon)) return;
  try {
    FIcon->LoadFromResourceName("MAINICON");
  } catch (const Exception&) {
    // A broken icon leaves the application without one.
  }
}

TIcon* TApplication::Icon() const {
  LoadIcon();
  return FIcon;
}

void TApplication::FormCreated(TComponent* instance) {
  // The first TForm created becomes the main form; data modules and later forms leave it
  // unchanged.
  if (FMainForm) return;
  if (auto* form = dynamic_cast<TForm*>(instance)) {
    form->HandleNeeded();
    FMainForm = form;
  }
}

void TApplication::Run() {
  // Without a main form there is nothing to show, and the program goes straight on to its end.
  if (!FMainForm) return;
  FMainForm->Show();
  while (!FTerminated) {
    try {
      HandleMessage();
    } catch (const Exception& e) {
      // An exception ends only the handling of one message; the loop then continues.
      HandleException(this, e);
    }
  }
}

bool TApplication::ProcessPosted() {
  if (FPostedReleases.empty()) return false;
  TCustomForm* form = FPostedReleases.front();
  // Taken off the queue before Free, because the form's events may queue or process further
  // releases.
  FPostedReleases.erase(FPostedReleases.begin());
  if (Screen && Screen->HasForm(form)) form->Free();
  return true;
}

void TApplication::HandleMessage() {
  // A turn frees one queued form or handles the widget set's messages, not both, so ShowModal
  // checks its result after each release.
  if (ProcessPosted()) return;
  TWidgetSet* ws = WidgetSet();
  if (!ws) throw EInvalidOperation("No widget set is installed");
  ws->HandleMessage();
}

void TApplication::ProcessMessages() {
  // Queued forms are freed both before and after the widget set's messages, since handling those
  // may queue more.
  while (ProcessPosted()) {
  }
  if (TWidgetSet* ws = WidgetSet()) ws->ProcessMessages();
  while (ProcessPosted()) {
  }
}

void TApplication::PostRelease(TCustomForm* form) {
  // A form is queued once, however often its release is asked for.
  if (std::find(FPostedReleases.begin(), FPostedReleases.end(), form) == FPostedReleases.end())
    FPostedReleases.push_back(form);
}

void TApplication::CancelRelease(TCustomForm* form) {
  FPostedReleases.erase(std::remove(FPostedReleases.begin(), FPostedReleases.end(), form), FPostedReleases.end());
}

AnsiString TApplication::ExeName() const {
  char buf[4096];
  // The link's text comes without a terminating zero, so the returned length marks its end. A
  // failed read gives an empty name.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return AnsiString();
  return Utf8ToAnsi(std::string_view(buf, static_cast<std::size_t>(n)));
}

AnsiString TApplication::Title() const {
  if (!FTitle.empty()) return FTitle;
  AnsiString name = ExtractFileName(ExeName());
  // Cuts at the first dot and lowers all but the first letter: DEMO.TOOL.exe becomes DEMO and then
  // Demo.
  std::size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  if (name.size() > 1) name = AnsiString(name.substr(0, 1)) + AnsiLowerCase(name.substr(1));
  return name;
}

void TApplication::HandleException(TObject* sender, const Exception& e) {
  // EAbort ends an operation silently: neither OnException nor a message box sees it.
  if (e.Is<EAbort>()) return;
  if (OnException) OnException(sender, e);
  else ShowException(e);
}

void TApplication::ShowException(const Exception& e) {
  if (TWidgetSet* ws = WidgetSet()) ws->ShowMessageBox(Handle(), Title(), e.Message(), TBoxIcon::Error);
  else std::fprintf(stderr, "%s\n", AnsiToUtf8(e.Message()).c_str());
}

bool TApplication::HelpContext(THelpContext context) {
  bool callHelp = true;
  if (OnHelp) return OnHelp(HELP_CONTEXT, context, callHelp);
  return false;
}

void TApplication::Shutdown() {
  // RunProgram, RecreateApplication and the destructor may each call this; only the first call
  // does the work.
  if (FShutDown) return;
  FShutDown = true;
  FShowHint = false;
  FPostedReleases.clear();
  Destroying();
  // The count is read anew on each turn, because destroying one component may take others with it.
  while (ComponentCount() > 0) {
    TComponent* c = Components(ComponentCount() - 1);
    // Called explicitly so that forms and data modules run their destroy events while still whole.
    c->BeforeDestruction();
    delete c;
  }
  FMainForm = nullptr;
}

// Both pointers are null until static initialisation reaches these lines, which code run earlier
// has to allow for.
TScreen* Screen = new TScreen(nullptr);
TApplication* Application = new TApplication(nullptr);

void RecreateApplication() {
  TApplication* old = Application;
  // The owned forms must go while Screen still exists, since each one removes itself from its
  // lists.
  old->Shutdown();
  delete old;
  delete Screen;
  Screen = new TScreen(nullptr);
  Application = new TApplication(nullptr);
}

int RunProgram(const std::function<void()>& mainBlock) {
  int exitCode = 0;
  try {
    mainBlock();
  } catch (const Exception& e) {
    AnsiString text = Format("Exception %s in module %s.\n%s", e.ClassName(), ExtractFileName(Application->ExeName()),
                             e.Message());
    if (TWidgetSet* ws = WidgetSet()) ws->ShowMessageBox(nullptr, "Application Error", text, TBoxIcon::Error);
    else std::fprintf(stderr, "Application Error: %s\n", AnsiToUtf8(text).c_str());
    exitCode = 1;
  }
  // Runs after a failed main block too, and destroys the owned forms before the exit procedures
  // start.
  Application->Shutdown();
  auto& procs = ExitProcs();
  while (!procs.empty()) {
    // Taken off the list before it runs, so a procedure may add another, which then runs next. The
    // last one added runs first.
    auto proc = std::move(procs.back());
    procs.pop_back();
    proc();
  }
  return exitCode;
}

// ---------------------------------------------------------------------------------------------

struct TTaskWindowListData {
  // Holds only the forms that DisableTaskWindows itself disabled. A nested modal run thus leaves
  // alone what the outer run disabled.
  std::vector<TCustomForm*> Forms;
};

TTaskWindowList DisableTaskWindows(HWND activeWindow) {
  auto* list = new TTaskWindowListData;
  if (!Screen) return list;
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    if (f->ControlHandle() == activeWindow || !f->Visible() || !f->Enabled()) continue;
    f->SetEnabled(false);
    list->Forms.push_back(f);
  }
  return list;
}

void EnableTaskWindows(TTaskWindowList list) {
  if (!list) return;
  // Forms freed since the list was made are skipped. The list is deleted below, so it can be used
  // only once.
  for (TCustomForm* f : list->Forms)
    if (Screen && Screen->HasForm(f)) f->SetEnabled(true);
  delete list;
}

// ---------------------------------------------------------------------------------------------
// Input that a widget set reports.

namespace {
// Stops exceptions of type Exception at the border to the widget set by handing them to the
// application's handler.
template <class F> void Deliver(TObject* sender, F&& work) {
  try {
    work();
  } catch (const Exception& e) {
    Application->HandleException(sender, e);
  }
}

TWinControl* KeyTarget(TWinControl* target) {
  // A null target means the window that holds the focus.
  TWinControl* t = target ? target : FocusedWindow();
  if (!t || !t->CanClick()) return nullptr;  // a disabled window takes no input
  return t;
}

void ViewFollowsFocus() {
  // A handler may have refused or redirected a focus change, so the view is set back to the
  // control that really has the focus.
  if (TWidgetSet* ws = WidgetSet()) ws->FocusView(FocusedWindow());
}

struct TClickFocusScope {
  TClickFocusScope() { SetClickFocusing(true); }
  ~TClickFocusScope() { SetClickFocusing(false); }
};

// Keyboard navigation and Alt make the form show its focus marks.
void NoteKeyDown(TWinControl* target, WORD key) {
  gKeyboardInputLast = true;
  switch (key) {
    case VK_TAB:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_MENU:
      if (TCustomForm* form = GetParentForm(target)) form->SetFocusMarks(true);
      break;
    default: break;
  }
}
}  // namespace

bool ViewInput::KeyDown(TWinControl* target, WORD key, TShiftState shift) {
  TWinControl* t = KeyTarget(target);
  // A key without an enabled target counts as taken.
  if (!t) return true;
  NoteKeyDown(t, key);
  bool taken = false;
  Deliver(t, [&] {
    LPARAM bits = static_cast<LPARAM>(shift.Bits());
    // With Alt held the dialog stage is skipped, and the key is reported as not taken.
    if (shift.Contains(ssAlt)) {
      t->Perform(WM_SYSKEYDOWN, key, bits);
      return;
    }
    // A dialog key whose handling failed (a Tab whose exit was refused) was taken all the same:
    // no character follows it.
    try {
      taken = t->Perform(CN_KEYDOWN, key, bits) != 0;
    } catch (...) {
      taken = true;
      throw;
    }
    if (taken) return;
    t->Perform(WM_KEYDOWN, key, bits);
  });
  return taken;
}

void ViewInput::KeyUp(TWinControl* target, WORD key, TShiftState shift) {
  TWinControl* t = KeyTarget(target);
  if (!t) return;
  Deliver(t, [&] { t->Perform(shift.Contains(ssAlt) ? WM_SYSKEYUP : WM_KEYUP, key, static_cast<LPARAM>(shift.Bits())); });
}

void ViewInput::Char(TWinControl* target, char ch, TShiftState shift) {
  TWinControl* t = KeyTarget(target);
  if (!t) return;
  Deliver(t, [&] {
    // Going through unsigned char keeps codes above 127 positive: 0xE9 arrives as 233, not as a
    // sign-extended value.
    WPARAM code = static_cast<unsigned char>(ch);
    LPARAM bits = static_cast<LPARAM>(shift.Bits());
    if (shift.Contains(ssAlt)) {
      t->Perform(CN_SYSCHAR, code, bits);
      return;
    }
    // The CN_CHAR stage comes first; a nonzero answer means that the character is used up and
    // WM_CHAR is not sent.
    if (t->Perform(CN_CHAR, code, bits) != 0) return;
    t->Perform(WM_CHAR, code, bits);
  });
}

void ViewInput::Click(TControl* target) {
  gKeyboardInputLast = false;
  if (!target || !target->CanClick()) return;
  Deliver(target, [&] {
    auto* w = dynamic_cast<TWinControl*>(target);
    if (w && w->ClickFocuses() && !w->Focused()) {
      {
        // Marks the focus change as caused by a click for just as long as SetFocus runs, even if
        // an exit handler throws.
        TClickFocusScope scope;
        w->SetFocus();
      }
      // A control that refused to let the focus go cancels the click.
      if (!w->Focused()) return;
    }
    target->Click();
  });
  // Stands outside Deliver, so the view is put right even when the focus change or the click
  // failed.
  ViewFollowsFocus();
}

void ViewInput::FocusRequest(TWinControl* target) {
  // A focus request that arrives during a click counts as mouse input, so a form shown next starts
  // without focus marks.
  if (ClickFocusing()) gKeyboardInputLast = false;
  if (target && target->CanClick()) {
    Deliver(target, [&] {
      if (target->CanFocus()) target->SetFocus();
    });
  }
  ViewFollowsFocus();
}

void ViewInput::CloseBox(TCustomForm* form) {
  if (!form || !form->Enabled()) return;
  // Takes the path of a system command, through WMSysCommand and WMClose to Close, so message
  // handlers on the way get their turn.
  Deliver(form, [&] { form->Perform(WM_SYSCOMMAND, SC_CLOSE); });
}

void ViewInput::Quit() {
  // No form is asked: Run leaves its loop, and a modal run ends with mrCancel.
  if (Application) Application->Terminate();
}

void ViewInput::TextEdited(TCustomEdit* edit, const AnsiString& text) {
  // Text for an edit that takes no input is dropped before UserEdited sees it.
  if (!edit || !edit->CanClick()) return;
  Deliver(edit, [&] { edit->UserEdited(text); });
}
