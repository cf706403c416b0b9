// A widget set without windows, for tests: the test queues the user's input and the answers of
// the system boxes before the code under test runs. A message loop that finds nothing queued
// throws EHeadlessInputExhausted at once, so nothing waits for input that can never come.
#pragma once

#include "Forms.h"
#include "WidgetSet.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

// Not an Exception of the platform: the default exception handler does not swallow it.
class EHeadlessInputExhausted : public std::logic_error {
public:
  using std::logic_error::logic_error;
};

class THeadlessWidgetSet : public TWidgetSet {
public:
  // --- Input, delivered in the order queued, one item per turn of a message loop. A null target
  // means the control that has the model's focus when the item is delivered.

  // A key as a keyboard gives it: key down; then, unless the form took it as a dialog key, the
  // character it types (Enter 13, Escape 27, Tab 9, Backspace 8, letters and digits; with Ctrl a
  // letter types its control code; with Alt a letter is an access key); then key up.
  void QueueKey(WORD key, TShiftState shift = {}, TWinControl* target = nullptr);
  void QueueKeyDown(WORD key, TShiftState shift = {}, TWinControl* target = nullptr);
  void QueueKeyUp(WORD key, TShiftState shift = {}, TWinControl* target = nullptr);
  // One character (cp1251) without a key; with ssAlt an access key.
  void QueueChar(char ch, TShiftState shift = {}, TWinControl* target = nullptr);
  // Each character of the text, one turn each.
  void QueueText(const AnsiString& text, TWinControl* target = nullptr);
  void QueueClick(TControl* target);
  void QueueFocus(TWinControl* target);
  // The close box of `form` (null: the active form when delivered).
  void QueueCloseBox(TCustomForm* form = nullptr);
  void QueueAltF4();
  void QueueQuit();
  // Any work at that turn of the loop (to look at the model while a modal form is up).
  void QueueAction(std::function<void()> action);

  std::size_t PendingInput() const { return FInput.size(); }
  void ClearInput() { FInput.clear(); }

  // --- Answers of the system boxes, each used once, in order. Nothing means Cancel.
  void QueueOpenFileAnswer(std::optional<AnsiString> fileName);
  void QueueFolderAnswer(std::optional<AnsiString> path);
  // A name as the file system gives it (UTF-8), converted at the box's edge as a real widget set
  // converts it: one that cp1251 cannot hold raises EEncodingError from the box.
  void QueueLocalOpenFileAnswer(std::string localName);
  void QueueLocalFolderAnswer(std::string localPath);
  void QueueComputerAnswer(std::optional<AnsiString> name);

  // --- What the model showed.
  struct TMessageBoxRecord {
    HWND Owner;
    AnsiString Caption;
    AnsiString Text;
    TBoxIcon Icon;
  };
  struct TFolderBoxRecord {
    HWND Owner;
    AnsiString Title;
    UINT Flags;
    AnsiString StatusText;                // as the callback left it
    std::optional<AnsiString> Selection;  // the initial selection that the callback set
  };
  const std::vector<TMessageBoxRecord>& MessageBoxes() const { return FMessageBoxes; }
  const std::vector<TOpenFileRequest>& OpenFileRequests() const { return FOpenFileRequests; }
  const std::vector<TFolderBoxRecord>& FolderBoxes() const { return FFolderBoxes; }
  // Each computer box with the names it showed after one poll of its search (Search is null).
  const std::vector<TComputerBrowseRequest>& ComputerBoxes() const { return FComputerBoxes; }
  // The forms whose modal runs began, in order.
  const std::vector<TCustomForm*>& ModalForms() const { return FModalForms; }

  // --- The views, as the model keeps them.
  bool HasView(const TControl* control) const { return FViews.count(control) != 0; }
  std::size_t ViewCount() const { return FViews.size(); }
  // How often the model reported a change of `what` for a control.
  int Updates(const TControl* control, TViewProperty what) const;
  TWinControl* ViewFocus() const { return FViewFocus; }
  // Calls that break the view protocol (a second view, an update or destruction without a view,
  // a child's view before its parent's); empty when the model behaved.
  const std::vector<AnsiString>& Faults() const { return FFaults; }

  // --- TWidgetSet
  void CreateView(TControl* control) override;
  void DestroyView(TControl* control) override;
  void UpdateView(TControl* control, TViewProperty what) override;
  void FocusView(TWinControl* control) override;
  void ModalChanged(TCustomForm* form, bool modal) override;
  void HandleMessage() override;
  void ProcessMessages() override;
  void ShowMessageBox(HWND owner, const AnsiString& caption, const AnsiString& text, TBoxIcon icon) override;
  std::optional<AnsiString> OpenFileBox(const TOpenFileRequest& request) override;
  std::optional<AnsiString> BrowseForFolder(const TFolderBrowseRequest& request) override;
  std::optional<AnsiString> BrowseForComputer(const TComputerBrowseRequest& request) override;

private:
  void Deliver(std::function<void()>& item);
  std::deque<std::function<void()>> FInput;
  using TBoxAnswer = std::function<std::optional<AnsiString>()>;
  std::deque<TBoxAnswer> FOpenFileAnswers;
  std::deque<TBoxAnswer> FFolderAnswers;
  std::deque<std::optional<AnsiString>> FComputerAnswers;
  std::vector<TMessageBoxRecord> FMessageBoxes;
  std::vector<TOpenFileRequest> FOpenFileRequests;
  std::vector<TFolderBoxRecord> FFolderBoxes;
  std::vector<TComputerBrowseRequest> FComputerBoxes;
  std::vector<TCustomForm*> FModalForms;
  std::set<const TControl*> FViews;
  std::map<std::pair<const TControl*, int>, int> FUpdates;
  TWinControl* FViewFocus = nullptr;
  std::vector<AnsiString> FFaults;
};

// For one test: a fresh application and screen, and a headless widget set installed; on leaving,
// the application is shut down (its forms and data modules freed) and the previous widget set
// comes back.
class THeadlessScope {
public:
  THeadlessScope();
  ~THeadlessScope();
  THeadlessScope(const THeadlessScope&) = delete;
  THeadlessScope& operator=(const THeadlessScope&) = delete;
  THeadlessWidgetSet& WidgetSet() { return FWidgetSet; }
  THeadlessWidgetSet* operator->() { return &FWidgetSet; }

private:
  THeadlessWidgetSet FWidgetSet;
  TWidgetSet* FPrevious;
};
