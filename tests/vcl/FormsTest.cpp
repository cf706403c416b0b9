// Forms: modal runs and their results, closing, release, activation and loading from a resource.
#include "Forms.h"
#include "HeadlessWidgetSet.h"
#include "Resources.h"
#include "StdCtrls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A dialog with an edit, an OK (default) and a Cancel (Escape) button.
struct EditDialog {
  // The struct frees nothing itself: the form belongs to Application, and the edit and buttons
  // belong to the form.
  TForm* Form;
  TEdit* Edit;
  TButton* Ok;
  TButton* Cancel;
  EditDialog() {
    Form = new TForm(Application);
    Form->SetName("EditDialog");
    // The edit is created and parented before the buttons, so it has the focus when the form is
    // shown and the Tab order is Edit, Ok, Cancel. The tests queue text and Tabs relying on that
    // order.
    Edit = new TEdit(Form);
    Edit->SetParent(Form);
    Ok = new TButton(Form);
    Ok->SetName("Ok");
    Ok->SetCaption("&OK");
    Ok->SetModalResult(mrOk);
    Ok->SetDefault(true);
    Ok->SetParent(Form);
    Cancel = new TButton(Form);
    Cancel->SetName("Cancel");
    Cancel->SetCaption("Cancel");
    Cancel->SetModalResult(mrCancel);
    Cancel->SetCancel(true);
    Cancel->SetParent(Form);
  }
};

class Forms : public ::testing::Test {
protected:
  // Built before each test body and torn down after it, so it outlives the locals whose handlers
  // and queued actions it runs.
  THeadlessScope ws;
};

// ShowModal blocks until the run ends, so all input has to be queued before the call. The form is
// only hidden at the end, which lets one dialog serve several runs.
TEST_F(Forms, TheDefaultButtonAnswersEnterWhileTheFocusIsOnNoButton) {
  EditDialog d;
  ws->QueueText("abc");
  ws->QueueKey(VK_RETURN);
  EXPECT_EQ(d.Form->ShowModal(), mrOk);
  EXPECT_EQ(d.Edit->Text(), "abc");  // Enter typed nothing into the edit
  EXPECT_FALSE(d.Form->Visible());

  // With the focus on the Cancel button, Enter presses that one.
  ws->QueueKey(VK_TAB);
  // The first Tab moves from the edit to Ok, the second from Ok to Cancel.
  ws->QueueKey(VK_TAB);
  ws->QueueKey(VK_RETURN);
  EXPECT_EQ(d.Form->ShowModal(), mrCancel);
}

TEST_F(Forms, EscapeAccessKeysAndClicksEndTheRunWithTheButtonsResult) {
  EditDialog d;
  ws->QueueKey(VK_ESCAPE);
  EXPECT_EQ(d.Form->ShowModal(), mrCancel);
  // The letter comes from the ampersand in the caption "&OK".
  ws->QueueKey('O', {ssAlt});
  EXPECT_EQ(d.Form->ShowModal(), mrOk);
  ws->QueueText("o");  // typed into the edit: no access key there
  // Text and click are queued for the same run, so the run ends by the click, and the "o" left in
  // the edit shows that the letter alone pressed nothing.
  ws->QueueClick(d.Ok);
  EXPECT_EQ(d.Form->ShowModal(), mrOk);
  EXPECT_EQ(d.Edit->Text(), "o");
  // A handler may set the form's result itself.
  d.Ok->SetModalResult(mrNone);
  // The button's own result is mrNone, so the click cannot end the run by itself and mrRetry can
  // come only from this handler.
  d.Ok->OnClick = [&](TObject*) { d.Form->SetModalResult(mrRetry); };
  ws->QueueClick(d.Ok);
  EXPECT_EQ(d.Form->ShowModal(), mrRetry);
}

TEST_F(Forms, TheCloseBoxAltF4AndTheQuitMessageEndAModalRunWithCancel) {
  EditDialog d;
  d.Cancel->SetModalResult(mrAbort);  // closing does not press the Cancel button
  ws->QueueCloseBox(d.Form);
  EXPECT_EQ(d.Form->ShowModal(), mrCancel);
  ws->QueueAltF4();
  EXPECT_EQ(d.Form->ShowModal(), mrCancel);
  // This has to be the last way tried, because Terminated stays set and would end the earlier runs
  // too.
  ws->QueueQuit();
  EXPECT_EQ(d.Form->ShowModal(), mrCancel);
  EXPECT_TRUE(Application->Terminated());
  // Once terminated, every modal run ends at once.
  ws->QueueAction([] {});
  // The queued action sets no result, so mrCancel comes from the terminated state alone.
  EXPECT_EQ(d.Form->ShowModal(), mrCancel);
}

TEST_F(Forms, CloseQueryAndOnCloseCanRefuseTheEnd) {
  EditDialog d;
  int asked = 0;
  // The first Escape makes asked 1, and 1 > 1 is false, so the form stays. The second makes it 2
  // and the run may end.
  d.Form->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = ++asked > 1; };
  ws->QueueKey(VK_ESCAPE);
  ws->QueueKey(VK_ESCAPE);
  EXPECT_EQ(d.Form->ShowModal(), mrCancel);
  EXPECT_EQ(asked, 2);
  d.Form->OnCloseQuery = nullptr;
  // With caNone the pressed OK button does not end the run. The loop then wants more input, finds
  // the queue empty and throws.
  d.Form->OnClose = [](TObject*, TCloseAction& action) { action = caNone; };
  ws->QueueKey(VK_RETURN);
  EXPECT_THROW(d.Form->ShowModal(), EHeadlessInputExhausted);
  // The form is hidden even when an exception leaves ShowModal.
  EXPECT_FALSE(d.Form->Visible());
}

TEST_F(Forms, ShowModalRefusesAShownFormAndRestoresTheFocusOfThePreviousForm) {
  auto* main = new TForm(Application);
  auto* edit = new TEdit(main);
  edit->SetParent(main);
  main->Show();
  int enters = 0;
  // Set only after Show, so that the edit's first focus is not counted.
  edit->OnEnter = [&](TObject*) { ++enters; };
  EXPECT_TRUE(edit->Focused());
  EditDialog d;
  // A queued action runs inside the modal loop, the one place where the state during the run can
  // be looked at. The dialog is visible by then, so a nested ShowModal on it is refused.
  ws->QueueAction([&] {
    EXPECT_TRUE(d.Edit->Focused());
    EXPECT_FALSE(edit->Focused());
    EXPECT_THROW(d.Form->ShowModal(), EInvalidOperation);
  });
  ws->QueueKey(VK_ESCAPE);
  EXPECT_EQ(d.Form->ShowModal(), mrCancel);
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(enters, 0);  // the main form's edit never lost its place in the form
  // The widget set keeps a focus of its own, which must agree with what the control reports.
  EXPECT_EQ(ws->ViewFocus(), edit);
  EXPECT_THROW(main->ShowModal(), EInvalidOperation);
}

TEST_F(Forms, CloseHidesAFormAndEndsTheApplicationForTheMainForm) {
  TForm* main = nullptr;
  // The first form made through CreateForm becomes the main form; one made with new, like other
  // below, does not, and closing it only hides it.
  Application->CreateForm(main);
  auto* other = new TForm(Application);
  main->Show();
  other->Show();
  EXPECT_EQ(Screen->ActiveForm(), other);
  other->Close();
  EXPECT_FALSE(other->Visible());
  EXPECT_EQ(Screen->ActiveForm(), main);
  EXPECT_FALSE(Application->Terminated());
  main->Close();
  EXPECT_TRUE(Application->Terminated());
  // Closing the main form terminates the application but leaves the form itself shown.
  EXPECT_TRUE(main->Visible());
}

TEST_F(Forms, ReleaseFreesTheFormAtTheNextTurnOfTheLoop) {
  auto* form = new TForm(Application);
  std::vector<std::string> log;
  form->OnDestroy = [&](TObject*) { log.push_back("destroy"); };
  form->Release();
  // A second Release before the loop turns must not free the form twice: the log below holds a
  // single "destroy".
  form->Release();
  EXPECT_EQ(Screen->FormCount(), 1);
  EXPECT_TRUE(log.empty());
  Application->ProcessMessages();
  EXPECT_EQ(Screen->FormCount(), 0);
  EXPECT_EQ(log, (std::vector<std::string>{"destroy"}));
  // A form freed before its release comes is left alone.
  auto* gone = new TForm(Application);
  gone->Release();
  gone->Free();
  Application->ProcessMessages();
  // No component is left, so the form went with Free and its pending release touched nothing.
  EXPECT_EQ(Application->ComponentCount(), 0);
}

TEST_F(Forms, AnOwnerRunsOnDestroyOfTheFormsItOwns) {
  auto* owner = new TComponent(nullptr);
  auto* form = new TForm(owner);
  int destroyed = 0;
  form->OnDestroy = [&](TObject*) { ++destroyed; };
  // The owner is a plain component that knows nothing of forms, so OnDestroy has to be run from
  // the form's own destruction.
  delete owner;
  EXPECT_EQ(destroyed, 1);
}

TEST_F(Forms, APositionedFormIsCentredWhenShown) {
  Screen->SetSize(1000, 800);
  auto* form = new TForm(Application);
  form->SetClientWidth(400);
  form->SetClientHeight(200);
  EXPECT_EQ(form->ClientWidth(), 400);
  form->SetPosition(poScreenCenter);
  form->Show();
  // The position follows from the outer size, which the frame makes larger than the client area. A
  // width of 416, for example, would give (1000 - 416) / 2 = 292.
  EXPECT_EQ(form->Left(), (1000 - form->Width()) / 2);
  EXPECT_EQ(form->Top(), (800 - form->Height()) / 2);
  // Changing the border keeps the client area.
  form->SetBorderStyle(bsNone);
  EXPECT_EQ(form->ClientWidth(), 400);
  // Without a frame the outer width equals the client width.
  EXPECT_EQ(form->Width(), 400);
}

// --- A form from its resource

class TAppMainFormCopy : public TForm {
  RTL_CLASS_INFO(TAppMainFormCopy, TForm)
public:
  explicit TAppMainFormCopy(TComponent* owner) : TForm(owner) {}
};

TEST_F(Forms, CreateLoadsTheClassesResourceAndAClassWithoutOneFails) {
  EXPECT_THROW(TForm::Create<TAppMainFormCopy>(Application), EResNotFound);
  // Create must free the half-made form when its resource is not found, or it would stay in
  // Application.
  EXPECT_EQ(Application->ComponentCount(), 0);
  // An empty form of the base class needs no resource.
  TForm* plain = TForm::Create<TForm>(Application);
  EXPECT_EQ(plain->ControlCount(), 0);
}

TEST_F(Forms, OnCreateRunsAfterTheResourceAndItsExceptionIsShown) {
  auto* form = new TForm(Application);
  LoadComponentFromText(form, "object F: TForm\n  Caption = 'Loaded'\nend\n");
  std::string seen;
  form->OnCreate = [&](TObject*) {
    seen = form->Caption();
    throw Exception("create failed");
  };
  // Called by hand because the handler could only be set once the form existed. The exception goes
  // to a message box instead of the caller, and the form lives on.
  form->AfterConstruction();
  EXPECT_EQ(seen, "Loaded");
  ASSERT_EQ(ws->MessageBoxes().size(), 1u);
  EXPECT_EQ(ws->MessageBoxes()[0].Text, "create failed");
  EXPECT_EQ(Screen->FormCount(), 1);
}

}  // namespace
