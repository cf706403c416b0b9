// The refresh broadcast: one record through the window procedures of a form's whole control tree.
#include "EditForm.h"
#include "NVMisc.h"
#include "NVObjectEdit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Broadcast : public EditFormTest {
protected:
  // Puts a hook before the control's window procedure that records each CM_REFRESHVALUE it sees,
  // with the result the record arrived with, and then passes the record on.
  void Hook(TControl* c, LRESULT leave = 0) {
    TWndMethod previous = c->WindowProc;
    std::string name = c->Name();
    c->WindowProc = [this, previous, name, leave](TMessage& m) {
      if (m.Msg == CM_REFRESHVALUE) {
        Seen.push_back(name + " " + std::to_string(m.Result));
        if (leave) m.Result = leave;
      }
      previous(m);
    };
  }
  std::vector<std::string> Seen;
};

using Lines = std::vector<std::string>;

TEST_F(Broadcast, WalksTheFormDepthFirstWithNonWindowedChildrenFirst) {
  // Inserted in this order and never moved: a panel with an edit on it, a second edit, a label.
  auto* panel = Add<TGroupBox>("pnl");
  auto* inner = Add<TNVObjectEdit>("edInner", panel);
  auto* second = Add<TNVObjectEdit>("edSecond");
  auto* label = Add<TLabel>("lbl");
  for (TControl* c : std::initializer_list<TControl*>{Form, panel, inner, second, label}) Hook(c);

  TForm* elsewhere = new TForm(Application);
  elsewhere->SetName("Elsewhere");
  auto* foreign = new TLabel(elsewhere);
  foreign->SetName("lblForeign");
  foreign->SetParent(elsewhere);
  Hook(foreign);

  BroadcastRefresh(Form);
  EXPECT_EQ(Seen, (Lines{"EditForm 0", "lbl 0", "pnl 0", "edInner 0", "edSecond 0"}));
  // Nothing is shown: the record needs no window.
  EXPECT_FALSE(Ws().HasView(label));
  EXPECT_FALSE(Ws().HasView(inner));
}

TEST_F(Broadcast, OneRecordGoesToEveryControlUnreset) {
  auto* first = Add<TNVObjectEdit>("edFirst");
  auto* label = Add<TLabel>("lbl");
  Hook(Form, 7);
  Hook(label);
  Hook(first, 9);
  BroadcastRefresh(Form);
  EXPECT_EQ(Seen, (Lines{"EditForm 0", "lbl 7", "edFirst 7"}));
}

// The record reaches a control through its window procedure: one that takes it keeps it from the
// class's handler.
TEST_F(Broadcast, GoesThroughTheReplaceableWindowProcedure) {
  auto* owner = new TComponent(Form);
  owner->SetName("Owner");
  auto* swallowing = Add<TNVObjectEdit>("edSwallowing");
  auto* plain = Add<TNVObjectEdit>("edPlain");
  for (TNVObjectEdit* e : {swallowing, plain}) {
    e->SetDataObject(owner);
    e->SetDataProperty("Name");
    EXPECT_EQ(e->Text(), "Owner");
  }
  swallowing->WindowProc = [](TMessage&) {};
  owner->SetName("Renamed");
  BroadcastRefresh(Form);
  EXPECT_EQ(swallowing->Text(), "Owner");
  EXPECT_EQ(plain->Text(), "Renamed");
}

}  // namespace
