// The control tree, window procedures and message handlers, inherited settings, and loading
// controls from object text.
#include "Buttons.h"
#include "Dialogs.h"
#include "Forms.h"
#include "HeadlessWidgetSet.h"
#include "Resources.h"
#include "StdCtrls.h"
#include "TypInfo.h"
#include "XPMan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Numbers above WM_USER are free for private use and do not collide with system messages.
// DefaultHandler logs the distance from WM_USER, so an unhandled WM_PONG appears as "default 2".
constexpr UINT WM_PING = WM_USER + 1;
constexpr UINT WM_PONG = WM_USER + 2;

// An edit with handlers of its own, and a descendant that overrides one of them.
class TPingEdit : public TEdit {
  RTL_CLASS_INFO(TPingEdit, TEdit)
  VCL_MESSAGE_MAP()
public:
  explicit TPingEdit(TComponent* owner) : TEdit(owner) {}
  std::vector<std::string> Log;
  // The end of the chain: messages without a handler arrive here, and so do those passed on with
  // InheritedMessage when no ancestor handles them. They go on to TEdit so that its own handling
  // still takes place.
  void DefaultHandler(TMessage& m) override {
    Log.push_back("default " + std::to_string(m.Msg - WM_USER));
    TEdit::DefaultHandler(m);
  }

protected:
  void WMPing(TMessage& m) {
    Log.push_back("ping");
    // Perform returns this field, so WParam 2 and LParam 3 give 5.
    m.Result = static_cast<LRESULT>(m.WParam + m.LParam);
  }
  void WMPong(TMessage& m) {
    Log.push_back("pong");
    // The class given tells the search to go on above TPingEdit. With the object's actual class
    // instead, a TLoudPingEdit would find this same handler again and never stop.
    InheritedMessage(TPingEdit::StaticClassInfo(), m);
  }
};
// Ties message numbers to this class's handlers. A number that is not listed is looked up in the
// ancestors.
VCL_BEGIN_MESSAGE_MAP(TPingEdit)
VCL_MESSAGE(WM_PING, WMPing)
VCL_MESSAGE(WM_PONG, WMPong)
VCL_END_MESSAGE_MAP(TPingEdit)

class TLoudPingEdit : public TPingEdit {
  RTL_CLASS_INFO(TLoudPingEdit, TPingEdit)
  VCL_MESSAGE_MAP()
public:
  explicit TLoudPingEdit(TComponent* owner) : TPingEdit(owner) {}

protected:
  // This is not a virtual override: the message map of this class is what makes it run first. It
  // lets the inherited handler set the result and then multiplies it, so 1 and 1 give 2 and then
  // 20.
  void WMPing(TMessage& m) {
    Log.push_back("loud ping");
    InheritedMessage(TLoudPingEdit::StaticClassInfo(), m);
    m.Result *= 10;
  }
};
VCL_BEGIN_MESSAGE_MAP(TLoudPingEdit)
VCL_MESSAGE(WM_PING, WMPing)
VCL_END_MESSAGE_MAP(TLoudPingEdit)

class Controls : public ::testing::Test {
protected:
  THeadlessScope ws;
};

TEST_F(Controls, TheChildListHoldsNonWindowedChildrenFirstEachInInsertionOrder) {
  auto* form = new TForm(Application);
  auto* group = new TGroupBox(form);
  group->SetParent(form);
  // The form owns this edit but the group is its parent, so it does not count among the five
  // controls on the form.
  auto* inner = new TEdit(form);
  inner->SetParent(group);
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  auto* label = new TLabel(form);
  label->SetParent(form);
  auto* speed = new TSpeedButton(form);
  speed->SetParent(form);
  auto* button = new TButton(form);
  button->SetParent(form);
  ASSERT_EQ(form->ControlCount(), 5);
  std::vector<TControl*> order;
  for (int i = 0; i < form->ControlCount(); ++i) order.push_back(form->Controls(i));
  EXPECT_EQ(order, (std::vector<TControl*>{label, speed, group, edit, button}));
  // Valid indexes run from 0 to ControlCount() - 1, and both ends are checked.
  EXPECT_THROW(form->Controls(5), EListError);
  EXPECT_THROW(form->Controls(-1), EListError);

  // Removing keeps the order of the rest; a child moved to another parent leaves the first.
  edit->SetParent(group);
  EXPECT_EQ(form->ControlCount(), 4);
  // With edit gone, the list is label, speed, group, button, so button moves from index 4 to 3. In
  // the group, edit comes after inner.
  EXPECT_EQ(form->Controls(3), button);
  EXPECT_EQ(group->Controls(1), edit);
  // Looks through all levels: edit now sits in the group and no longer directly on the form.
  EXPECT_TRUE(form->ContainsControl(edit));
  EXPECT_FALSE(group->ContainsControl(button));
  EXPECT_EQ(GetParentForm(edit), form);
  // A control can be neither its own parent nor the child of something inside it; inner sits in
  // the group, which sits on the form. Such a ring would make a walk up the parents endless.
  EXPECT_THROW(group->SetParent(group), EInvalidOperation);
  EXPECT_THROW(form->SetParent(inner), EInvalidOperation);
}

TEST_F(Controls, AParentFreesTheChildrenStillOnIt) {
  // Neither the group nor the edit has an owner, so the edit can only be freed by its parent. The
  // label has both an owner and a parent, and has to leave the owner's list or it would be freed
  // twice.
  auto* group = new TGroupBox(nullptr);
  auto* edit = new TEdit(nullptr);
  edit->SetParent(group);
  auto* owner = new TComponent(nullptr);
  auto* owned = new TLabel(owner);
  owned->SetParent(group);
  delete group;  // frees both; the label leaves its owner's list as it goes
  EXPECT_EQ(owner->ComponentCount(), 0);
  delete owner;
}

TEST_F(Controls, PerformPassesARecordWithResultZeroThroughTheReplaceableWindowProc) {
  TPingEdit edit(nullptr);
  EXPECT_EQ(edit.Perform(WM_PING, 2, 3), 5);
  std::vector<UINT> seen;
  // The old procedure is kept and called from the new one; otherwise messages would stop there and
  // never reach the handlers.
  TWndMethod previous = edit.WindowProc;
  edit.WindowProc = [&](TMessage& m) {
    seen.push_back(m.Msg);
    // Each message starts with a result of zero, so one that nobody handles returns 0, as WM_USER
    // + 7 does below.
    EXPECT_EQ(m.Result, 0);
    previous(m);
  };
  EXPECT_EQ(edit.Perform(WM_PING, 4, 5), 9);
  EXPECT_EQ(edit.Perform(WM_USER + 7), 0);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_PING, WM_USER + 7}));
  // The first ping was sent before the procedure was replaced, which is why the log has two pings
  // and seen only one.
  EXPECT_EQ(edit.Log, (std::vector<std::string>{"ping", "ping", "default 7"}));
}

TEST_F(Controls, HandlersAreFoundThroughTheAncestorsAndPassOnToDefaultHandling) {
  TLoudPingEdit edit(nullptr);
  EXPECT_EQ(edit.Perform(WM_PING, 1, 1), 20);
  // TLoudPingEdit has no entry for this message, so the handler of TPingEdit runs. It passes the
  // message on, no ancestor takes it, and it ends in DefaultHandler.
  EXPECT_EQ(edit.Perform(WM_PONG), 0);
  EXPECT_EQ(edit.Log, (std::vector<std::string>{"loud ping", "ping", "pong", "default 2"}));
  // The search goes upwards only: TEdit knows nothing of its descendants' handlers, while
  // TLoudPingEdit finds one that it inherits.
  EXPECT_EQ(MessageTable::Find(TEdit::StaticClassInfo(), WM_PING), nullptr);
  EXPECT_NE(MessageTable::Find(TLoudPingEdit::StaticClassInfo(), WM_PONG), nullptr);
}

TEST_F(Controls, FontColorAndHintsFollowTheParentUntilSetOnTheControl) {
  auto* form = new TForm(Application);
  auto* label = new TLabel(form);
  label->SetParent(form);
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  // Changed after the children were placed, so the new values have to be passed down and not just
  // copied when the parent is set.
  form->Font()->SetName("Arial");
  form->SetColor(clRed);
  form->SetShowHint(true);
  EXPECT_EQ(label->Font()->Name(), "Arial");
  EXPECT_TRUE(label->ParentFont());
  EXPECT_EQ(label->Color(), clRed);
  EXPECT_EQ(edit->Color(), clWindow);  // an edit keeps its own colour
  EXPECT_FALSE(edit->ParentColor());
  EXPECT_TRUE(label->ShowHint());

  // A change to the control's own font cuts the link, so the label keeps Arial when the form goes
  // over to Tahoma.
  label->Font()->SetHeight(-20);
  EXPECT_FALSE(label->ParentFont());
  form->Font()->SetName("Tahoma");
  EXPECT_EQ(label->Font()->Name(), "Arial");
  // Linking again takes over the form's whole font, so the height of -20 is lost along with the
  // name.
  label->SetParentFont(true);
  EXPECT_EQ(label->Font()->Name(), "Tahoma");
  EXPECT_EQ(label->Font()->Height(), form->Font()->Height());

  auto* speed = new TSpeedButton(form);
  // Switched off before there is a parent, so placing the control must not overwrite the setting.
  speed->SetParentShowHint(false);
  speed->SetShowHint(false);
  speed->SetParent(form);
  EXPECT_FALSE(speed->ShowHint());
  // The form already shows hints, so it is switched off and on again to make a real change that
  // children could pick up.
  form->SetShowHint(false);
  form->SetShowHint(true);
  EXPECT_FALSE(speed->ShowHint());
}

TEST_F(Controls, TheEditPropertiesAreStoredAndReadWithThePlatformsDefaults) {
  TEdit edit(nullptr);
  EXPECT_TRUE(edit.AutoSelect());
  EXPECT_TRUE(edit.AutoSize());
  EXPECT_EQ(edit.BorderStyle(), bsSingle);
  EXPECT_EQ(edit.CharCase(), ecNormal);
  EXPECT_EQ(edit.Color(), clWindow);
  EXPECT_TRUE(edit.Ctl3D());
  EXPECT_EQ(edit.DragCursor(), crDrag);
  EXPECT_EQ(edit.ImeMode(), imDontCare);
  EXPECT_EQ(edit.MaxLength(), 0);
  EXPECT_EQ(edit.PasswordChar(), 0);
  EXPECT_TRUE(edit.TabStop());
  // The tab order is a place among the parent's children, and without a parent it is -1.
  EXPECT_EQ(edit.TabOrder(), -1);
  EXPECT_TRUE(edit.Anchors() == (TAnchors{akLeft, akTop}));
  EXPECT_FALSE(edit.ParentColor());
  EXPECT_TRUE(edit.ParentFont());

  // Through type info, with enumerations as names.
  EXPECT_EQ(GetPropValue(&edit, "BorderStyle").AsString(), "bsSingle");
  SetPropValue(&edit, "BorderStyle", Variant("bsNone"));
  EXPECT_EQ(edit.BorderStyle(), bsNone);
  // A name has to belong to the property's own type; bsDialog is a border style for forms and is
  // refused here.
  EXPECT_THROW(SetPropValue(&edit, "BorderStyle", Variant("bsDialog")), Exception);
  SetPropValue(&edit, "ImeName", Variant("IME"));
  // A set is written as names separated by commas and replaces the old value, so akTop is gone
  // afterwards.
  SetPropValue(&edit, "Anchors", Variant("akLeft,akBottom"));
  EXPECT_TRUE(edit.Anchors() == (TAnchors{akLeft, akBottom}));
  SetPropValue(&edit, "DragMode", Variant("dmAutomatic"));
  SetPropValue(&edit, "OEMConvert", Variant(true));
  EXPECT_EQ(edit.ImeName(), "IME");
  EXPECT_EQ(edit.DragMode(), dmAutomatic);
  EXPECT_TRUE(edit.OEMConvert());
  // The kind tells generic code what it is dealing with: a colour is a plain integer, a font an
  // object and an event a method.
  EXPECT_EQ(PropType(&edit, "Color"), tkInteger);
  EXPECT_EQ(PropType(&edit, "Font"), tkClass);
  EXPECT_EQ(PropType(&edit, "OnKeyDown"), tkMethod);
  EXPECT_EQ(GetMethodTypeName(&edit, "OnKeyPress"), "TKeyPressEvent");
}

TEST_F(Controls, ViewsFollowTheTreeAndAreToldOfChanges) {
  auto* form = new TForm(Application);
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  // Having a parent is not enough for a view. Views come into being when the form is shown, and a
  // control added to a shown form, like the label below, gets one at once.
  EXPECT_FALSE(ws->HasView(edit));
  form->Show();
  EXPECT_TRUE(ws->HasView(form));
  EXPECT_TRUE(ws->HasView(edit));
  auto* label = new TLabel(form);
  label->SetParent(form);
  EXPECT_TRUE(ws->HasView(label));
  edit->SetText("x");
  edit->SetEnabled(false);
  // One change, one notice: a second would mean that the view does its work twice.
  EXPECT_EQ(ws->Updates(edit, TViewProperty::Text), 1);
  EXPECT_EQ(ws->Updates(edit, TViewProperty::Enabled), 1);
  // Without a parent the label loses its view but goes on existing. It is deleted before the form,
  // which owns it, and so leaves the owner's list first.
  label->SetParent(nullptr);
  EXPECT_FALSE(ws->HasView(label));
  delete label;
  delete form;
  EXPECT_EQ(ws->ViewCount(), 0u);
  // The text after the arrows is evaluated only when the check fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(ws->Faults().empty()) << ws->Faults().front();
}

// --- Loading controls from object text

class TLoadedForm : public TForm {
  RTL_CLASS_INFO(TLoadedForm, TForm)
public:
  explicit TLoadedForm(TComponent* owner) : TForm(owner) {}
  // Loading fills these pointers by name. The dialog and the manifest are owned by the form like
  // the rest, but have no place on it.
  TGroupBox* grp = nullptr;
  TEdit* edFirst = nullptr;
  TEdit* edSecond = nullptr;
  TButton* btnGo = nullptr;
  TSpeedButton* btnPick = nullptr;
  TLabel* lbl = nullptr;
  TOpenDialog* dlg = nullptr;
  TXPManifest* xp = nullptr;
  int Clicks = 0;
  void btnGoClick(TObject*) { ++Clicks; }
};
// These names have to match the object names in LoadedFormText, and the method name matches its
// OnClick line.
VCL_PUBLISHED(TLoadedForm) {
  Field("grp", &TLoadedForm::grp);
  Field("edFirst", &TLoadedForm::edFirst);
  Field("edSecond", &TLoadedForm::edSecond);
  Field("btnGo", &TLoadedForm::btnGo);
  Field("btnPick", &TLoadedForm::btnPick);
  Field("lbl", &TLoadedForm::lbl);
  Field("dlg", &TLoadedForm::dlg);
  Field("xp", &TLoadedForm::xp);
  Method("btnGoClick", &TLoadedForm::btnGoClick);
}

// The order of the objects differs from the tab order: grp with 1 comes before btnGo with 0, and
// edSecond comes before edFirst. Applying each tab order as its object is read would give other
// results than applying them all at the end.
const char* const LoadedFormText = R"(object LoadedForm: TLoadedForm
  Left = 306
  Top = 235
  BorderStyle = bsSingle
  Caption = 'Велмора 2'
  ClientHeight = 177
  ClientWidth = 570
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 13
  object grp: TGroupBox
    Left = 5
    Top = 8
    Width = 561
    Height = 89
    Caption = 'Група'
    TabOrder = 1
    object lbl: TLabel
      Left = 10
      Top = 24
      Width = 95
      Height = 13
      Caption = 'Име:'
    end
    object btnPick: TSpeedButton
      Left = 295
      Top = 20
      Width = 23
      Height = 22
      Flat = True
      ParentShowHint = False
      ShowHint = True
      Hint = 'Изберете'
    end
    object edSecond: TEdit
      Left = 112
      Top = 53
      TabOrder = 1
    end
    object edFirst: TEdit
      Left = 112
      Top = 21
      TabOrder = 0
    end
  end
  object btnGo: TButton
    Left = 232
    Top = 104
    Width = 105
    Height = 25
    Caption = 'Свързване'
    Enabled = False
    TabOrder = 0
    OnClick = btnGoClick
  end
  object dlg: TOpenDialog
  end
  object xp: TXPManifest
  end
end
)";

TEST_F(Controls, AFormLoadsItsControlsWithSettingsTabOrderAndEvents) {
  auto* form = new TLoadedForm(Application);
  // The form itself exists already and is filled in from the text, while the objects inside it are
  // created by the loading.
  LoadComponentFromText(form, LoadedFormText);
  EXPECT_EQ(form->Caption(), "Велмора 2"_cp);
  EXPECT_EQ(form->ClientWidth(), 570);
  EXPECT_EQ(form->ClientHeight(), 177);
  EXPECT_EQ(form->Left(), 306);
  EXPECT_EQ(form->BorderStyle(), bsSingle);
  ASSERT_NE(form->grp, nullptr);
  EXPECT_EQ(form->grp->Parent(), form);
  EXPECT_EQ(form->edFirst->Parent(), form->grp);
  EXPECT_EQ(form->lbl->Caption(), "Име:"_cp);
  EXPECT_TRUE(form->btnPick->Flat());
  EXPECT_TRUE(form->btnPick->ShowHint());
  EXPECT_FALSE(form->btnPick->ParentShowHint());
  EXPECT_FALSE(form->btnGo->Enabled());
  EXPECT_EQ(form->dlg->Owner(), form);
  EXPECT_EQ(form->xp->Owner(), form);
  // The stored tab orders, applied once loaded, whatever the order of the objects.
  EXPECT_EQ(form->btnGo->TabOrder(), 0);
  EXPECT_EQ(form->grp->TabOrder(), 1);
  EXPECT_EQ(form->edFirst->TabOrder(), 0);
  EXPECT_EQ(form->edSecond->TabOrder(), 1);
  // Children in their stored order, non-windowed first.
  EXPECT_EQ(form->grp->Controls(0), form->lbl);
  // The label is at 0 and the speed button at 1. edSecond follows at 2 because it comes before
  // edFirst in the text, even though its tab order is the higher one.
  EXPECT_EQ(form->grp->Controls(2), form->edSecond);
  // The font of the children is the form's.
  EXPECT_EQ(form->edFirst->Font()->Name(), "MS Sans Serif");
  // The text stores the button as disabled. It is enabled here to show that OnClick was bound by
  // name, and disabled again for the focus check.
  form->btnGo->SetEnabled(true);
  form->btnGo->Click();
  EXPECT_EQ(form->Clicks, 1);

  form->btnGo->SetEnabled(false);
  form->Show();
  // btnGo is first in the tab order but disabled, so the focus goes on to the group and there to
  // the edit with the lowest tab order.
  EXPECT_TRUE(form->edFirst->Focused());
  // The first Tab goes to edSecond and the second wraps round to edFirst. The label and the speed
  // button have no window and cannot take the focus.
  ws->QueueKey(VK_TAB);
  ws->QueueKey(VK_TAB);
  Application->ProcessMessages();
  EXPECT_TRUE(form->edFirst->Focused());  // the disabled button is passed over
}

}  // namespace
