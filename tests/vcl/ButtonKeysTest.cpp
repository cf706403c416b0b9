// The keyboard at a push button: Space presses the focused button when it goes up, and the form
// shows its focus marks once the keyboard is used in it.
#include "Dialogs.h"
#include "HeadlessWidgetSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// An edit and two buttons; the clicks are counted by name.
struct ButtonForm {
  TForm* Form;
  TEdit* Edit;
  TButton* First;
  TButton* Second;
  std::vector<std::string> Clicks;

  explicit ButtonForm(const char* name = "Form") {
    // Application is the owner, but the destructor deletes the form earlier, and the controls go
    // with it because the form owns them.
    Form = new TForm(Application);
    Form->SetName(name);
    Edit = Make<TEdit>("Edit");
    First = Make<TButton>("First");
    Second = Make<TButton>("Second");
  }
  ~ButtonForm() { delete Form; }
  // Makes a control that the form both owns and shows; the order of the calls gives the tab order
  // Edit, First, Second. The click handler keeps this and the name pointer, so the struct must not
  // be copied or moved while its buttons live, and the name has to be a string that outlives them.
  template <class T> T* Make(const char* name) {
    T* c = new T(Form);
    c->SetName(name);
    c->SetParent(Form);
    if constexpr (std::is_same_v<T, TButton>) c->OnClick = [this, name](TObject*) { Clicks.push_back(name); };
    return c;
  }
};

class ButtonKeys : public ::testing::Test {
protected:
  THeadlessScope ws;
};

TEST_F(ButtonKeys, SpaceClicksTheFocusedButtonWhenItGoesUp) {
  struct Case {
    const char* What;
    // Sets the focus at once but only queues the keys, which arrive when the test calls
    // ProcessMessages.
    std::function<void(ButtonForm&, THeadlessWidgetSet&)> Input;
    std::vector<std::string> Clicks;
  };
  const Case cases[] = {
      {"down and up on the focused button",
       [](ButtonForm& f, THeadlessWidgetSet& w) {
         f.First->SetFocus();
         w.QueueKey(VK_SPACE);
       },
       {"First"}},
      {"the key held down repeats, one click on the way up",
       [](ButtonForm& f, THeadlessWidgetSet& w) {
         f.First->SetFocus();
         // Downs without an up between them are how a held key repeats. Only the up may click, so
         // three downs still give one click.
         for (int i = 0; i < 3; ++i) w.QueueKeyDown(VK_SPACE);
         w.QueueKeyUp(VK_SPACE);
       },
       {"First"}},
      {"an up without a down on this button",
       [](ButtonForm& f, THeadlessWidgetSet& w) {
         f.First->SetFocus();
         w.QueueKeyUp(VK_SPACE);
       },
       {}},
      {"the focus moves on while Space is down",
       [](ButtonForm& f, THeadlessWidgetSet& w) {
         f.First->SetFocus();
         w.QueueKeyDown(VK_SPACE);
         // QueueKey sends a down and an up, so Tab moves the focus to Second while Space is still
         // held. The Space up then reaches Second, which saw no down and must not click.
         w.QueueKey(VK_TAB);
         w.QueueKeyUp(VK_SPACE);
       },
       {}},
      {"after Tab from the edit",
       [](ButtonForm& f, THeadlessWidgetSet& w) {
         f.Edit->SetFocus();
         w.QueueKey(VK_TAB);
         w.QueueKey(VK_SPACE);
       },
       {"First"}},
      {"Space in the edit types and clicks nothing",
       [](ButtonForm& f, THeadlessWidgetSet& w) {
         f.Edit->SetFocus();
         w.QueueKey(VK_SPACE);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // A new form for each case keeps clicks, focus and pushed state from carrying over to the
    // next.
    ButtonForm f;
    f.Form->Show();
    ws->ClearInput();
    c.Input(f, ws.WidgetSet());
    ws->ProcessMessages();
    EXPECT_EQ(f.Clicks, c.Clicks);
    // Whichever way the input went, neither button may be left looking pressed.
    EXPECT_FALSE(f.First->Pushed());
    EXPECT_FALSE(f.Second->Pushed());
  }
}

TEST_F(ButtonKeys, ADownSpaceShowsTheButtonPushedUntilItGoesUpOrTheFocusLeaves) {
  ButtonForm f;
  f.Form->Show();
  f.First->SetFocus();
  // Read beforehand and compared with greater-than, so updates from showing and focusing the form
  // do not count.
  const int before = ws->Updates(f.First, TViewProperty::Style);
  // ViewInput delivers at once, unlike the queue, so the state between the down and the up can be
  // looked at. With no control named, the key goes to the one that has the focus.
  ViewInput::KeyDown(nullptr, VK_SPACE, {});
  EXPECT_TRUE(f.First->Pushed());
  EXPECT_GT(ws->Updates(f.First, TViewProperty::Style), before) << "the view is not told";
  // Losing the focus cancels the press: the button comes up again, and the Space up that follows
  // clicks neither button.
  f.Second->SetFocus();
  EXPECT_FALSE(f.First->Pushed());
  ViewInput::KeyUp(nullptr, VK_SPACE, {});
  EXPECT_TRUE(f.Clicks.empty());
}

TEST_F(ButtonKeys, SpaceOnAMessageDialogsButtonEndsItWithThatButtonsResult) {
  struct Case {
    const char* What;
    std::vector<WORD> Keys;
    TModalResult Expected;
  };
  const Case cases[] = {
      {"Space on the first button", {VK_SPACE}, mrYes},
      {"Tab, then Space", {VK_TAB, VK_SPACE}, mrNo},
      {"Right, then Space", {VK_RIGHT, VK_SPACE}, mrNo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ws->ClearInput();
    // The keys are queued before the dialog exists, because ShowModal loops on its own and returns
    // only when the dialog ends. One Tab or Right moves from Yes to No.
    for (WORD key : c.Keys) ws->QueueKey(key);
    // The dialog still exists after ShowModal returns, so the pointer frees it at the end of each
    // case.
    std::unique_ptr<TForm> dialog(CreateMessageDialog("Text", mtConfirmation, {mbYes, mbNo}));
    EXPECT_EQ(dialog->ShowModal(), c.Expected);
    // Nothing may be left over, or it would reach the next dialog.
    EXPECT_EQ(ws->PendingInput(), 0u);
  }
}

TEST_F(ButtonKeys, TheFocusMarksShowOnceTheKeyboardMovesTheFocusOrAltIsPressed) {
  struct Case {
    const char* What;
    std::function<void(ButtonForm&)> Input;
    bool Shown;
  };
  const Case cases[] = {
      {"nothing typed", [](ButtonForm&) {}, false},
      {"a click", [](ButtonForm& f) { ViewInput::Click(f.Second); }, false},
      {"letters typed", [](ButtonForm&) { ViewInput::KeyDown(nullptr, 'A', {}); }, false},
      {"Tab", [](ButtonForm&) { ViewInput::KeyDown(nullptr, VK_TAB, {}); }, true},
      {"an arrow key", [](ButtonForm&) { ViewInput::KeyDown(nullptr, VK_DOWN, {}); }, true},
      {"Alt", [](ButtonForm&) { ViewInput::KeyDown(nullptr, VK_MENU, {ssAlt}); }, true},
      {"Tab, then a click: they stay", [](ButtonForm& f) {
         ViewInput::KeyDown(nullptr, VK_TAB, {});
         ViewInput::Click(f.Second);
       }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // A new form takes its first state from the kind of the last input, so a key from the previous
    // case would make it start with marks.
    ViewInput::Click(nullptr);  // the last input was the mouse's
    ButtonForm f;
    f.Form->Show();
    EXPECT_FALSE(f.Form->FocusMarks());
    const int before = ws->Updates(f.Form, TViewProperty::FocusMarks);
    c.Input(f);
    EXPECT_EQ(f.Form->FocusMarks(), c.Shown);
    // Compares two truth values: the view has to be told when the marks appear and must hear
    // nothing about them when they do not.
    EXPECT_EQ(ws->Updates(f.Form, TViewProperty::FocusMarks) > before, c.Shown) << "the view is not told";
  }
}

TEST_F(ButtonKeys, AFormShownAfterKeyboardInputShowsItsFocusMarksFromTheStart) {
  ButtonForm owner("Owner");
  owner.Form->Show();
  // Space does not move the focus, yet it makes the keyboard the last input, and that decides for
  // the form shown next. The click further down turns this round for the third form.
  ViewInput::KeyDown(nullptr, VK_SPACE, {});
  ViewInput::KeyUp(nullptr, VK_SPACE, {});
  ButtonForm byKey("ByKey");
  byKey.Form->Show();
  EXPECT_TRUE(byKey.Form->FocusMarks());
  byKey.Form->Hide();

  ViewInput::Click(owner.Second);
  ButtonForm byMouse("ByMouse");
  byMouse.Form->Show();
  EXPECT_FALSE(byMouse.Form->FocusMarks());
}

}  // namespace
