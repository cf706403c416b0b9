// The value edit's focus, key and click handling, driven by queued input on a shown form.
#include "EditForm.h"
#include "NVEdit.h"
#include "NVObjectEdit.h"
#include "Resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fixture with two edits on one form. Tests set up A, show the form and push the focus between A
// and B; A's events collect in Log in the order they fire. A is added first and receives the focus
// when the form is shown.
class ValueEdit : public EditFormTest {
protected:
  void SetUp() override {
    EditFormTest::SetUp();
    A = Add<TNVCustomEdit>("edA");
    B = Add<TNVCustomEdit>("edB");
    // B gets a kind so that leaving it with text in it can succeed; A stays etUnknown until a test
    // chooses its kind.
    B->SetEditDataType(etString);
    Watch(A);
  }

  // Records the events of `e` into Log.
  void Watch(TNVCustomEdit* e) {
    // The name is copied into the handlers because they run long after this call has returned. A
    // test that assigns its own handler replaces the logging one for that event.
    std::string name = e->Name();
    e->OnEnter = [this, name](TObject*) { Log.push_back("enter " + name); };
    e->OnExit = [this, name](TObject*) { Log.push_back("exit " + name); };
    e->SetOnValueChanged([this, name](TObject*, Variant oldValue, Variant newValue) {
      Log.push_back("changed " + name + " " + Describe(oldValue) + " -> " + Describe(newValue));
    });
  }

  std::vector<std::string> TakeLog() {
    std::vector<std::string> r;
    // Swapping empties Log, so the next check sees only the events that came after this one.
    r.swap(Log);
    return r;
  }

  // An empty text counts as wholly selected, since both lengths are 0.
  bool AllSelected(TCustomEdit* e) { return e->SelStart() == 0 && e->SelLength() == e->Text().Length(); }

  TNVCustomEdit* A = nullptr;
  TNVCustomEdit* B = nullptr;
  std::vector<std::string> Log;
};

using Lines = std::vector<std::string>;

TEST_F(ValueEdit, NewEditHasItsDefaults) {
  // Built without an owner or a form, so what is read here comes from the constructor alone.
  TNVCustomEdit edit(nullptr);
  EXPECT_TRUE(edit.Value().IsNull());
  EXPECT_EQ(edit.Value().VarType(), varNull);
  EXPECT_EQ(edit.Text(), "");
  EXPECT_EQ(edit.EditDataType(), etUnknown);
  EXPECT_EQ(static_cast<uint32_t>(edit.FocusColor()), 0xFF000018u);
  EXPECT_TRUE(edit.EnterAsTab());
  EXPECT_FALSE(edit.Required());
  EXPECT_EQ(edit.DisplayFormat(), "");
  EXPECT_FALSE(edit.OnConvert());
  EXPECT_FALSE(edit.OnValueChanged());
  EXPECT_EQ(edit.Color(), clWindow);
  // Pins the size and the first and last numbers of the kinds at compile time, so reordering or
  // widening the enumeration stops the build.
  static_assert(sizeof(TEditDataType) == 1);
  static_assert(etUnknown == 0 && etVariant == 9);

  TNVObjectEdit bound(nullptr);
  EXPECT_EQ(bound.EditDataType(), etString);
  EXPECT_TRUE(bound.Value().IsNull());
  EXPECT_FALSE(bound.IsBound());
}

// The entry does not remember the colour it replaces. A enters with clBtnFace, yet leaves with
// clWindow, the colour it had when constructed.
TEST_F(ValueEdit, FocusColourWhileFocusedNormalColourAfterASuccessfulExit) {
  A->SetEditDataType(etString);
  A->SetColor(clBtnFace);  // set by code after construction: not the normal colour
  Show();
  ASSERT_TRUE(A->Focused());
  EXPECT_EQ(A->Color(), clInfoBk);

  A->SetFocusColor(clYellow);  // takes effect at the next entry
  EXPECT_EQ(A->Color(), clInfoBk);
  FocusTo(B);
  EXPECT_EQ(A->Color(), clWindow);
  EXPECT_EQ(B->Color(), clInfoBk);
  FocusTo(A);
  EXPECT_EQ(A->Color(), clYellow);
  EXPECT_TRUE(TakeRaised().empty());
}

// The exit converts even when the text is untouched, which turns the String "7" into the Integer
// 7. The changed event stays silent because it depends on the text, which is the same as at the
// entry.
TEST_F(ValueEdit, LeavingWithoutAChangeConvertsAgainAndFiresOnlyOnExit) {
  A->SetEditDataType(etInteger);
  A->SetValue(Variant("7"));  // a String value; the text shows 7
  ASSERT_EQ(A->Text(), "7");
  Show();
  FocusTo(B);
  EXPECT_EQ(Describe(A->Value()), "Integer:7");
  EXPECT_EQ(TakeLog(), (Lines{"enter edA", "exit edA"}));
  EXPECT_TRUE(TakeRaised().empty());
}

TEST_F(ValueEdit, TextCountsAsChangedByExactComparison) {
  struct Case {
    const char* Edits[2];
    bool Changed;
  } cases[] = {
      {{"ABC", nullptr}, true},    // letter case
      {{"abc ", nullptr}, true},   // a trailing blank
      {{" abc", nullptr}, true},   // a leading blank
      {{"abd", "abc"}, false},     // typed and restored
      {{"", "abc"}, false},
  };
  A->SetEditDataType(etString);
  Show();
  for (const Case& c : cases) {
    A->SetValue(Variant("abc"));
    FocusTo(A);
    TakeLog();
    // Rows with a single edit have a null second entry. Every row that expects a change is such a
    // row, so Edits[0] is also the text at the exit.
    for (const char* text : c.Edits)
      if (text) Edit(A, text);
    FocusTo(B);
    Lines expected;
    if (c.Changed) expected.push_back("changed edA String:abc -> String:" + std::string(c.Edits[0]));
    expected.push_back("exit edA");
    EXPECT_EQ(TakeLog(), expected) << c.Edits[0];
  }
  EXPECT_TRUE(TakeRaised().empty());
}

// The event follows the text and not the value: "01" differs from "1", so it fires although both
// convert to 1. Comparing the values instead would lose the first changed line expected here.
TEST_F(ValueEdit, ValueChangedGetsTheValueBeforeTheExitAndTheConvertedOne) {
  A->SetEditDataType(etInteger);
  A->SetValue(Variant(int32_t(1)));
  Show();
  Edit(A, "01");  // only the form changes: equal values
  FocusTo(B);
  FocusTo(A);
  Edit(A, "5");
  FocusTo(B);
  EXPECT_EQ(TakeLog(), (Lines{"enter edA", "changed edA Integer:1 -> Integer:1", "exit edA", "enter edA",
                              "changed edA Integer:1 -> Integer:5", "exit edA"}));
}

// Spaces and a tab count as empty. The check runs on each exit, not only after typing, and a
// refusal keeps the old value, the focus colour and the focus.
TEST_F(ValueEdit, RequiredEditRefusesAnEmptyOrBlankTextEvenUntouched) {
  const AnsiString required = "Въведете стойност за полето!"_cp;
  A->SetEditDataType(etString);
  A->SetRequired(true);
  for (const char* text : {"", "   ", "\t"}) {
    A->SetValue(Variant("old"));
    A->SetText(text);  // set before the focus arrives: the user typed nothing
    Show();
    FocusTo(A);
    TakeLog();
    FocusTo(B);
    EXPECT_EQ(TakeRaised(), (std::vector<TRaised>{{"Exception", required}})) << "[" << text << "]";
    EXPECT_TRUE(A->Focused());
    // The window focus and the form's active control are checked separately, since the refused
    // exit has to bring both back to A.
    EXPECT_EQ(FocusedWindow(), A);
    EXPECT_EQ(Form->ActiveControl(), A);
    EXPECT_EQ(Describe(A->Value()), "String:old");
    EXPECT_EQ(A->Color(), clInfoBk);
    EXPECT_TRUE(AllSelected(A));
    // Taking the focus back enters the edit again; no exit and no change fired.
    EXPECT_EQ(TakeLog(), (Lines{"enter edA"}));
    // Lifting the requirement lets the focus out to B, so the next text starts again from an edit
    // without the focus.
    A->SetRequired(false);
    FocusTo(B);
    ASSERT_TRUE(B->Focused());
    A->SetRequired(true);
    TakeLog();
  }
}

TEST_F(ValueEdit, RefusedExitShowsTheTextThroughTheDefaultHandler) {
  // With no handler assigned, the error goes to the application's own handling, which shows it in
  // a message box instead of recording it for TakeRaised.
  Application->OnException = nullptr;
  A->SetText("x");  // still etUnknown
  Show();
  FocusTo(B);
  ASSERT_FALSE(Ws().MessageBoxes().empty());
  EXPECT_EQ(Ws().MessageBoxes().back().Text, "Cannot convert string to etUnknown. EditDataType not specified.");
  EXPECT_TRUE(A->Focused());
  EXPECT_EQ(Ws().ViewFocus(), A);
}

// Without a kind there is nothing to convert to, so "x" is refused. A blank text needs no
// conversion: it lets the focus go and leaves the value Null.
TEST_F(ValueEdit, UnknownKindRefusesEveryTextButABlankOne) {
  A->SetText("x");
  Show();
  FocusTo(B);
  EXPECT_EQ(TakeRaised(), (std::vector<TRaised>{
                              {"EConvertError", "Cannot convert string to etUnknown. EditDataType not specified."}}));
  EXPECT_TRUE(A->Focused());
  Edit(A, "  ");
  FocusTo(B);
  EXPECT_TRUE(TakeRaised().empty());
  EXPECT_TRUE(B->Focused());
  EXPECT_TRUE(A->Value().IsNull());
}

// A refused exit brings the focus back through a new entry, and that entry takes the rejected text
// as the one to compare with. After "x" and "y" are refused, "5" is compared with "y", so the
// changed event fires with 5 on both sides. The log therefore shows three entries and a single
// exit.
TEST_F(ValueEdit, AfterARefusedExitTheNextExitComparesWithTheRejectedText) {
  A->SetEditDataType(etInteger);
  A->SetValue(Variant(int32_t(5)));
  Show();
  Edit(A, "x");
  FocusTo(B);
  ASSERT_EQ(TakeRaised().size(), 1u);
  ASSERT_TRUE(A->Focused());
  EXPECT_EQ(Describe(A->Value()), "Integer:5");
  Edit(A, "y");
  FocusTo(B);
  ASSERT_EQ(TakeRaised().size(), 1u);
  // Back to the text from before the first attempt: it differs from the rejected one.
  Edit(A, "5");
  FocusTo(B);
  EXPECT_TRUE(TakeRaised().empty());
  EXPECT_TRUE(B->Focused());
  EXPECT_EQ(TakeLog(), (Lines{"enter edA", "enter edA", "enter edA", "changed edA Integer:5 -> Integer:5",
                              "exit edA"}));
}

// The value is stored before the handler runs, so its exception refuses the exit but does not
// bring back 1. Code that handles such a refusal must expect the new value.
TEST_F(ValueEdit, AFailingValueChangedHandlerRefusesTheExitWithTheNewValueKept) {
  A->SetEditDataType(etInteger);
  A->SetValue(Variant(int32_t(1)));
  A->SetOnValueChanged([](TObject*, Variant, Variant) { throw Exception("not now"); });
  Show();
  Edit(A, "2");
  FocusTo(B);
  EXPECT_TRUE(A->Focused());
  EXPECT_EQ(Describe(A->Value()), "Integer:2");
  EXPECT_EQ(A->Color(), clInfoBk);
  EXPECT_TRUE(AllSelected(A));
  EXPECT_EQ(TakeRaised(), (std::vector<TRaised>{{"Exception", "not now"}}));
}

// The platform's entry selects nothing here: the selection is the refused exit's own.
TEST_F(ValueEdit, RefusedExitSelectsTheWholeTextAlsoWithoutAutoSelect) {
  A->SetEditDataType(etInteger);
  A->SetAutoSelect(false);
  Show();
  Edit(A, "12x");
  // Makes sure the selection is partial beforehand; otherwise the checks at the end would hold
  // without the refusal selecting anything.
  ASSERT_FALSE(AllSelected(A));
  FocusTo(B);
  EXPECT_EQ(TakeRaised().size(), 1u);
  EXPECT_TRUE(A->Focused());
  EXPECT_EQ(A->SelStart(), 0);
  EXPECT_EQ(A->SelLength(), 3);
}

// What OnEnter leaves in the text and colour is what the entry takes.
TEST_F(ValueEdit, TextAndColourAreTakenAfterOnEnter) {
  A->SetEditDataType(etString);
  A->SetText("before entry");
  // Replaces the logging handler, so it writes the same log line itself. If the entry took the
  // text before calling this handler, the exit would see "before entry" against "set on entry" and
  // log a change.
  A->OnEnter = [this](TObject*) {
    Log.push_back("enter edA");
    A->SetText("set on entry");
    A->SetColor(clRed);
  };
  Show();
  ASSERT_TRUE(A->Focused());
  EXPECT_EQ(A->Color(), clInfoBk);
  FocusTo(B);
  EXPECT_TRUE(TakeRaised().empty());
  EXPECT_EQ(TakeLog(), (Lines{"enter edA", "exit edA"}));  // unchanged since the entry
  EXPECT_EQ(Describe(A->Value()), "String:set on entry");
}

// With a handler assigned, neither the kind nor Required is consulted. The handler accepts by
// returning and refuses by throwing, and whatever it leaves in its Variant becomes the value.
TEST_F(ValueEdit, OnConvertReplacesTheConversionEntirely) {
  A->SetEditDataType(etInteger);
  A->SetRequired(true);
  A->SetValue(Variant(int32_t(3)));
  std::vector<std::string> seen;
  A->SetOnConvert([&](TObject* sender, const AnsiString& text, Variant&) {
    // Reads the value through the sender to show that it is still the old one while the handler
    // runs.
    seen.push_back(std::string(text) + "|" + Describe(static_cast<TNVCustomEdit*>(sender)->Value()));
  });
  Show();
  Edit(A, " zz ");  // no integer, but the handler takes it and leaves the value
  FocusTo(B);
  FocusTo(A);
  Edit(A, "");  // empty and required: the handler decides alone
  FocusTo(B);
  EXPECT_TRUE(TakeRaised().empty());
  EXPECT_EQ(seen, (std::vector<std::string>{" zz |Integer:3", "|Integer:3"}));
  EXPECT_EQ(Describe(A->Value()), "Integer:3");

  A->SetOnConvert([](TObject*, const AnsiString& text, Variant& value) {
    if (text == "bad") throw EConvertError("handler refused");
    // The result is not forced to the edit's kind: an etInteger edit ends up holding the String
    // "ok!".
    value = Variant(text + "!");
  });
  FocusTo(A);
  Edit(A, "bad");
  FocusTo(B);
  EXPECT_EQ(TakeRaised(), (std::vector<TRaised>{{"EConvertError", "handler refused"}}));
  EXPECT_TRUE(A->Focused());
  EXPECT_EQ(Describe(A->Value()), "Integer:3");
  Edit(A, "ok");
  FocusTo(B);
  EXPECT_EQ(Describe(A->Value()), "String:ok!");
}

// Adds two more edits, which gives the tab order edA, edB, edSkipped, edC. Tests start with the
// focus on B, so forward and backward moves both have a target, and the codes of the characters B
// receives collect in Pressed.
class ValueEditKeys : public ValueEdit {
protected:
  void SetUp() override {
    ValueEdit::SetUp();
    // Each edit that the focus may leave needs a kind, because an etUnknown edit holding text
    // would refuse the exit.
    for (TNVCustomEdit* e : {A, B}) e->SetEditDataType(etString);
    auto* skipped = Add<TNVCustomEdit>("edSkipped");
    skipped->SetEditDataType(etString);
    skipped->SetTabStop(false);
    C = Add<TNVCustomEdit>("edC");
    C->SetEditDataType(etString);
    B->SetValue(Variant("text"));
    B->OnKeyPress = [this](TObject*, char& key) { Pressed.push_back(static_cast<int>(key)); };
    Show();
    FocusTo(B);
  }
  TNVCustomEdit* C = nullptr;
  std::vector<int> Pressed;
};

// Plain Enter goes to the next tab stop and Shift+Enter to the previous one; with Ctrl or Alt
// held, or with EnterAsTab off, the focus stays on edB.
TEST_F(ValueEditKeys, EnterMovesByItsShiftStateAmongTabStops) {
  struct Case {
    const char* Name;
    TShiftState Shift;
    bool EnterAsTab;
    const char* Focus;
    std::vector<int> Pressed;  // an Alt character is an access key, no character for the edit
  } cases[] = {
      {"Enter", {}, true, "edC", {13}},  // past the control that is no tab stop
      {"Shift+Enter", {ssShift}, true, "edA", {13}},
      {"Ctrl+Enter", {ssCtrl}, true, "edB", {13}},
      {"Alt+Enter", {ssAlt}, true, "edB", {}},
      {"Ctrl+Shift+Enter", {ssCtrl, ssShift}, true, "edB", {13}},
      {"Alt+Shift+Enter", {ssAlt, ssShift}, true, "edB", {}},
      {"Enter without EnterAsTab", {}, false, "edB", {13}},
      {"Shift+Enter without EnterAsTab", {ssShift}, false, "edB", {13}},
  };
  for (const Case& c : cases) {
    B->SetEnterAsTab(c.EnterAsTab);
    // Brings the focus back after a row that moved it. Pressed is cleared only afterwards, so it
    // holds the characters of this row alone.
    FocusTo(B);
    ASSERT_TRUE(B->Focused());
    Pressed.clear();
    Key(VK_RETURN, c.Shift);
    EXPECT_EQ(FocusedWindow()->Name(), c.Focus) << c.Name;
    EXPECT_EQ(B->Text(), "text") << c.Name;
    // Enter's character still reaches OnKeyPress, whatever EnterAsTab is.
    EXPECT_EQ(Pressed, c.Pressed) << c.Name;
  }
  EXPECT_TRUE(TakeRaised().empty());
}

// Each row starts again from "text" with the caret at 2. Shift+A has to stay the last row, because
// the text check after the loop sees only what that row left: "te", "A", "xt".
TEST_F(ValueEditKeys, CtrlASelectsAllOnlyWithCtrlAlone) {
  struct Case {
    const char* Name;
    TShiftState Shift;
    bool SelectsAll;
  } cases[] = {
      {"Ctrl+A", {ssCtrl}, true},
      {"Ctrl+Shift+A", {ssCtrl, ssShift}, false},
      {"Ctrl+Alt+A", {ssCtrl, ssAlt}, false},
      {"Shift+A", {ssShift}, false},
  };
  for (const Case& c : cases) {
    Edit(B, "text");
    B->SetSelStart(2);
    Key('A', c.Shift);
    EXPECT_EQ(AllSelected(B), c.SelectsAll) << c.Name;
    if (!c.SelectsAll) {
      EXPECT_EQ(B->SelLength(), 0) << c.Name;
    }
  }
  // Ctrl+A's character 1 never reaches the text; Shift+A types its letter.
  EXPECT_EQ(B->Text(), "teAxt");
  EXPECT_TRUE(B->Focused());
}

// The user's OnKeyDown runs before the edit's own handling, and a key set to 0 there stops both
// the move and the selecting. The characters 13 and 1 arrive separately and still reach
// OnKeyPress.
TEST_F(ValueEditKeys, KeyDownHandlerThatClearsTheKeySwitchesTheHandlingOff) {
  B->OnKeyDown = [](TObject*, WORD& key, TShiftState) { key = 0; };
  B->SetSelStart(1);
  Key(VK_RETURN);
  EXPECT_TRUE(B->Focused());
  Key('A', {ssCtrl});
  EXPECT_EQ(B->SelLength(), 0);
  EXPECT_EQ(Pressed, (std::vector<int>{13, 1}));
  EXPECT_EQ(B->Text(), "text");
}

TEST_F(ValueEditKeys, ClickSelectsAllAfterOnClick) {
  std::vector<int> selectedAtClick;
  for (TNVCustomEdit* e : {B, C}) {
    // The edit is captured by value because the loop variable is gone when the click comes.
    e->OnClick = [&, e](TObject*) { selectedAtClick.push_back(e->SelLength()); };
  }
  C->SetValue(Variant("other"));
  // Leaves a bare caret, so a full selection after the click can only come from the click. The
  // zeros recorded by the handlers show that the selecting happens after OnClick.
  B->SetSelStart(1);
  ClickOn(B);  // the focused edit
  EXPECT_TRUE(AllSelected(B));
  ClickOn(C);  // moves the focus first; the click leaves the selection to the click
  EXPECT_TRUE(C->Focused());
  EXPECT_TRUE(AllSelected(C));
  EXPECT_EQ(selectedAtClick, (std::vector<int>{0, 0}));
}

// The colour stored in a form resource becomes the normal colour.
TEST(ValueEditResource, LoadedTakesTheStoredColourAsTheNormalColour) {
  // This test uses no fixture, so it creates the headless environment itself and drives the
  // message queue by hand.
  THeadlessScope scope;
  // The Application is given as the owner, so the form is not deleted here.
  auto* form = new TForm(Application);
  LoadComponentFromText(form, R"(object LoadedForm: TForm
  object edLoaded: TNVObjectEdit
    Color = 65535
    FocusColor = 255
    Value = 'abc'
  end
  object edOther: TNVObjectEdit
  end
end
)");
  auto* edit = dynamic_cast<TNVObjectEdit*>(form->FindComponent("edLoaded"));
  auto* other = dynamic_cast<TNVObjectEdit*>(form->FindComponent("edOther"));
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(edit->Parent(), form);
  EXPECT_EQ(edit->Text(), "abc");
  EXPECT_EQ(edit->Color(), 65535);
  form->Show();
  // Focus changes are carried out from the queue, so nothing about focus or colour can be checked
  // until the messages have been processed.
  scope->ProcessMessages();
  ASSERT_TRUE(edit->Focused());
  EXPECT_EQ(edit->Color(), 255);
  scope->QueueFocus(other);
  scope->ProcessMessages();
  // The edit returns to the 65535 from the resource and not to clWindow, unlike a colour set by
  // code after construction, which is forgotten.
  EXPECT_EQ(edit->Color(), 65535);
  // The resource names no kind; TNVObjectEdit starts as etString, which lets "abc" convert on
  // leaving.
  EXPECT_EQ(Describe(edit->Value()), "String:abc");
}

}  // namespace
