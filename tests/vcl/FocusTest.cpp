// Focus: entering and leaving, refused exits, tab order, and the controls that never take it.
#include "Buttons.h"
#include "Forms.h"
#include "HeadlessWidgetSet.h"
#include "StdCtrls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A form with a group box holding two edits, a third edit and two buttons, all built in code.
struct FocusForm {
  // Application owns the form and the form owns every control on it; the struct itself frees
  // nothing.
  TForm* Form;
  TGroupBox* Group;
  TEdit* Edit1;
  TEdit* Edit2;
  TEdit* Edit3;
  TButton* Ok;
  TButton* Other;
  TSpeedButton* Speed;
  // Enter and exit events in the order they fire. Tests clear it after Show to drop the entries of
  // the first focusing.
  std::vector<std::string> Log;

  // Creation order gives the tab order within each parent, so tabbing runs Edit1, Edit2, Edit3,
  // Ok, Other. The form stays hidden until a test shows it, which lets a test change controls
  // beforehand.
  FocusForm() {
    Form = new TForm(Application);
    Form->SetName("Form");
    Group = Make<TGroupBox>("Group", Form);
    Edit1 = Make<TEdit>("Edit1", Group);
    Edit2 = Make<TEdit>("Edit2", Group);
    Edit3 = Make<TEdit>("Edit3", Form);
    Ok = Make<TButton>("Ok", Form);
    Other = Make<TButton>("Other", Form);
    Speed = Make<TSpeedButton>("Speed", Group);
    // Speed is missing because a speed button is no TWinControl and has no enter or exit events. A
    // test that assigns its own OnEnter or OnExit replaces the logging one, and that event then
    // appears in Log only if the new handler writes it.
    for (TWinControl* w : std::vector<TWinControl*>{Group, Edit1, Edit2, Edit3, Ok, Other}) {
      std::string name = w->Name();
      w->OnEnter = [this, name](TObject*) { Log.push_back("enter " + name); };
      w->OnExit = [this, name](TObject*) { Log.push_back("exit " + name); };
    }
  }
  // The owner is the form for every control, while the parent may be the group box; the parent
  // decides the focus path and the tab order.
  template <class T> T* Make(const char* name, TWinControl* parent) {
    T* c = new T(Form);
    c->SetName(name);
    c->SetParent(parent);
    return c;
  }
};

class Focus : public ::testing::Test {
protected:
  THeadlessScope ws;
};

TEST_F(Focus, ShowingAFormEntersItsFirstTabStopFromTheOutsideIn) {
  FocusForm f;
  f.Form->Show();
  EXPECT_EQ(f.Form->ActiveControl(), f.Edit1);
  EXPECT_TRUE(f.Edit1->Focused());
  // The same answer is expected from the control, from the model's global focus and from the view
  // that the widget set simulates.
  EXPECT_EQ(FocusedWindow(), f.Edit1);
  EXPECT_EQ(ws->ViewFocus(), f.Edit1);
  // The group box is no tab stop, but the focus passes through it on the way in.
  EXPECT_EQ(f.Log, (std::vector<std::string>{"enter Group", "enter Edit1"}));
}

TEST_F(Focus, MovingTheFocusLeavesUpToTheCommonParentAndEntersDownToTheTarget) {
  FocusForm f;
  f.Form->Show();
  f.Log.clear();
  f.Edit2->SetFocus();
  // Both edits sit in Group, so the group is neither left nor entered. Going on to Ok, the nearest
  // common parent is the form, and Group is left after Edit2.
  EXPECT_EQ(f.Log, (std::vector<std::string>{"exit Edit1", "enter Edit2"}));
  f.Log.clear();
  f.Ok->SetFocus();
  EXPECT_EQ(f.Log, (std::vector<std::string>{"exit Edit2", "exit Group", "enter Ok"}));
  EXPECT_TRUE(f.Ok->Focused());
  EXPECT_FALSE(f.Edit2->Focused());
}

TEST_F(Focus, AnExitHandlerThatTakesTheFocusBackAbandonsTheChange) {
  FocusForm f;
  f.Form->Show();
  // Takes the place of the logging handler and so writes its own entry. The SetFocus inside it
  // runs while the change to Ok is still under way.
  f.Edit1->OnExit = [&](TObject*) {
    f.Log.push_back("exit Edit1");
    f.Edit1->SetFocus();
  };
  f.Log.clear();
  f.Ok->SetFocus();
  EXPECT_TRUE(f.Edit1->Focused());
  EXPECT_EQ(f.Form->ActiveControl(), f.Edit1);
  EXPECT_EQ(f.Form->FocusedControl(), f.Edit1);
  // Taking the focus back enters the edit again; the target is never entered.
  EXPECT_EQ(f.Log, (std::vector<std::string>{"exit Edit1", "enter Edit1"}));
}

TEST_F(Focus, ARefusedExitByExceptionKeepsTheFocusAndTheHandlerShowsTheText) {
  FocusForm f;
  f.Form->Show();
  // The focus is taken back before the throw, so the edit already has it when the exception leaves
  // the handler. This handler logs nothing, which is why only "enter Edit1" is expected below.
  f.Edit1->OnExit = [&](TObject*) {
    f.Edit1->SetFocus();
    throw EConvertError("'x' is not a valid integer value");
  };
  f.Log.clear();
  ws->QueueKey(VK_TAB);
  // The exception does not reach the test; it ends in a message box titled with the application's
  // title.
  Application->ProcessMessages();
  EXPECT_TRUE(f.Edit1->Focused());
  EXPECT_EQ(ws->ViewFocus(), f.Edit1);
  EXPECT_EQ(f.Log, (std::vector<std::string>{"enter Edit1"}));
  ASSERT_EQ(ws->MessageBoxes().size(), 1u);
  EXPECT_EQ(ws->MessageBoxes()[0].Text, "'x' is not a valid integer value");
  EXPECT_EQ(ws->MessageBoxes()[0].Caption, Application->Title());

  // A click on a button while the edit refuses: no click.
  bool clicked = false;
  f.Ok->OnClick = [&](TObject*) { clicked = true; };
  // A click first tries to focus the button. The edit refuses again, which adds the second message
  // box, and the click itself is dropped.
  ws->QueueClick(f.Ok);
  Application->ProcessMessages();
  EXPECT_FALSE(clicked);
  EXPECT_TRUE(f.Edit1->Focused());
  EXPECT_EQ(ws->MessageBoxes().size(), 2u);
}

TEST_F(Focus, TabAndShiftTabFollowTheTabOrderAndSkipWhatCannotTakeTheFocus) {
  FocusForm f;
  f.Other->SetEnabled(false);
  f.Form->Show();
  // Sends one Tab, lets it be handled and returns the control that has the focus afterwards, so
  // each call goes on from where the last one ended.
  auto press = [&](TShiftState shift) {
    ws->QueueKey(VK_TAB, shift);
    Application->ProcessMessages();
    return FocusedWindow();
  };
  EXPECT_EQ(press({}), f.Edit2);
  EXPECT_EQ(press({}), f.Edit3);
  EXPECT_EQ(press({}), f.Ok);
  EXPECT_EQ(press({}), f.Edit1);  // wraps; the disabled button and the group box are passed over
  EXPECT_EQ(press({ssShift}), f.Ok);
  EXPECT_EQ(press({ssShift}), f.Edit3);

  // Tab order within a parent decides, and a control that is no tab stop is passed over.
  f.Ok->SetTabOrder(0);
  EXPECT_EQ(f.Ok->TabOrder(), 0);
  // Ok moved to the front and pushed Group from 0 to 1. The stops now run Ok, Edit1, Edit2, Edit3,
  // with Other still disabled.
  EXPECT_EQ(f.Group->TabOrder(), 1);
  f.Edit2->SetTabStop(false);
  // From Edit1 the Tab skips Edit2, which is no longer a stop, reaches Edit3, wraps to Ok and
  // returns to Edit1.
  f.Edit1->SetFocus();
  EXPECT_EQ(press({}), f.Edit3);
  EXPECT_EQ(press({}), f.Ok);
  EXPECT_EQ(press({}), f.Edit1);
  // Only Ok and Edit1 are left as stops, so Shift+Tab goes back to Ok and then wraps round to
  // Edit1.
  f.Edit3->SetVisible(false);
  EXPECT_EQ(press({ssShift}), f.Ok);
  EXPECT_EQ(press({ssShift}), f.Edit1);
}

TEST_F(Focus, NoCharacterFollowsATabThatMovedOrTriedToMoveTheFocus) {
  FocusForm f;
  f.Form->Show();
  std::vector<std::string> chars;
  // Both edits are watched because the focus goes to Edit2 and back; a stray tab character could
  // arrive at either.
  for (TEdit* e : {f.Edit1, f.Edit2}) {
    std::string name = e->Name();
    e->OnKeyPress = [&chars, name](TObject*, char& ch) {
      chars.push_back(name + " " + std::to_string(static_cast<unsigned char>(ch)));
    };
  }
  ws->QueueKey(VK_TAB);
  ws->QueueKey(VK_TAB, {ssShift});
  Application->ProcessMessages();
  EXPECT_TRUE(f.Edit1->Focused());
  EXPECT_TRUE(chars.empty());

  f.Edit1->OnExit = [&](TObject*) {
    f.Edit1->SetFocus();
    throw EConvertError("'x' is not a valid integer value");
  };
  // Both tabs are refused, giving two message boxes and no character. The plain A then arrives as
  // code 97, a lower-case a, since no Shift is held.
  ws->QueueKey(VK_TAB);
  ws->QueueKey(VK_TAB, {ssShift});
  ws->QueueKey('A');  // other characters still arrive
  Application->ProcessMessages();
  EXPECT_TRUE(f.Edit1->Focused());
  EXPECT_EQ(ws->MessageBoxes().size(), 2u);
  EXPECT_EQ(chars, (std::vector<std::string>{"Edit1 97"}));
  EXPECT_EQ(f.Edit1->Text(), "a");
  // The handlers refer to locals of this test, while the form belongs to Application, so they are
  // detached before those locals go.
  f.Edit1->OnExit = nullptr;
  f.Edit1->OnKeyPress = f.Edit2->OnKeyPress = nullptr;
}

TEST_F(Focus, SelectNextWithoutTabStopsMovesAmongTheChildrenOfOneParent) {
  FocusForm f;
  f.Form->Show();
  f.Edit2->SetTabStop(false);
  // The second argument means forward, the third whether tab stops count. With false, Edit2 is
  // reached although it is no stop, and the next step wraps to Edit1 within the group.
  f.Group->SelectNext(f.Edit1, true, false);
  EXPECT_EQ(FocusedWindow(), f.Edit2);
  f.Group->SelectNext(f.Edit2, true, false);
  EXPECT_EQ(FocusedWindow(), f.Edit1);
  f.Form->SelectNext(f.Edit1, true, false);  // the group's edits are no children of the form
  EXPECT_EQ(FocusedWindow(), f.Edit3);
  f.Edit2->SetFocus();
  // With tab stops counted, Edit2 still serves as the starting point although it is no stop
  // itself.
  f.Form->SelectNext(f.Edit2, true, true);
  EXPECT_EQ(FocusedWindow(), f.Edit3);
}

TEST_F(Focus, ASpeedButtonNeverTakesTheFocus) {
  FocusForm f;
  f.Form->Show();
  int clicks = 0;
  f.Speed->OnClick = [&](TObject*) { ++clicks; };
  // Catches even a brief loss of focus, which the Focused check at the end would miss if the edit
  // got it back.
  f.Edit1->OnExit = [&](TObject*) { ADD_FAILURE() << "the edit was left"; };
  f.Log.clear();
  ws->QueueClick(f.Speed);
  Application->ProcessMessages();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(f.Edit1->Focused());
  EXPECT_TRUE(f.Log.empty());
  std::vector<TWinControl*> tabs;
  f.Form->GetTabOrderList(tabs);
  // The cast to the common base is needed to compare a windowed control with a speed button.
  for (TWinControl* w : tabs) EXPECT_NE(static_cast<TControl*>(w), f.Speed);
}

TEST_F(Focus, ClickingAControlFocusesItFirst) {
  FocusForm f;
  f.Form->Show();
  std::vector<std::string> order;
  f.Ok->OnEnter = [&](TObject*) { order.push_back("enter"); };
  f.Ok->OnClick = [&](TObject*) { order.push_back("click"); };
  ws->QueueClick(f.Ok);
  ws->QueueClick(f.Edit3);
  Application->ProcessMessages();
  EXPECT_EQ(order, (std::vector<std::string>{"enter", "click"}));
  EXPECT_TRUE(f.Edit3->Focused());
}

TEST_F(Focus, FocusErrorsAndFocusBeforeTheFormIsShown) {
  FocusForm f;
  // The form is hidden: the control can't be focused yet, but it becomes the active control.
  EXPECT_THROW(f.Edit3->SetFocus(), EInvalidOperation);
  // The failed call still has an effect: Edit3 is remembered, and Show then focuses it instead of
  // Edit1, the first tab stop.
  EXPECT_EQ(f.Form->ActiveControl(), f.Edit3);
  f.Form->Show();
  EXPECT_TRUE(f.Edit3->Focused());
  f.Ok->SetEnabled(false);
  EXPECT_FALSE(f.Ok->CanFocus());
  EXPECT_THROW(f.Ok->SetFocus(), EInvalidOperation);
  EXPECT_TRUE(f.Edit3->Focused());
  // This edit has neither owner nor parent, so there is no form on which it could be focused.
  TEdit loose(nullptr);
  EXPECT_THROW(loose.SetFocus(), EInvalidOperation);
}

TEST_F(Focus, HidingOrFreeingTheFocusedControlGivesTheFocusToTheForm) {
  FocusForm f;
  f.Form->Show();
  f.Edit3->SetFocus();
  f.Edit3->SetVisible(false);
  EXPECT_EQ(f.Form->ActiveControl(), nullptr);
  EXPECT_EQ(FocusedWindow(), f.Form);
  f.Edit1->SetFocus();
  // Deleting the control also clears the form's reference to it. f.Edit1 dangles from here on and
  // must not be used again.
  delete f.Edit1;
  EXPECT_EQ(f.Form->ActiveControl(), nullptr);
  EXPECT_EQ(FocusedWindow(), f.Form);
  EXPECT_EQ(f.Form->FocusedControl(), f.Form);
  // With the focus on the form itself, Tab goes to the first stop left: Edit1 is gone, so that is
  // Edit2.
  ws->QueueKey(VK_TAB);
  Application->ProcessMessages();
  EXPECT_EQ(FocusedWindow(), f.Edit2);
}

TEST_F(Focus, AFocusRequestFromTheViewIsDecidedByTheModel) {
  FocusForm f;
  f.Form->Show();
  f.Edit1->OnExit = [&](TObject*) { f.Edit1->SetFocus(); };
  // Here the view asks for the focus, unlike SetFocus, which starts in the model. The exit handler
  // keeps Edit1, and the view's focus has to end up there as well.
  ws->QueueFocus(f.Edit3);
  Application->ProcessMessages();
  EXPECT_TRUE(f.Edit1->Focused());
  EXPECT_EQ(ws->ViewFocus(), f.Edit1);
  EXPECT_TRUE(ws->Faults().empty());
}

// --- Key hooks

TEST_F(Focus, KeyHooksFireTheirEventsFirstAndTheEventsCanChangeTheKey) {
  FocusForm f;
  f.Form->Show();
  std::vector<std::string> log;
  // Key and character come by reference, so a handler can change them, and setting one to zero
  // swallows it. The X is logged as a key down and produces nothing more.
  f.Edit1->OnKeyDown = [&](TObject*, WORD& key, TShiftState shift) {
    log.push_back("down " + std::to_string(key) + (shift.Contains(ssShift) ? "+shift" : ""));
    if (key == 'X') key = 0;
  };
  f.Edit1->OnKeyPress = [&](TObject*, char& ch) {
    log.push_back(std::string("press ") + ch);
    if (ch == 'b') ch = 'B';
    if (ch == 'q') ch = 0;
  };
  f.Edit1->OnKeyUp = [&](TObject*, WORD& key, TShiftState) { log.push_back("up " + std::to_string(key)); };
  int changes = 0;
  f.Edit1->OnChange = [&](TObject*) { ++changes; };
  ws->QueueKey('A', {ssShift});
  ws->QueueKey('B');
  ws->QueueKey('Q');
  ws->QueueKeyDown('X');
  ws->QueueText("cd");
  Application->ProcessMessages();
  EXPECT_EQ(f.Edit1->Text(), "ABcd");
  // A, B, c and d each change the text once; q was zeroed before it reached the edit. QueueText
  // sends characters only, so c and d have no down or up entries.
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(f.Edit1->SelStart(), 4);
  EXPECT_EQ(log, (std::vector<std::string>{"down 65+shift", "press A", "up 65", "down 66", "press b", "up 66",
                                           "down 81", "press q", "up 81", "down 88", "press c", "press d"}));
}

TEST_F(Focus, EditingKeysWorkOnTheSelection) {
  FocusForm f;
  f.Form->Show();
  f.Edit1->SetText("hello");
  f.Edit1->SetSelStart(1);
  f.Edit1->SetSelLength(3);
  EXPECT_EQ(f.Edit1->SelText(), "ell");
  // The a replaces "ell", giving "hao" with the caret after the a. Backspace leaves "ho", Home
  // moves to the start and Delete removes the h, so "o" remains.
  ws->QueueChar('a');
  ws->QueueKey(VK_BACK);
  ws->QueueKey(VK_HOME);
  ws->QueueKey(VK_DELETE);
  Application->ProcessMessages();
  EXPECT_EQ(f.Edit1->Text(), "o");
  EXPECT_TRUE(f.Edit1->Modified());
  f.Edit1->SetMaxLength(2);
  f.Edit1->SetCharCase(ecUpperCase);
  // The x goes in upper-cased before the o, which is upper-cased too. That fills the limit of two,
  // so y and z are refused.
  ws->QueueText("xyz");
  Application->ProcessMessages();
  EXPECT_EQ(f.Edit1->Text(), "XO");
  f.Edit1->SetReadOnly(true);
  ws->QueueKey(VK_BACK);
  Application->ProcessMessages();
  EXPECT_EQ(f.Edit1->Text(), "XO");
}

TEST_F(Focus, AutoSelectSelectsTheTextWhenTheKeyboardEntersTheEdit) {
  FocusForm f;
  f.Edit2->SetText("some text");
  f.Form->Show();
  f.Edit2->SetFocus();
  // All nine characters of "some text" are selected on entry. Edit3 below has AutoSelect switched
  // off before it is entered, so nothing is selected there.
  EXPECT_EQ(f.Edit2->SelLength(), 9);
  f.Edit3->SetText("abc");
  f.Edit3->SetAutoSelect(false);
  f.Edit3->SetFocus();
  EXPECT_EQ(f.Edit3->SelLength(), 0);
}

TEST_F(Focus, AnExceptionInAKeyHandlerGoesToTheDefaultHandler) {
  FocusForm f;
  f.Form->Show();
  // The handler runs before the edit inserts the character, so the exception keeps the text empty,
  // and its message is shown in a box.
  f.Edit1->OnKeyPress = [](TObject*, char&) { throw Exception("no keys here"); };
  ws->QueueText("a");
  Application->ProcessMessages();
  EXPECT_EQ(f.Edit1->Text(), "");
  ASSERT_EQ(ws->MessageBoxes().size(), 1u);
  EXPECT_EQ(ws->MessageBoxes()[0].Text, "no keys here");
}

}  // namespace
