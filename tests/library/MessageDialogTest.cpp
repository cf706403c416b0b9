// The library's message box through the widget set without windows: captions, titles, border,
// icon, the keys and the close box, and that nothing of the dialog outlives the call.
#include "NVMisc.h"

#include "ExtCtrls.h"
#include "HeadlessWidgetSet.h"
#include "StdCtrls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// What the dialog looked like once its modal run had begun.
struct TSeen {
  AnsiString Caption;
  TFormBorderStyle BorderStyle = bsNone;
  TBorderIcons BorderIcons;
  std::vector<AnsiString> Buttons;  // left to right
  // Empty while no button is marked default; if several were, the rightmost would win, since Look
  // overwrites this from left to right.
  AnsiString DefaultButton;
  AnsiString CancelButton;
  AnsiString Focused;
  std::optional<TStockIcon> Image;
  std::vector<uint8_t> Icon;
};

// Throws instead of returning null, so callers can use the result at once and a queued step that
// runs after the dialog has closed fails with a clear message.
TCustomForm* Dialog() {
  TCustomForm* form = Screen->ActiveForm();
  if (!form || !form->Is<TMessageForm>()) throw std::logic_error("no message dialog is active");
  return form;
}

std::vector<TButton*> ButtonsOf(TCustomForm* form) {
  std::vector<TButton*> buttons;
  for (int i = 0; i < form->ComponentCount(); ++i)
    if (auto* b = dynamic_cast<TButton*>(form->Components(i))) buttons.push_back(b);
  // The component list need not follow the screen, so the buttons are sorted by their left edge;
  // the tests compare captions in that order.
  std::sort(buttons.begin(), buttons.end(), [](TButton* a, TButton* b) { return a->Left() < b->Left(); });
  return buttons;
}

// The whole caption must match, with its ampersand and in the ANSI code page, so a caller passes
// the converted "&Не" and not "Не".
TButton* ButtonCaptioned(const AnsiString& caption) {
  for (TButton* b : ButtonsOf(Dialog()))
    if (b->Caption() == caption) return b;
  throw std::logic_error("no button " + AnsiToUtf8(caption));
}

// Has to run from a queued action, while the modal loop is up. It copies plain values out of the
// form, because the form is expected to be gone once the call returns and the test compares them
// after that.
TSeen Look() {
  TCustomForm* form = Dialog();
  TSeen seen;
  seen.Caption = form->Caption();
  seen.BorderStyle = form->BorderStyle();
  seen.BorderIcons = form->BorderIcons();
  for (TButton* b : ButtonsOf(form)) {
    seen.Buttons.push_back(b->Caption());
    if (b->Default()) seen.DefaultButton = b->Caption();
    if (b->Cancel()) seen.CancelButton = b->Caption();
  }
  if (auto* focused = dynamic_cast<TButton*>(Screen->ActiveControl())) seen.Focused = focused->Caption();
  for (int i = 0; i < form->ComponentCount(); ++i)
    if (auto* image = dynamic_cast<TImage*>(form->Components(i))) seen.Image = image->StockIcon();
  seen.Icon = form->Icon()->Data();
  return seen;
}

// A small valid icon for the application.
std::vector<uint8_t> IconData() {
  // The image offset of 22 is the 6-byte header plus the single 16-byte entry, so the four image
  // bytes come right after the entry. SetUp loads these bytes and a test compares them with the
  // form's icon, so they must come back unchanged.
  std::vector<uint8_t> d = {0, 0, 1, 0, 1, 0,                      // header: one image
                            1, 1, 0, 0, 1, 0, 32, 0, 4, 0, 0, 0, 22, 0, 0, 0,  // 1x1, 4 bytes at 22
                            0x11, 0x22, 0x33, 0xFF};
  return d;
}

// Each test runs in its own headless scope. Show queues input and runs the dialog, and TearDown
// checks after every test that no component, form or recorded fault is left.
class MessageDialog : public ::testing::Test {
protected:
  void SetUp() override {
    TMemoryStream icon;
    std::vector<uint8_t> data = IconData();
    icon.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    // Writing leaves the position at the end; without the rewind the load would find nothing to
    // read.
    icon.SetPosition(0);
    Application->Icon()->LoadFromStream(icon);
    Application->SetTitle("Uploader");
    FComponentsBefore = Application->ComponentCount();
  }
  void TearDown() override {
    EXPECT_EQ(Application->ComponentCount(), FComponentsBefore) << "something of the dialog outlived the call";
    EXPECT_EQ(Screen->FormCount(), 0);
    // The message after the check is built only when the check fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(FScope->Faults().empty()) << AnsiToUtf8(FScope->Faults().front());
  }

  // Shows the dialog; `input` queues what the user does after the first look.
  int32_t Show(TMsgDlgType type, TMsgDlgButtons buttons, const std::function<void(THeadlessWidgetSet&)>& input,
               TSeen* seen = nullptr) {
    // The call below blocks until the dialog closes, so everything must be queued first. The look
    // goes ahead of the input because the input may close the dialog.
    FScope->QueueAction([seen] {
      if (seen) *seen = Look();
    });
    input(FScope.WidgetSet());
    int32_t result = LocalizedMessageDlg("Съобщение"_cp, type, buttons, 0);
    EXPECT_EQ(FScope->PendingInput(), 0u) << "the dialog closed before all input was used";
    return result;
  }

  // As a member it is built before SetUp and destroyed after TearDown, so both can use Application
  // and Screen.
  THeadlessScope FScope;
  int FComponentsBefore = 0;
};

AnsiString Cp(const char* utf8) { return Utf8ToAnsi(utf8); }

// Opens one dialog per row and compares what Look saw with the row. The Yes caption is written as
// two literals because an a directly after \x94 would be read as another hex digit of that escape.
TEST_F(MessageDialog, LooksAsItsKindAndButtonsSay) {
  const struct {
    const char* Name;
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
    // The custom kind has no title of its own and shows the application's, which SetUp made
    // "Uploader".
    const char* Title;
    std::optional<TStockIcon> Image;
    std::vector<const char*> Captions;
    // The default button need not be the focused one: Abort Retry Ignore marks Retry, yet the
    // focus starts on Abort, and Enter then gives mrAbort in the result test.
    const char* Default;
    const char* Cancel;
  } cases[] = {
      {"OK error", mtError, {mbOK}, "Грешка", siError, {"OK"}, "OK", "OK"},
      {"OK information", mtInformation, {mbOK}, "Информация", siInformation, {"OK"}, "OK", "OK"},
      {"Yes No", mtConfirmation, {mbYes, mbNo}, "Потвърждение", siQuestion, {"&\xD0\x94" "a", "&Не"},
       "&\xD0\x94" "a", "&Не"},
      {"warning", mtWarning, {mbOK, mbCancel}, "Предупреждение", siWarning, {"OK", "&Отказ"}, "OK", "&Отказ"},
      {"Abort Retry Ignore", mtError, mbAbortRetryIgnore, "Грешка", siError,
       {"От&каз", "О&тново", "&Игнориране"}, "О&тново", ""},
      {"all eleven", mtInformation, TMsgDlgButtons::FromBits(0x7FF), "Информация", siInformation,
       {"&\xD0\x94" "a", "&Не", "OK", "&Отказ", "От&каз", "О&тново", "&Игнориране", "&Всички", "Н&е за вс.",
        "Д&а за вс.", "&Помощ"},
       "OK", "&Отказ"},
      {"no buttons", mtWarning, {}, "Предупреждение", siWarning, {}, "", ""},
      {"custom", mtCustom, {mbOK}, "Uploader", std::nullopt, {"OK"}, "OK", "OK"},
  };
  for (const auto& c : cases) {
    TSeen seen;
    Show(c.Type, c.Buttons, [](THeadlessWidgetSet& ws) { ws.QueueCloseBox(); }, &seen);
    EXPECT_EQ(seen.Caption, Cp(c.Title)) << c.Name;
    EXPECT_EQ(seen.BorderStyle, bsSingle) << c.Name;
    EXPECT_EQ(seen.BorderIcons, TBorderIcons{biSystemMenu}) << c.Name;
    EXPECT_EQ(seen.Image, c.Image) << c.Name;
    EXPECT_EQ(seen.Icon, IconData()) << c.Name << ": the application's icon";
    std::vector<AnsiString> captions;
    for (const char* caption : c.Captions) captions.push_back(Cp(caption));
    EXPECT_EQ(seen.Buttons, captions) << c.Name;
    EXPECT_EQ(seen.DefaultButton, Cp(c.Default)) << c.Name;
    EXPECT_EQ(seen.CancelButton, Cp(c.Cancel)) << c.Name;
    // The focus starts on the leftmost button.
    EXPECT_EQ(seen.Focused, captions.empty() ? AnsiString() : captions.front()) << c.Name;
  }
}

TEST_F(MessageDialog, TheYesCaptionIsCyrillicDeAndLatinA) {
  TSeen seen;
  Show(mtConfirmation, {mbYes}, [](THeadlessWidgetSet& ws) { ws.QueueCloseBox(); }, &seen);
  ASSERT_EQ(seen.Buttons.size(), 1u);
  // Compared as bytes: 26 is the ampersand, C4 the Cyrillic letter in code page 1251 and 61 the
  // Latin a. A Cyrillic а, E0, looks the same on screen but would fail here.
  EXPECT_EQ(seen.Buttons[0], AnsiString("\x26\xC4\x61"));
}

// One user action, as a test queues it.
using TInput = std::function<void(THeadlessWidgetSet&)>;
TInput Key(WORD key, TShiftState shift = {}) {
  return [key, shift](THeadlessWidgetSet& ws) { ws.QueueKey(key, shift); };
}
// The letter is two bytes in UTF-8 and one in the ANSI code page, so it is converted first and the
// single byte is queued with Alt held.
TInput AccessKey(const char* letter) {
  return [letter](THeadlessWidgetSet& ws) { ws.QueueChar(Cp(letter)[0], {ssAlt}); };
}
// The button is looked up inside the queued action, when the dialog exists, and not when the input
// is queued. The caption is kept as a pointer, so it has to outlive the run, as a literal does.
TInput ClickOn(const char* caption) {
  return [caption](THeadlessWidgetSet& ws) {
    ws.QueueAction([caption] { ViewInput::Click(ButtonCaptioned(Cp(caption))); });
  };
}
// The dialog is still up, with nothing pressed.
TInput StillOpen() {
  return [](THeadlessWidgetSet& ws) {
    // Fails in two ways: Dialog throws when the box is gone, and the check below throws when a
    // result is already set but the loop has not ended yet.
    ws.QueueAction([] {
      TCustomForm* form = Dialog();
      if (form->ModalResult() != mrNone) throw std::logic_error("the dialog is closing");
    });
  };
}
const TInput Enter = Key(VK_RETURN);
const TInput Escape = Key(VK_ESCAPE);
const TInput Tab = Key(VK_TAB);
const TInput AltF4 = Key(VK_F4, {ssAlt});
const TInput CloseBox = [](THeadlessWidgetSet& ws) { ws.QueueCloseBox(); };
const TInput Quit = [](THeadlessWidgetSet& ws) { ws.QueueQuit(); };

// Each row queues its inputs in order and names the result. Escape presses the cancel button, so a
// lone OK gives mrOk and Yes No gives mrNo, and without such a button it does nothing. The close
// box and Alt+F4 give mrCancel even where OK is the sole button.
TEST_F(MessageDialog, ReturnsTheResultOfWhatEndsIt) {
  const TMsgDlgButtons yesNo{mbYes, mbNo};
  // 0x7FF sets the lowest eleven bits, one for each button.
  const TMsgDlgButtons all = TMsgDlgButtons::FromBits(0x7FF);
  const struct {
    const char* Name;
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
    std::vector<TInput> Inputs;
    int32_t Result;
  } cases[] = {
      {"OK, Enter", mtError, {mbOK}, {Enter}, mrOk},
      {"OK, Escape", mtError, {mbOK}, {Escape}, mrOk},
      {"OK, click", mtError, {mbOK}, {ClickOn("OK")}, mrOk},
      {"OK, close box", mtError, {mbOK}, {CloseBox}, mrCancel},
      {"OK, Alt+F4", mtError, {mbOK}, {AltF4}, mrCancel},
      {"Yes No, Enter", mtConfirmation, yesNo, {Enter}, mrYes},
      {"Yes No, Escape", mtConfirmation, yesNo, {Escape}, mrNo},
      {"Yes No, Tab and Enter", mtConfirmation, yesNo, {Tab, Enter}, mrNo},
      {"Yes No, click No", mtConfirmation, yesNo, {ClickOn("&Не")}, mrNo},
      {"Yes No, access key of No", mtConfirmation, yesNo, {AccessKey("Н")}, mrNo},
      {"Yes No, access key of Yes", mtConfirmation, yesNo, {AccessKey("Д")}, mrYes},
      {"Yes No, close box", mtConfirmation, yesNo, {CloseBox}, mrCancel},
      {"Abort Retry Ignore, Enter", mtError, mbAbortRetryIgnore, {Enter}, mrAbort},
      {"Abort Retry Ignore, Escape does nothing", mtError, mbAbortRetryIgnore, {Escape, StillOpen(), Enter}, mrAbort},
      {"Abort Retry Ignore, Retry", mtError, mbAbortRetryIgnore, {ClickOn("О&тново")}, mrRetry},
      {"Abort Retry Ignore, Ignore", mtError, mbAbortRetryIgnore, {AccessKey("И")}, mrIgnore},
      {"Abort Retry Ignore, close box", mtError, mbAbortRetryIgnore, {CloseBox}, mrCancel},
      {"no buttons, keys do nothing", mtWarning, {}, {Enter, Escape, StillOpen(), CloseBox}, mrCancel},
      {"no buttons, Alt+F4", mtWarning, {}, {AltF4}, mrCancel},
      {"all, Enter", mtInformation, all, {Enter}, mrYes},
      {"all, Escape", mtInformation, all, {Escape}, mrCancel},
      {"all, Abort", mtInformation, all, {ClickOn("От&каз")}, mrAbort},
      {"all, All", mtInformation, all, {ClickOn("&Всички")}, mrAll},
      {"all, No to all", mtInformation, all, {ClickOn("Н&е за вс.")}, mrNoToAll},
      {"all, Yes to all", mtInformation, all, {ClickOn("Д&а за вс.")}, mrYesToAll},
      {"all, Help leaves it open", mtInformation, all, {ClickOn("&Помощ"), StillOpen(), Escape}, mrCancel},
      {"custom, Enter", mtCustom, {mbOK}, {Enter}, mrOk},
  };
  for (const auto& c : cases) {
    int32_t result = Show(c.Type, c.Buttons, [&](THeadlessWidgetSet& ws) {
      for (const TInput& input : c.Inputs) input(ws);
    });
    EXPECT_EQ(result, c.Result) << c.Name;
  }
}

TEST_F(MessageDialog, TheApplicationsQuitEndsItWithCancel) {
  EXPECT_EQ(Show(mtConfirmation, {mbYes, mbNo}, Quit), mrCancel);
}

TEST_F(MessageDialog, HelpAsksTheApplicationsHelpAndStaysOpen) {
  std::vector<std::pair<WORD, int32_t>> asked;
  Application->OnHelp = [&](WORD command, int32_t data, bool& callHelp) {
    asked.emplace_back(command, data);
    callHelp = false;
    return true;
  };
  int32_t result = Show(mtInformation, {mbOK, mbHelp}, [](THeadlessWidgetSet& ws) {
    ClickOn("&Помощ")(ws);
    StillOpen()(ws);
    // The focus went to Help with the click: Enter asks again.
    Enter(ws);
    StillOpen()(ws);
    Escape(ws);
  });
  // There is no Cancel or No here, so Escape falls to OK, as it does for a lone OK.
  EXPECT_EQ(result, mrOk);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], std::make_pair(HELP_CONTEXT, int32_t(0)));
  Application->OnHelp = nullptr;
}

// TearDown does the real check: after both exceptions the application must own as many components
// as before and Screen must list no form.
TEST_F(MessageDialog, IsReleasedWhenTheModalRunRaises) {
  // Nothing queued: the headless loop raises inside the modal run.
  EXPECT_THROW(LocalizedMessageDlg("x", mtError, {mbOK}, 0), EHeadlessInputExhausted);
  FScope->QueueAction([] { throw std::runtime_error("raised inside the run"); });
  EXPECT_THROW(LocalizedMessageDlg("x", mtWarning, {mbYes, mbNo}, 0), std::runtime_error);
}

TEST_F(MessageDialog, ShowsTheTextItWasGiven) {
  AnsiString text;
  // The text is copied while the dialog is up; the Enter queued after it then closes the box.
  FScope->QueueAction([&] {
    for (int i = 0; i < Dialog()->ComponentCount(); ++i)
      if (auto* label = dynamic_cast<TLabel*>(Dialog()->Components(i))) text = label->Caption();
  });
  FScope->QueueKey(VK_RETURN);
  LocalizedMessageDlg("Файлът не съществува!"_cp, mtError, {mbOK}, 0);
  EXPECT_EQ(text, "Файлът не съществува!"_cp);
}

}  // namespace
