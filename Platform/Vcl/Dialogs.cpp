/*
 * Builds message dialogs out of ordinary controls and runs the file-open dialog through the
 * installed widget set. CreateMessageDialog measures the text first, then sizes the form around
 * icon, text and buttons, and returns the form without showing it. Button captions, results and
 * names come from one table indexed by TMsgDlgBtn, which the two lookup functions share.
 * TOpenDialog::Execute copies its settings into a request and takes back only the chosen file
 * name.
 */
#include "Dialogs.h"

#include "WidgetSet.h"

#include <algorithm>

namespace {
struct TButtonSpec {
  const char* Name;
  const char* Caption;
  TModalResult Result;
};
// By TMsgDlgBtn.
const TButtonSpec ButtonSpecs[] = {
    {"Yes", "&Yes", mrYes},         {"No", "&No", mrNo},
    {"OK", "OK", mrOk},             {"Cancel", "Cancel", mrCancel},
    {"Abort", "&Abort", mrAbort},   {"Retry", "&Retry", mrRetry},
    {"Ignore", "&Ignore", mrIgnore}, {"All", "&All", mrAll},
    {"NoToAll", "N&o to All", mrNoToAll}, {"YesToAll", "Yes to &All", mrYesToAll},
    {"Help", "&Help", mrNone},
};
// Must equal the number of rows in ButtonSpecs, since the loops below use it as the bound for
// indexing that table.
constexpr int ButtonKinds = 11;

// Titles and Icons are indexed by TMsgDlgType and have no entry for mtCustom, so that value must
// be tested for before indexing.
const char* const Titles[] = {"Warning", "Error", "Information", "Confirm"};
const TStockIcon Icons[] = {siWarning, siError, siInformation, siQuestion};

constexpr int32_t Margin = 8;
constexpr int32_t IconSize = 32;
constexpr int32_t IconGap = 10;
constexpr int32_t ButtonWidth = 75;
constexpr int32_t ButtonHeight = 25;
constexpr int32_t ButtonGap = 8;
constexpr int32_t TextToButtons = 16;
}  // namespace

AnsiString MsgDlgButtonCaption(TMsgDlgBtn button) { return ButtonSpecs[button].Caption; }

TModalResult MsgDlgButtonResult(TMsgDlgBtn button) { return ButtonSpecs[button].Result; }

void TMessageForm::HelpButtonClick(TObject*) { Application->HelpContext(HelpContext()); }

TForm* CreateMessageDialog(const AnsiString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons) {
  auto* form = new TMessageForm(Application);
  try {
    form->SetBorderStyle(bsDialog);
    form->SetPosition(poScreenCenter);
    form->SetCaption(dlgType == mtCustom ? Application->Title() : AnsiString(Titles[dlgType]));

    int32_t textLeft = Margin;
    TImage* image = nullptr;
    if (dlgType != mtCustom) {
      image = new TImage(form);
      image->SetName("Image");
      image->SetStockIcon(Icons[dlgType]);
      image->SetBounds(Margin, Margin, IconSize, IconSize);
      image->SetParent(form);
      textLeft += IconSize + IconGap;
    }

    // The text keeps its lines; longer ones wrap at half the screen's width.
    auto* label = new TLabel(form);
    label->SetName("Message");
    int32_t longest = 0;
    std::size_t start = 0;
    // Finds the longest line, leaving out a '\r' before the '\n'. For "ab\r\nabcd" the lengths are
    // 2 and 4, so longest is 4 * ModelCharWidth; an empty message gives 0.
    while (true) {
      std::size_t end = msg.find('\n', start);
      std::size_t len = (end == std::string::npos ? msg.size() : end) - start;
      if (len > 0 && msg[start + len - 1] == '\r') --len;
      longest = std::max(longest, static_cast<int32_t>(len) * ModelCharWidth);
      if (end == std::string::npos) break;
      start = end + 1;
    }
    // Without a Screen the limit is 1280 / 2 = 640.
    int32_t maxText = (Screen ? Screen->Width() : 1280) / 2;
    // An '&' in the message is shown as it stands, not taken as an accelerator mark.
    label->SetShowAccelChar(false);
    // The width is at least one character, so an empty message still gets a label of nonzero
    // width.
    label->SetBounds(textLeft, Margin, std::max(ModelCharWidth, std::min(longest, maxText)), ModelLineHeight);
    label->SetWordWrap(true);
    label->SetCaption(msg);
    label->SetParent(form);

    int count = 0;
    for (int b = 0; b < ButtonKinds; ++b)
      if (buttons.Contains(static_cast<TMsgDlgBtn>(b))) ++count;
    // Three buttons take 3 * 75 + 2 * 8 = 241; with a margin on both sides the client area is then
    // at least 257 wide.
    int32_t buttonsWidth = count > 0 ? count * ButtonWidth + (count - 1) * ButtonGap : 0;
    // Reads the label's height back only after its caption is set, and a text shorter than the
    // icon still leaves room for the icon.
    int32_t textBottom = Margin + std::max(label->Height(), image ? IconSize : 0);
    int32_t clientWidth = std::max(textLeft + label->Width() + Margin, buttonsWidth + 2 * Margin);
    int32_t buttonsTop = textBottom + TextToButtons;
    form->SetClientWidth(clientWidth);
    form->SetClientHeight(buttonsTop + (count > 0 ? ButtonHeight : 0) + Margin);

    // mbRetry and, below, mbOK are last resorts that may not be in the set, hence the hasDefault
    // and hasCancel checks. Yes and No give default Yes and cancel No; OK alone is both.
    TMsgDlgBtn defaultButton = buttons.Contains(mbOK) ? mbOK : buttons.Contains(mbYes) ? mbYes : mbRetry;
    bool hasDefault = buttons.Contains(defaultButton);
    TMsgDlgBtn cancelButton = buttons.Contains(mbCancel) ? mbCancel : buttons.Contains(mbNo) ? mbNo : mbOK;
    bool hasCancel = buttons.Contains(cancelButton);

    int32_t x = (clientWidth - buttonsWidth) / 2;
    for (int b = 0; b < ButtonKinds; ++b) {
      auto kind = static_cast<TMsgDlgBtn>(b);
      if (!buttons.Contains(kind)) continue;
      auto* button = new TButton(form);
      button->SetName(ButtonSpecs[b].Name);
      button->SetCaption(ButtonSpecs[b].Caption);
      button->SetModalResult(ButtonSpecs[b].Result);
      if (hasDefault && kind == defaultButton) button->SetDefault(true);
      if (hasCancel && kind == cancelButton) button->SetCancel(true);
      if (kind == mbHelp) button->OnClick = [form](TObject* sender) { form->HelpButtonClick(sender); };
      button->SetBounds(x, buttonsTop, ButtonWidth, ButtonHeight);
      button->SetParent(form);
      x += ButtonWidth + ButtonGap;
    }
  } catch (...) {
    // The form owns the controls created so far, so deleting it frees them too, even one that has
    // no parent yet.
    delete form;
    throw;
  }
  return form;
}

// ---------------------------------------------------------------------------------------------

VCL_PUBLISHED(TOpenDialog) {
  Property("DefaultExt", &TOpenDialog::DefaultExt, &TOpenDialog::SetDefaultExt);
  Property("FileName", &TOpenDialog::FileName, &TOpenDialog::SetFileName);
  Property("Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter);
  Property("FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex);
  Property("InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir);
  Property("Options", &TOpenDialog::Options, &TOpenDialog::SetOptions);
  Property("Title", &TOpenDialog::Title, &TOpenDialog::SetTitle);
}

// The comma expression makes the registration run during static initialization; the variable's
// value is just true.
[[maybe_unused]] static const bool DialogClassesRegistered = (RegisterClasses<TOpenDialog>(), true);

// Returns false when the user chooses nothing, and FFileName then keeps its old value. A missing
// widget set throws before any window is disabled.
bool TOpenDialog::Execute() {
  TWidgetSet* ws = WidgetSet();
  if (!ws) throw EInvalidOperation("No widget set is installed");
  TOpenFileRequest request;
  request.Owner = Application->Handle();
  request.Title = FTitle;
  request.FileName = FFileName;
  request.InitialDir = FInitialDir;
  request.Filter = FFilter;
  request.FilterIndex = FFilterIndex;
  request.DefaultExt = FDefaultExt;
  request.FileMustExist = FOptions.Contains(ofFileMustExist);
  request.PathMustExist = FOptions.Contains(ofPathMustExist);
  // The task's windows stay disabled while the box is open, so both the normal path and the
  // exception path must enable them again from this list.
  TTaskWindowList windows = DisableTaskWindows(nullptr);
  std::optional<AnsiString> chosen;
  try {
    chosen = ws->OpenFileBox(request);
  } catch (...) {
    EnableTaskWindows(windows);
    throw;
  }
  EnableTaskWindows(windows);
  if (!chosen) return false;
  FFileName = *chosen;
  return true;
}
