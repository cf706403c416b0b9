// The message-dialog builder, its modal run by keys and by closing, and the file-open dialog.
#include "Dialogs.h"
#include "HeadlessWidgetSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Each test gets its own fixture, and ws supplies the widget set that feeds it input. Keys, clicks
// and closings have to be queued before ShowModal is called, because a modal run that finds the
// queue empty throws EHeadlessInputExhausted instead of waiting.
class Dialogs : public ::testing::Test {
protected:
  THeadlessScope ws;

  // Collects the buttons in the order of the form's component list, which the tests use as the
  // button order. The exact class name comparison is what justifies the static_cast. The form
  // keeps ownership, so the pointers are good only while the dialog lives.
  std::vector<TButton*> ButtonsOf(TForm* form) {
    std::vector<TButton*> r;
    for (int i = 0; i < form->ComponentCount(); ++i)
      if (form->Components(i)->ClassName() == "TButton") r.push_back(static_cast<TButton*>(form->Components(i)));
    return r;
  }
  // Runs the dialog with the queued input and frees it.
  TModalResult Run(TMsgDlgType type, TMsgDlgButtons buttons) {
    // The unique_ptr frees the form after the result has been read, and also when ShowModal
    // throws.
    std::unique_ptr<TForm> dlg(CreateMessageDialog("Text", type, buttons));
    return dlg->ShowModal();
  }
};

TEST_F(Dialogs, AllElevenButtonsInBitOrderWithTheBuildersNamesCaptionsAndResults) {
  TMsgDlgButtons all;
  // Starts from the empty set and adds one enumerator per turn, from 0 up to and including mbHelp.
  // This depends on mbHelp being the last enumerator; a button declared after it would not be
  // covered.
  for (int b = 0; b <= mbHelp; ++b) all = all + TMsgDlgButtons{static_cast<TMsgDlgBtn>(b)};
  std::unique_ptr<TForm> dlg(CreateMessageDialog("Text", mtConfirmation, all));
  struct Expected {
    const char* Name;
    const char* Caption;
    TModalResult Result;
  };
  // The rows stand in enumerator order, because the loop below uses the row index as the
  // TMsgDlgBtn value. Help carries the result 0, which is why pressing it does not end a modal
  // run.
  const Expected expected[] = {
      {"Yes", "&Yes", 6},       {"No", "&No", 7},           {"OK", "OK", 1},
      {"Cancel", "Cancel", 2},  {"Abort", "&Abort", 3},     {"Retry", "&Retry", 4},
      {"Ignore", "&Ignore", 5}, {"All", "&All", 8},         {"NoToAll", "N&o to All", 9},
      {"YesToAll", "Yes to &All", 10}, {"Help", "&Help", 0},
  };
  auto buttons = ButtonsOf(dlg.get());
  // Stops the test on a mismatch, since the loop indexes the eleven rows of expected by button
  // position.
  ASSERT_EQ(buttons.size(), 11u);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(expected[i].Name);
    EXPECT_EQ(buttons[i]->Name(), expected[i].Name);
    EXPECT_EQ(buttons[i]->Caption(), expected[i].Caption);
    EXPECT_EQ(buttons[i]->ModalResult(), expected[i].Result);
    EXPECT_EQ(buttons[i]->Parent(), dlg.get());
    if (i > 0) {
      // Buttons may touch but not overlap. If the previous one has Left 10 and Width 75, it covers
      // 10 to 84, so this one has to start at 85 or later.
      EXPECT_GT(buttons[i]->Left(), buttons[i - 1]->Left() + buttons[i - 1]->Width() - 1);
    }
    EXPECT_EQ(buttons[i]->Default(), i == 2);  // OK
    EXPECT_EQ(buttons[i]->Cancel(), i == 3);   // Cancel
    EXPECT_EQ(MsgDlgButtonCaption(static_cast<TMsgDlgBtn>(i)), expected[i].Caption);
  }
}

TEST_F(Dialogs, DefaultAndEscapeButtonsFollowTheBuildersRules) {
  struct Case {
    TMsgDlgButtons Buttons;
    const char* Default;  // "" for none
    const char* Cancel;
  };
  // The rows together show the precedence. The default is OK if present, then Yes, then Retry, so
  // Yes/OK/No gives OK. The escape button is Cancel, then No, then OK, so a lone OK fills both
  // roles. A set with none of these has neither, as with Ignore/Help.
  const Case cases[] = {
      {{mbOK}, "OK", "OK"},
      {{mbYes, mbNo}, "Yes", "No"},
      {{mbYes, mbNo, mbCancel}, "Yes", "Cancel"},
      {{mbOK, mbCancel}, "OK", "Cancel"},
      {{mbAbort, mbRetry, mbIgnore}, "Retry", ""},
      {{mbYes, mbOK, mbNo}, "OK", "No"},
      {{mbIgnore, mbHelp}, "", ""},
      {{}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Buttons.Bits());
    std::unique_ptr<TForm> dlg(CreateMessageDialog("Text", mtWarning, c.Buttons));
    // The names stay empty when no button is marked, which matches the "" rows. A second marked
    // button would overwrite the first name, so the counters are there to catch it.
    std::string def, cancel;
    int defaults = 0, cancels = 0;
    for (TButton* b : ButtonsOf(dlg.get())) {
      if (b->Default()) def = b->Name(), ++defaults;
      if (b->Cancel()) cancel = b->Name(), ++cancels;
    }
    EXPECT_EQ(def, c.Default);
    EXPECT_EQ(cancel, c.Cancel);
    EXPECT_LE(defaults, 1);
    EXPECT_LE(cancels, 1);
  }
}

TEST_F(Dialogs, TheFormIsADialogOwnedByTheApplicationTitledAndIllustratedByKind) {
  // A mtCustom dialog has no title of its own and shows the application's, so that title gets a
  // known value before the dialogs are built.
  Application->SetTitle("Tool");
  struct Case {
    TMsgDlgType Type;
    const char* Title;
    TStockIcon Icon;
  };
  const Case cases[] = {
      {mtWarning, "Warning", siWarning},         {mtError, "Error", siError},
      {mtInformation, "Information", siInformation}, {mtConfirmation, "Confirm", siQuestion},
      {mtCustom, "Tool", siNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Title);
    // Application owns the dialog, but the unique_ptr deletes it at the end of each turn, well
    // before its owner goes.
    std::unique_ptr<TForm> dlg(CreateMessageDialog("A longer text of the message", c.Type, {mbOK}));
    EXPECT_EQ(dlg->Owner(), Application);
    EXPECT_EQ(dlg->BorderStyle(), bsDialog);
    EXPECT_EQ(dlg->Position(), poScreenCenter);
    EXPECT_EQ(dlg->Caption(), c.Title);
    auto* image = dynamic_cast<TImage*>(dlg->FindComponent("Image"));
    if (c.Icon == siNone) {
      EXPECT_EQ(image, nullptr);
    } else {
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->StockIcon(), c.Icon);
    }
    auto* label = dynamic_cast<TLabel*>(dlg->FindComponent("Message"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Caption(), "A longer text of the message");
    EXPECT_TRUE(label->WordWrap());
    EXPECT_GT(dlg->ClientWidth(), label->Left() + label->Width());
  }
}

TEST_F(Dialogs, ALongTextWrapsAndTheDialogGrowsToHoldIt) {
  AnsiString text;
  // Sixty times five characters make a 300-character paragraph, followed by a line break and one
  // short line.
  for (int i = 0; i < 60; ++i) text += "word ";
  text += "\r\nsecond line";
  std::unique_ptr<TForm> dlg(CreateMessageDialog(text, mtInformation, {mbOK}));
  auto* label = static_cast<TLabel*>(dlg->FindComponent("Message"));
  EXPECT_LE(label->Width(), Screen->Width() / 2);
  // One line is taken by "second line", so three lines or more mean that the long paragraph
  // wrapped at least once.
  EXPECT_GE(label->Height(), 3 * ModelLineHeight);
  TButton* ok = ButtonsOf(dlg.get())[0];
  // The button starts strictly below the text and ends inside the client area, so the form's
  // height has to follow the label's.
  EXPECT_GT(ok->Top(), label->Top() + label->Height());
  EXPECT_LE(ok->Top() + ok->Height(), dlg->ClientHeight());
}

TEST_F(Dialogs, ModalResultsByKeyButtonAndClosing) {
  struct Case {
    const char* What;
    TMsgDlgButtons Buttons;
    // Stored as a function so that each row queues its input just before its own run, after the
    // queue was cleared.
    std::function<void(THeadlessWidgetSet&)> Input;
    TModalResult Expected;
  };
  // Key and shift state are captured by value because the returned function is called long after
  // this one has ended.
  auto key = [](WORD k, TShiftState s = {}) { return [k, s](THeadlessWidgetSet& w) { w.QueueKey(k, s); }; };
  // Escape presses the escape button, so a lone OK answers mrOk, while the close box and Alt+F4
  // give mrCancel whatever the buttons are. Enter presses the focused button before the default
  // one: Abort wins although Retry is the default, and after Tab it is No. Where there is no
  // escape button, both Escapes are used up without effect and the close box has to end the run.
  const Case cases[] = {
      {"OK: Enter", {mbOK}, key(VK_RETURN), mrOk},
      {"OK: Escape", {mbOK}, key(VK_ESCAPE), mrOk},
      {"OK: close box", {mbOK}, [](THeadlessWidgetSet& w) { w.QueueCloseBox(); }, mrCancel},
      {"Yes/No: Enter", {mbYes, mbNo}, key(VK_RETURN), mrYes},
      {"Yes/No: Escape", {mbYes, mbNo}, key(VK_ESCAPE), mrNo},
      {"Yes/No: close box", {mbYes, mbNo}, [](THeadlessWidgetSet& w) { w.QueueCloseBox(); }, mrCancel},
      {"Yes/No: Alt+F4", {mbYes, mbNo}, [](THeadlessWidgetSet& w) { w.QueueAltF4(); }, mrCancel},
      {"Yes/No: quit", {mbYes, mbNo}, [](THeadlessWidgetSet& w) { w.QueueQuit(); }, mrCancel},
      {"Yes/No: Tab then Enter", {mbYes, mbNo}, [](THeadlessWidgetSet& w) { w.QueueKey(VK_TAB), w.QueueKey(VK_RETURN); }, mrNo},
      {"Yes/No: Right then Enter", {mbYes, mbNo}, [](THeadlessWidgetSet& w) { w.QueueKey(VK_RIGHT), w.QueueKey(VK_RETURN); }, mrNo},
      {"Yes/No: access key of No", {mbYes, mbNo}, key('N', {ssAlt}), mrNo},
      {"Yes/No: plain access key on a button", {mbYes, mbNo}, key('N'), mrNo},
      {"Yes/No: click on No", {mbYes, mbNo}, [](THeadlessWidgetSet& w) {
         // The dialog does not exist yet when the input is queued. The action runs inside the
         // modal loop, finds the button on the active form and only then queues the click.
         w.QueueAction([&w] { w.QueueClick(static_cast<TControl*>(Screen->ActiveForm()->FindComponent("No"))); });
       }, mrNo},
      {"Abort/Retry/Ignore: Enter presses the focused Abort", {mbAbort, mbRetry, mbIgnore}, key(VK_RETURN), mrAbort},
      {"Abort/Retry/Ignore: Escape does nothing", {mbAbort, mbRetry, mbIgnore},
       [](THeadlessWidgetSet& w) { w.QueueKey(VK_ESCAPE), w.QueueKey(VK_ESCAPE), w.QueueCloseBox(); }, mrCancel},
      {"Cancel: Escape", {mbOK, mbCancel}, key(VK_ESCAPE), mrCancel},
      {"No buttons: close box", {}, [](THeadlessWidgetSet& w) { w.QueueKey(VK_RETURN), w.QueueCloseBox(); }, mrCancel},
      {"No buttons: Alt+F4", {}, [](THeadlessWidgetSet& w) { w.QueueAltF4(); }, mrCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ws->ClearInput();
    c.Input(ws.WidgetSet());
    EXPECT_EQ(Run(mtConfirmation, c.Buttons), c.Expected);
    // An empty queue proves that the dialog did not end early. Had an Escape closed
    // Abort/Retry/Ignore, the close box would still be pending here.
    EXPECT_EQ(ws->PendingInput(), 0u);
    // The quit row leaves the application terminated, so a new one is made for the rows that
    // follow.
    if (Application->Terminated()) {
      RecreateApplication();
    }
  }
}

TEST_F(Dialogs, TheHelpButtonAsksTheApplicationsHelpAndLeavesTheDialogOpen) {
  std::vector<int32_t> asked;
  Application->OnHelp = [&](WORD command, int32_t data, bool&) {
    EXPECT_EQ(command, HELP_CONTEXT);
    asked.push_back(data);
    return true;
  };
  std::unique_ptr<TForm> dlg(CreateMessageDialog("Text", mtInformation, {mbOK, mbHelp}));
  TControl* help = static_cast<TControl*>(dlg->FindComponent("Help"));
  // Help is pressed twice, first by a click and then by its access key Alt+H, and each press asks
  // for context 0. The action in between runs while the loop is still going. Escape finally
  // presses OK, the escape button of this set, hence mrOk.
  ws->QueueClick(help);
  ws->QueueAction([&] { EXPECT_TRUE(dlg->Visible()); });
  ws->QueueKey('H', {ssAlt});
  ws->QueueKey(VK_ESCAPE);
  EXPECT_EQ(dlg->ShowModal(), mrOk);
  EXPECT_EQ(asked, (std::vector<int32_t>{0, 0}));
}

TEST_F(Dialogs, TheApplicationsFormsAreDisabledWhileTheDialogRuns) {
  auto* main = new TForm(Application);
  main->Show();
  // The check has to run inside the modal loop, because main is enabled again by the time Run
  // returns.
  ws->QueueAction([&] {
    EXPECT_FALSE(main->Enabled());
    EXPECT_TRUE(Screen->ActiveForm()->Is<TMessageForm>());
  });
  ws->QueueClick(main);  // ignored: the form is disabled
  ws->QueueCloseBox(main);
  ws->QueueKey(VK_RETURN);
  EXPECT_EQ(Run(mtError, {mbOK}), mrOk);
  EXPECT_TRUE(main->Enabled());
  EXPECT_TRUE(main->Visible());
  EXPECT_EQ(Screen->ActiveForm(), main);
  // Run has already freed the dialog, so only the number of recorded modal forms is looked at.
  ASSERT_EQ(ws->ModalForms().size(), 1u);
}

TEST_F(Dialogs, AModalRunWithoutInputFailsAtOnceAndLeavesNothingDisabled) {
  auto* main = new TForm(Application);
  main->Show();
  // The dialog is kept outside Run so that its state can be examined after the exception and the
  // same form can be shown again.
  std::unique_ptr<TForm> dlg(CreateMessageDialog("Text", mtError, {mbOK}));
  EXPECT_THROW(dlg->ShowModal(), EHeadlessInputExhausted);
  EXPECT_FALSE(dlg->Visible());
  EXPECT_FALSE(dlg->Modal());
  EXPECT_TRUE(main->Enabled());
  // A second run works.
  ws->QueueKey(VK_RETURN);
  EXPECT_EQ(dlg->ShowModal(), mrOk);
}

// --- The open dialog

class TRecordingWidgetSet : public THeadlessWidgetSet {
public:
  // One entry for each call of OpenFileBox, taken while the box is being asked for; after Execute
  // returns the form is enabled again and the state could no longer be seen.
  std::vector<bool> MainEnabled;
  std::optional<AnsiString> OpenFileBox(const TOpenFileRequest& request) override {
    // Without a main form the entry is true. The base class still does the work, so queued answers
    // and recorded requests behave as usual.
    MainEnabled.push_back(Application->MainForm() ? Application->MainForm()->Enabled() : true);
    return THeadlessWidgetSet::OpenFileBox(request);
  }
};

TEST_F(Dialogs, TheOpenDialogKeepsTheChosenNameFromRunToRun) {
  TRecordingWidgetSet rec;
  TWidgetSet* previous = SetWidgetSet(&rec);
  TForm* main = nullptr;
  // CreateForm makes this the application's main form, which is the one the recording widget set
  // looks at.
  Application->CreateForm(main);
  main->Show();
  TOpenDialog& dialog = *new TOpenDialog(main);
  rec.QueueOpenFileAnswer(AnsiString("/data/first.exe"));
  // An empty answer stands for a cancelled box: Execute returns false and FileName keeps its
  // value.
  rec.QueueOpenFileAnswer(std::nullopt);
  rec.QueueOpenFileAnswer(AnsiString("/data/second.txt"));
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "/data/first.exe");
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "/data/first.exe");
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "/data/second.txt");
  ASSERT_EQ(rec.OpenFileRequests().size(), 3u);
  // Each request is prefilled with the name held before that run. The third still carries
  // first.exe because the cancelled second run did not clear it.
  EXPECT_EQ(rec.OpenFileRequests()[0].FileName, "");
  EXPECT_EQ(rec.OpenFileRequests()[1].FileName, "/data/first.exe");
  EXPECT_EQ(rec.OpenFileRequests()[2].FileName, "/data/first.exe");
  EXPECT_EQ(rec.OpenFileRequests()[0].Owner, Application->Handle());
  EXPECT_FALSE(rec.OpenFileRequests()[0].FileMustExist);
  EXPECT_EQ(rec.MainEnabled, (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(main->Enabled());
  // No answer is left for a fourth run. The exception passes through Execute, and main must still
  // come out enabled.
  EXPECT_THROW(dialog.Execute(), EHeadlessInputExhausted);
  EXPECT_TRUE(main->Enabled());
  // The order matters: the application is recreated while rec is still installed, and the previous
  // widget set returns before rec goes out of scope.
  RecreateApplication();
  SetWidgetSet(previous);
}

}  // namespace
