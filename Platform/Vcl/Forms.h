// Forms, data modules, the screen and the application object.
#pragma once

#include "Controls.h"
#include "Graphics.h"

#include <functional>
#include <vector>

class TWidgetSet;


VCL_ENUM(TBorderIcon, biSystemMenu, biMinimize, biMaximize, biHelp)
VCL_SET(TBorderIcons, TBorderIcon)
VCL_ENUM(TPosition, poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
         poDesktopCenter, poMainFormCenter, poOwnerFormCenter)
VCL_ENUM(TCloseAction, caNone, caHide, caFree, caMinimize)
VCL_ENUM(TWindowState, wsNormal, wsMinimized, wsMaximized)

VCL_EVENT_TYPE(TCloseEvent, void(TObject* Sender, TCloseAction& Action))
VCL_EVENT_TYPE(TCloseQueryEvent, void(TObject* Sender, bool& CanClose))

// ---------------------------------------------------------------------------------------------

class TCustomForm : public TWinControl {
  RTL_CLASS_INFO(TCustomForm, TWinControl)
  VCL_MESSAGE_MAP()
public:
  // An empty form, without its class's resource (the platform's CreateNew).
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;

  // A form of class T built from its resource, with OnCreate run (the platform's Create).
  template <class T> static T* Create(TComponent* owner) { return CreateComponent<T>(owner); }
  // Loads the resource of a class derived from TForm (EResNotFound when it has none); then OnCreate.
  void AfterConstruction() override;
  // Runs OnDestroy once; Free, Release and the owner's destruction call it before deleting.
  void BeforeDestruction() override;
  void Free();

  // --- Focus
  TWinControl* ActiveControl() const { return FActiveControl; }
  // EInvalidOperation "Cannot focus a disabled or invisible window" for a control that can't take
  // the focus while the form is shown.
  void SetActiveControl(TWinControl* control);
  // Gives `control` the focus now when the form is active, else when it is next activated.
  void FocusControl(TWinControl* control);
  // Moves the focus inside the form to `control`: CM_EXIT to each control that it leaves, from the
  // innermost outwards, then CM_ENTER to each that it enters, from the outermost inwards. A
  // handler that moves the focus itself ends this change; returns false then.
  bool SetFocusedControl(TWinControl* control);
  // `control` leaves the form (removed or hidden): the focus moves to its parent.
  void DefocusControl(TWinControl* control, bool removing);
  // The control that the focus entered last (the form itself when none).
  TWinControl* FocusedControl() const { return FFocusedControl; }
  bool Active() const { return FActive; }
  void SetFocus() override;
  bool CanFocus() const override;

  // --- Showing and closing
  void SetVisible(bool v) override;
  // Shows the form modally and runs the message loop until its ModalResult is set; returns it.
  // EInvalidOperation "Cannot make a visible window modal" for a form that is shown already.
  virtual TModalResult ShowModal();
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult v) { FModalResult = v; }
  bool Modal() const { return FModal; }
  // Whether the form's controls show where the focus is (a focused button's focus mark). As the
  // window system keeps its keyboard cues: hidden until the keyboard moves the focus or Alt is
  // pressed in the form, and shown from the start in a form that appears after keyboard input.
  bool FocusMarks() const { return FFocusMarks; }
  void SetFocusMarks(bool v);
  // A modal form ends with mrCancel; the main form ends the application; another form hides.
  void Close();
  virtual bool CloseQuery();
  // Frees the form once the message loop has finished with it.
  void Release();

  // --- Settings
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle v);
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons v);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition v) { FPosition = v; }
  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState v);
  bool OldCreateOrder() const { return FOldCreateOrder; }
  void SetOldCreateOrder(bool v) { FOldCreateOrder = v; }
  TIcon* Icon() const { return FIcon; }
  void SetIcon(const TIcon* icon) { FIcon->Assign(icon); }
  int32_t PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int32_t v) { FPixelsPerInch = v; }
  int32_t TextHeight() const { return FTextHeight; }
  void SetTextHeight(int32_t v) { FTextHeight = v; }
  bool Scaled() const { return FScaled; }
  void SetScaled(bool v) { FScaled = v; }

  // The client area; the frame around it has the model's fixed metrics.
  int32_t ClientWidth() const override;
  int32_t ClientHeight() const override;
  void SetClientWidth(int32_t v) override;
  void SetClientHeight(int32_t v) override;
  static constexpr int32_t FrameWidth = 3;      // each side
  static constexpr int32_t CaptionHeight = 19;  // the caption bar

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

protected:
  virtual void DoCreate();
  virtual void DoDestroy();
  virtual void DoClose(TCloseAction& action);
  // The model's activation: the form becomes the one with the focus.
  void Activate();
  void Deactivate();
  void PlaceOnScreen();

  void WMClose(TMessage& m);
  void WMSysCommand(TMessage& m);
  void CMDialogKey(TMessage& m);
  void CMDialogChar(TMessage& m);

private:
  friend class TScreen;
  friend class TApplication;
  TWinControl* FActiveControl = nullptr;
  TWinControl* FFocusedControl = nullptr;
  unsigned FFocusCount = 0;
  TWinControl* FFocusing = nullptr;  // the control that SetFocusedControl is entering
  bool FActive = false;
  bool FModal = false;
  bool FFocusMarks = false;
  bool FDestroyDone = false;
  bool FPlaced = false;
  TModalResult FModalResult = mrNone;
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
  TPosition FPosition = poDesigned;
  TWindowState FWindowState = wsNormal;
  bool FOldCreateOrder = false;
  bool FScaled = true;
  int32_t FPixelsPerInch = 96;
  int32_t FTextHeight = 13;
  TIcon* FIcon;
};

class TForm : public TCustomForm {
  RTL_CLASS_INFO(TForm, TCustomForm)
public:
  explicit TForm(TComponent* owner) : TCustomForm(owner) {}
};

// ---------------------------------------------------------------------------------------------

class TDataModule : public TComponent {
  RTL_CLASS_INFO(TDataModule, TComponent)
public:
  // An empty data module, without its class's resource.
  explicit TDataModule(TComponent* owner);
  ~TDataModule() override;

  template <class T> static T* Create(TComponent* owner) { return CreateComponent<T>(owner); }
  // Loads the resource of a class derived from TDataModule; then OnCreate.
  void AfterConstruction() override;
  // Runs OnDestroy before any component of the module goes. A module whose construction failed
  // is deleted without it.
  void BeforeDestruction() override;
  void Free();

  bool OldCreateOrder() const { return FOldCreateOrder; }
  void SetOldCreateOrder(bool v) { FOldCreateOrder = v; }
  // Design-time placement; stored and read.
  int32_t Left() const { return FLeft; }
  void SetLeft(int32_t v) { FLeft = v; }
  int32_t Top() const { return FTop; }
  void SetTop(int32_t v) { FTop = v; }
  int32_t Height() const { return FHeight; }
  void SetHeight(int32_t v) { FHeight = v; }
  int32_t Width() const { return FWidth; }
  void SetWidth(int32_t v) { FWidth = v; }

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;

private:
  bool FOldCreateOrder = false;
  bool FDestroyDone = false;
  int32_t FLeft = 0, FTop = 0, FHeight = 0, FWidth = 0;
};

// ---------------------------------------------------------------------------------------------

// The forms of the application and the one that is active.
class TScreen : public TComponent {
  RTL_CLASS_INFO(TScreen, TComponent)
public:
  explicit TScreen(TComponent* owner) : TComponent(owner) {}
  int FormCount() const { return static_cast<int>(FForms.size()); }
  TCustomForm* Forms(int index) const;
  bool HasForm(const TCustomForm* form) const;
  TCustomForm* ActiveForm() const { return FActiveForm; }
  // The control with the focus in the active form.
  TWinControl* ActiveControl() const;
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  void SetSize(int32_t width, int32_t height) {
    FWidth = width;
    FHeight = height;
  }

private:
  friend class TCustomForm;
  void AddForm(TCustomForm* form);
  void RemoveForm(TCustomForm* form);
  void SetActiveForm(TCustomForm* form);
  // The most recently active form that is still shown, other than `except`.
  TCustomForm* PreviousForm(const TCustomForm* except) const;
  std::vector<TCustomForm*> FForms;
  std::vector<TCustomForm*> FActivation;  // most recent last
  TCustomForm* FActiveForm = nullptr;
  int32_t FWidth = 1280;
  int32_t FHeight = 1024;
};

// ---------------------------------------------------------------------------------------------

VCL_EVENT_TYPE(TExceptionEvent, void(TObject* Sender, const Exception& E))
VCL_EVENT_TYPE(THelpEvent, bool(WORD Command, int32_t Data, bool& CallHelp))

constexpr WORD HELP_CONTEXT = 0x0001;

class TApplication : public TComponent {
  RTL_CLASS_INFO(TApplication, TComponent)
public:
  explicit TApplication(TComponent* owner);
  ~TApplication() override;

  // The platform's initialization chain: runs each routine added by AddInitProc once.
  void Initialize();
  // Builds a form or data module of class T owned by the application into `reference`; the
  // reference is set before the resource loads and OnCreate runs, and cleared when that fails.
  // The first form created becomes the main form.
  template <class T> void CreateForm(T*& reference) {
    T* instance = new T(this);
    reference = instance;
    try {
      instance->AfterConstruction();
    } catch (...) {
      reference = nullptr;
      delete instance;
      throw;
    }
    FormCreated(instance);
  }
  // Shows the main form and runs the message loop until the application terminates.
  void Run();
  void Terminate() { FTerminated = true; }
  bool Terminated() const { return FTerminated; }
  // One turn of the message loop: the model's posted work first, else the widget set's next input.
  void HandleMessage();
  // Delivers what is pending without waiting.
  void ProcessMessages();

  TCustomForm* MainForm() const { return FMainForm; }
  // The application window's handle: the owner of the system boxes.
  HWND Handle() const { return reinterpret_cast<HWND>(const_cast<TApplication*>(this)); }
  // The program's icon resource MAINICON, when it has one.
  TIcon* Icon() const;
  void SetIcon(const TIcon* icon) { Icon()->Assign(icon); }
  // The executable's file name up to its first point, every letter after the first in lower case,
  // until a title is set.
  AnsiString Title() const;
  void SetTitle(const AnsiString& title) { FTitle = title; }
  AnsiString ExeName() const;
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool v) { FShowHint = v; }

  // The default exception handler: OnException when assigned, else a box with the exception's
  // text under the application's title. EAbort is silent.
  void HandleException(TObject* sender, const Exception& e);
  void ShowException(const Exception& e);
  // Asks the help system for a topic; OnHelp decides. There is no help file here.
  bool HelpContext(THelpContext context);

  TExceptionEvent OnException;
  THelpEvent OnHelp;

  // The program's end: every component marked as being destroyed, then each freed newest first.
  void Shutdown();
  // Work for later turns of the loop (Release).
  void PostRelease(TCustomForm* form);
  void CancelRelease(TCustomForm* form);

  // Routines that Initialize runs, in the order added.
  static void AddInitProc(std::function<void()> proc);

private:
  friend class TCustomForm;
  void FormCreated(TComponent* instance);
  bool ProcessPosted();
  void LoadIcon() const;
  mutable bool FIconLoaded = false;
  TCustomForm* FMainForm = nullptr;
  TIcon* FIcon;
  AnsiString FTitle;
  bool FTerminated = false;
  bool FShowHint = true;
  bool FShutDown = false;
  std::vector<TCustomForm*> FPostedReleases;
};

extern TApplication* Application;
extern TScreen* Screen;

// Replaces the application and screen objects with fresh ones (the old ones are shut down).
void RecreateApplication();

// Runs a program's main block the way the platform does: an exception that escapes it shows the
// "Application Error" box naming the exception's class and text, and makes the exit code 1. Then
// the application shuts down and the exit routines run, newest first. Returns the exit code.
int RunProgram(const std::function<void()>& mainBlock);
// Work for the program's end, after the application's shut-down (the units' finalization).
void AddExitProc(std::function<void()> proc);

// ---------------------------------------------------------------------------------------------
// The thread's top-level windows around a modal box.

struct TTaskWindowListData;
using TTaskWindowList = TTaskWindowListData*;
// Disables every shown and enabled form other than `activeWindow`; returns the list of them.
TTaskWindowList DisableTaskWindows(HWND activeWindow);
// Enables again each listed form that still exists, and frees the list.
void EnableTaskWindows(TTaskWindowList list);
