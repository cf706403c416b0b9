/*
 * Stands in for a user: queued input sits in FInput as closures, and each turn of a message loop
 * runs one against the model through ViewInput. Box answers wait in queues of their own, so they
 * are taken when a box opens, whatever input is still pending. Calls from the model open no
 * window; they leave records, update counts and protocol faults to be read afterwards. Input and
 * answers must be queued before the loop or box needs them, since an empty queue there throws
 * EHeadlessInputExhausted.
 */
#include "HeadlessWidgetSet.h"

#include "StdCtrls.h"

namespace {
// The character a key types, as a keyboard layout without dead keys gives it; 0 for none.
char CharOfKey(WORD key, TShiftState shift) {
  bool shifted = shift.Contains(ssShift);
  if (key >= 'A' && key <= 'Z') {
    // Ctrl is tested before Shift, so Ctrl+C and Ctrl+Shift+C both give 67 - 65 + 1 = 3. Alt
    // changes nothing here: the letter goes out with ssAlt still in the shift state, which makes
    // it an access key.
    if (shift.Contains(ssCtrl)) return static_cast<char>(key - 'A' + 1);
    return static_cast<char>(shifted ? key : key - 'A' + 'a');
  }
  // A shifted digit falls through to 0, so it sends key down and key up but no character.
  if (key >= '0' && key <= '9' && !shifted) return static_cast<char>(key);
  switch (key) {
    case VK_RETURN: return 13;
    case VK_ESCAPE: return 27;
    case VK_TAB: return 9;
    case VK_BACK: return 8;
    case VK_SPACE: return ' ';
    default: return 0;
  }
}

AnsiString Describe(const TCustomForm* form) {
  if (!form) return "no form";
  return Format("%s '%s' (%s)", form->ClassName(), AnsiToUtf8(form->Caption()), form->Name());
}
}  // namespace

void THeadlessWidgetSet::QueueKey(WORD key, TShiftState shift, TWinControl* target) {
  FInput.push_back([key, shift, target] {
    // The focus is read at delivery and kept for both calls, so the character follows its key down
    // even if that handler moves the focus.
    TWinControl* t = target ? target : FocusedWindow();
    bool taken = ViewInput::KeyDown(t, key, shift);
    char ch = CharOfKey(key, shift);
    if (!taken && ch != 0) ViewInput::Char(t, ch, shift);
    // Null sends the key up to whichever control has the focus by now, which the key down or
    // character may have changed.
    ViewInput::KeyUp(nullptr, key, shift);
  });
}

void THeadlessWidgetSet::QueueKeyDown(WORD key, TShiftState shift, TWinControl* target) {
  FInput.push_back([key, shift, target] { ViewInput::KeyDown(target, key, shift); });
}

void THeadlessWidgetSet::QueueKeyUp(WORD key, TShiftState shift, TWinControl* target) {
  FInput.push_back([key, shift, target] { ViewInput::KeyUp(target, key, shift); });
}

void THeadlessWidgetSet::QueueChar(char ch, TShiftState shift, TWinControl* target) {
  FInput.push_back([ch, shift, target] { ViewInput::Char(target, ch, shift); });
}

void THeadlessWidgetSet::QueueText(const AnsiString& text, TWinControl* target) {
  // One item per character: "abc" adds three to PendingInput, an empty text none.
  for (char ch : text) QueueChar(ch, {}, target);
}

void THeadlessWidgetSet::QueueClick(TControl* target) {
  FInput.push_back([target] { ViewInput::Click(target); });
}

void THeadlessWidgetSet::QueueFocus(TWinControl* target) {
  FInput.push_back([target] { ViewInput::FocusRequest(target); });
}

void THeadlessWidgetSet::QueueCloseBox(TCustomForm* form) {
  FInput.push_back([form] { ViewInput::CloseBox(form ? form : (Screen ? Screen->ActiveForm() : nullptr)); });
}

void THeadlessWidgetSet::QueueAltF4() { QueueKeyDown(VK_F4, {ssAlt}); }

void THeadlessWidgetSet::QueueQuit() {
  FInput.push_back([] { ViewInput::Quit(); });
}

void THeadlessWidgetSet::QueueAction(std::function<void()> action) { FInput.push_back(std::move(action)); }

void THeadlessWidgetSet::QueueOpenFileAnswer(std::optional<AnsiString> fileName) {
  FOpenFileAnswers.push_back([fileName = std::move(fileName)] { return fileName; });
}

void THeadlessWidgetSet::QueueFolderAnswer(std::optional<AnsiString> path) {
  FFolderAnswers.push_back([path = std::move(path)] { return path; });
}

void THeadlessWidgetSet::QueueLocalOpenFileAnswer(std::string localName) {
  // The conversion waits inside the closure until the box asks for its answer, so an encoding
  // error comes out of OpenFileBox and not out of this call.
  FOpenFileAnswers.push_back([localName = std::move(localName)] { return std::optional(LocalNameToAnsi(localName)); });
}

void THeadlessWidgetSet::QueueLocalFolderAnswer(std::string localPath) {
  FFolderAnswers.push_back([localPath = std::move(localPath)] { return std::optional(LocalNameToAnsi(localPath)); });
}

void THeadlessWidgetSet::QueueComputerAnswer(std::optional<AnsiString> name) {
  FComputerAnswers.push_back(std::move(name));
}

int THeadlessWidgetSet::Updates(const TControl* control, TViewProperty what) const {
  // Looks up without inserting, so asking about a change that was never reported gives 0 and adds
  // no entry.
  auto it = FUpdates.find({control, static_cast<int>(what)});
  return it == FUpdates.end() ? 0 : it->second;
}

void THeadlessWidgetSet::CreateView(TControl* control) {
  // A fault is only recorded and the call carries on, so one run can collect several.
  if (!FViews.insert(control).second) FFaults.push_back(Format("second view for %s", control->Name()));
  if (control->Parent() && !HasView(control->Parent()))
    FFaults.push_back(Format("view of %s before its parent's", control->Name()));
}

void THeadlessWidgetSet::DestroyView(TControl* control) {
  // Update counts are kept when a view goes, so they can still be read afterwards.
  if (FViews.erase(control) == 0) FFaults.push_back("destroying a view that does not exist");
  if (FViewFocus == control) FViewFocus = nullptr;
}

void THeadlessWidgetSet::UpdateView(TControl* control, TViewProperty what) {
  if (!HasView(control)) FFaults.push_back(Format("update of %s without a view", control->Name()));
  ++FUpdates[{control, static_cast<int>(what)}];
}

void THeadlessWidgetSet::FocusView(TWinControl* control) { FViewFocus = control; }

void THeadlessWidgetSet::ModalChanged(TCustomForm* form, bool modal) {
  // Only beginnings are recorded; a form run modally twice appears twice.
  if (modal) FModalForms.push_back(form);
}

void THeadlessWidgetSet::Deliver(std::function<void()>& item) { item(); }

void THeadlessWidgetSet::HandleMessage() {
  if (FInput.empty()) {
    TCustomForm* active = Screen ? Screen->ActiveForm() : nullptr;
    throw EHeadlessInputExhausted(
        ("headless widget set: the message loop waits for input, but none is queued (active form: " +
         AnsiToUtf8(Describe(active)) + ")"));
  }
  // The item leaves the queue before it runs, because its handler may start a modal loop that
  // comes back here and must get the next item. An item that throws is used up too.
  auto item = std::move(FInput.front());
  FInput.pop_front();
  Deliver(item);
}

void THeadlessWidgetSet::ProcessMessages() {
  // Tests the queue again after each item, so input queued by a handler is delivered in the same
  // call; an empty queue simply returns.
  while (!FInput.empty()) {
    auto item = std::move(FInput.front());
    FInput.pop_front();
    Deliver(item);
  }
}

void THeadlessWidgetSet::ShowMessageBox(HWND owner, const AnsiString& caption, const AnsiString& text, TBoxIcon icon) {
  FMessageBoxes.push_back({owner, caption, text, icon});
}

std::optional<AnsiString> THeadlessWidgetSet::OpenFileBox(const TOpenFileRequest& request) {
  // Recorded before the answer is looked for, so the request can be read even when the call
  // throws.
  FOpenFileRequests.push_back(request);
  if (FOpenFileAnswers.empty())
    throw EHeadlessInputExhausted("headless widget set: an open dialog was shown, but no answer is queued");
  TBoxAnswer answer = std::move(FOpenFileAnswers.front());
  FOpenFileAnswers.pop_front();
  return answer();
}

namespace {
class THeadlessFolderBox : public TFolderBrowseBox {
public:
  AnsiString Status;
  std::optional<AnsiString> Selection;
  void SetStatusText(const AnsiString& text) override { Status = text; }
  void SetSelection(const AnsiString& path) override { Selection = path; }
};
}  // namespace

std::optional<AnsiString> THeadlessWidgetSet::BrowseForFolder(const TFolderBrowseRequest& request) {
  THeadlessFolderBox box;
  if (request.OnInitialized) request.OnInitialized(box);
  // Copied before OnSelectionChanged runs, so the record holds just what OnInitialized set.
  FFolderBoxes.push_back({request.Owner, request.Title, request.Flags, box.Status, box.Selection});
  if (FFolderAnswers.empty())
    throw EHeadlessInputExhausted("headless widget set: a folder box was shown, but no answer is queued");
  TBoxAnswer next = std::move(FFolderAnswers.front());
  FFolderAnswers.pop_front();
  std::optional<AnsiString> answer = next();
  if (answer && request.OnSelectionChanged) request.OnSelectionChanged(box, *answer);
  return answer;
}

std::optional<AnsiString> THeadlessWidgetSet::BrowseForComputer(const TComputerBrowseRequest& request) {
  // The box as it stands after one poll of the search; the search ends with the box.
  TComputerBrowseRequest shown = request;
  if (request.Search)
    if (auto names = request.Search->Poll()) shown.Computers = std::move(*names);
  // The search is valid only until the box returns, while the record stays, so the pointer is
  // dropped.
  shown.Search = nullptr;
  FComputerBoxes.push_back(std::move(shown));
  if (FComputerAnswers.empty())
    throw EHeadlessInputExhausted("headless widget set: a computer box was shown, but no answer is queued");
  auto answer = std::move(FComputerAnswers.front());
  FComputerAnswers.pop_front();
  return answer;
}

// ---------------------------------------------------------------------------------------------

THeadlessScope::THeadlessScope() : FPrevious(SetWidgetSet(&FWidgetSet)) { RecreateApplication(); }

THeadlessScope::~THeadlessScope() {
  // Must come before the swap, so that the forms being freed destroy their views in the widget set
  // that created them.
  RecreateApplication();
  SetWidgetSet(FPrevious);
}
