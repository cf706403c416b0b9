// The property-bound edit: its published properties, binding, loading, both write paths, the
// Null mapping and the refresh after each write.
#include "EditForm.h"
#include "NVObjectEdit.h"
#include "NVRefresh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Published below as Mode and Options: an enumeration that is not Boolean, and a set. An edit can
// bind to either but cannot load it.
VCL_ENUM(TBindMode, bmOff, bmSlow, bmFast)
VCL_ENUM(TBindOption, boOne, boTwo)
VCL_SET(TBindOptions, TBindOption)

namespace {

// One published property of every kind a binding meets. Every writer counts.
class TBindTarget : public TComponent {
  RTL_CLASS_INFO(TBindTarget, TComponent)
public:
  explicit TBindTarget(TComponent* owner) : TComponent(owner) {}

  int32_t Number() const { return FNumber; }
  // The object's writer may change what it is given.
  void SetNumber(int32_t v) { ++Writes, FNumber = v > 100 ? 100 : v; }
  const AnsiString& Caption() const { return FCaption; }
  void SetCaption(const AnsiString& v) { ++Writes, FCaption = v; }
  bool Flag() const { return FFlag; }
  void SetFlag(bool v) { ++Writes, FFlag = v; }
  const Variant& Any() const { return FAny; }
  void SetAny(const Variant& v) { ++Writes, FAny = v; }
  char Letter() const { return FLetter; }
  void SetLetter(char v) { ++Writes, FLetter = v; }
  TDateTime When() const { return FWhen; }
  void SetWhen(TDateTime v) { ++Writes, FWhen = v; }
  int64_t Big() const { return FBig; }
  void SetBig(int64_t v) { ++Writes, FBig = v; }
  double Ratio() const { return FRatio; }
  void SetRatio(double v) { ++Writes, FRatio = v; }
  uint8_t Level() const { return FLevel; }
  void SetLevel(uint8_t v) { ++Writes, FLevel = v; }
  int32_t Fixed() const { return FFixed; }
  // A reader that fails on request, as one whose object is in no state to answer.
  int32_t Flaky() const {
    if (FailReads) throw Exception("not readable now");
    return FFlaky;
  }
  void SetFlaky(int32_t v) { ++Writes, FFlaky = v; }

  // From here to Wide the members are published directly as fields, without methods, so writing
  // one of them would not show in Writes.
  TBindMode Mode = bmSlow;
  TBindOptions Options{boTwo};
  TComponent* Partner = nullptr;
  TNotifyEvent OnPing;
  std::vector<int32_t> Items{1, 2};
  std::u16string Wide = u"wide";

  // Counts calls of the setters, also those that store the value already there. Tests that assign
  // an F field themselves go around it, which is how they change the object behind the edits'
  // backs.
  int Writes = 0;
  int32_t FNumber = 42;
  AnsiString FCaption = "caption";
  bool FFlag = true;
  Variant FAny = Variant(int32_t(7));
  char FLetter = 'A';
  TDateTime FWhen = 45000.25;
  int64_t FBig = 9000000000LL;
  double FRatio = 2.5;
  uint8_t FLevel = 3;
  int32_t FFixed = 11;
  int32_t FFlaky = 1;
  bool FailReads = false;
};

// A published property keeps the bare pointer returned here, so the infos live in a static list
// until the program ends. They are held by unique_ptr, so an address stays valid when the list
// grows.
const TTypeInfo* UnknownKindType(TTypeKind kind, const char* name) {
  static std::vector<std::unique_ptr<TTypeInfo>> infos;
  infos.push_back(std::make_unique<TTypeInfo>());
  infos.back()->Kind = kind;
  infos.back()->Name = name;
  return infos.back().get();
}

}  // namespace

VCL_PUBLISHED(TBindTarget) {
  Property("Number", &TBindTarget::Number, &TBindTarget::SetNumber);
  Property("Caption", &TBindTarget::Caption, &TBindTarget::SetCaption);
  Property("Flag", &TBindTarget::Flag, &TBindTarget::SetFlag);
  Property("Any", &TBindTarget::Any, &TBindTarget::SetAny);
  Property("Letter", &TBindTarget::Letter, &TBindTarget::SetLetter);
  Property("When", &TBindTarget::When, &TBindTarget::SetWhen, TypeInfo_TDateTime());
  Property("Big", &TBindTarget::Big, &TBindTarget::SetBig);
  Property("Ratio", &TBindTarget::Ratio, &TBindTarget::SetRatio);
  Property("Level", &TBindTarget::Level, &TBindTarget::SetLevel);
  Property("Fixed", &TBindTarget::Fixed);
  Property("Flaky", &TBindTarget::Flaky, &TBindTarget::SetFlaky);
  Property("Mode", &TBindTarget::Mode, &TBindTarget::Mode);
  Property("Options", &TBindTarget::Options, &TBindTarget::Options);
  Property("Partner", &TBindTarget::Partner, &TBindTarget::Partner);
  Property("OnPing", &TBindTarget::OnPing, &TBindTarget::OnPing);
  Property("Items", &TBindTarget::Items, &TBindTarget::Items);
  // Has type information but no reader or writer; binding to it must fail with an error that names
  // TSomeRecord.
  Property("Record", UnknownKindType(tkRecord, "TSomeRecord"));
  Property("Wide", &TBindTarget::Wide, &TBindTarget::Wide);
}

namespace {

using Lines = std::vector<std::string>;

// The whole published surface is held as one ordered list, so adding, dropping or moving a
// property must be repeated here.
TEST(ObjectEditPublished, PublishesTheEditPropertiesInOrder) {
  const Lines expected = {
      "DataProperty", "Anchors", "AutoSelect", "AutoSize", "BiDiMode", "BorderStyle", "CharCase", "Color",
      "Constraints", "Ctl3D", "DisplayFormat", "DragCursor", "DragKind", "DragMode", "Enabled", "EnterAsTab",
      "FocusColor", "Font", "HideSelection", "ImeMode", "ImeName", "MaxLength", "OEMConvert", "ParentBiDiMode",
      "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PasswordChar", "PopupMenu", "ReadOnly",
      "Required", "ShowHint", "TabOrder", "TabStop", "Text", "Value", "Visible", "OnChange", "OnClick",
      "OnContextPopup", "OnConvert", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDock", "OnEndDrag",
      "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp",
      "OnStartDock", "OnStartDrag", "OnValueChanged"};
  ASSERT_EQ(expected.size(), 58u);
  Lines own;
  // GetPropList may also return what ancestors publish, so the publisher is compared and only the
  // edit's own entries are kept.
  for (const TPropInfo* p : GetPropList(TNVObjectEdit::StaticClassInfo()))
    if (p->Publisher == TNVObjectEdit::StaticClassInfo()) own.push_back(p->Name);
  EXPECT_EQ(own, expected);
  for (const char* hidden : {"BevelEdges", "BevelInner", "BevelKind", "BevelOuter", "EditDataType", "DataObject"})
    EXPECT_EQ(GetPropInfo(TNVObjectEdit::StaticClassInfo(), hidden), nullptr) << hidden;

  struct Type {
    const char* Property;
    TTypeKind Kind;
    const char* TypeName;
  } types[] = {
      {"Color", tkInteger, "TColor"},          {"FocusColor", tkInteger, "TColor"},
      {"BorderStyle", tkEnumeration, "TBorderStyle"}, {"Anchors", tkSet, "TAnchors"},
      {"Text", tkLString, "TCaption"},         {"Value", tkVariant, "Variant"},
      {"PasswordChar", tkChar, "Char"},        {"Font", tkClass, "TFont"},
      {"ImeName", tkLString, "TImeName"},      {"DragCursor", tkInteger, "TCursor"},
      {"OnConvert", tkMethod, "TNVEditConvertEvent"}, {"OnValueChanged", tkMethod, "TNVValueChangedEvent"},
      {"OnKeyDown", tkMethod, "TKeyEvent"},
  };
  TNVObjectEdit edit(nullptr);
  for (const Type& t : types) {
    const TPropInfo* p = GetPropInfo(&edit, t.Property);
    ASSERT_NE(p, nullptr) << t.Property;
    EXPECT_EQ(p->Kind(), t.Kind) << t.Property;
    EXPECT_EQ(p->PropType->Name, t.TypeName) << t.Property;
    EXPECT_TRUE(p->HasWriter()) << t.Property;
  }
  // A resource keeps Value, never Text.
  EXPECT_FALSE(GetPropInfo(&edit, "Text")->IsStored(&edit));
  EXPECT_TRUE(GetPropInfo(&edit, "Value")->IsStored(&edit));
  EXPECT_EQ(GetPropValue(&edit, "EnterAsTab"), Variant("True"));
  EXPECT_EQ(GetPropValue(&edit, "Required"), Variant("False"));
  EXPECT_EQ(GetPropValue(&edit, "FocusColor"), Variant(static_cast<int32_t>(clInfoBk)));
  SetPropValue(&edit, "Value", Variant("shown"));
  EXPECT_EQ(edit.Text(), "shown");
  EXPECT_EQ(GetClass("TNVObjectEdit"), TNVObjectEdit::StaticClassInfo());
}

// A form with one TBindTarget, two edits and a label. The label is not bound to anything and
// serves to count refresh broadcasts; the change events of Edit1 are collected as text in Changes.
class ObjectEdit : public EditFormTest {
protected:
  void SetUp() override {
    EditFormTest::SetUp();
    Target = new TBindTarget(Form);
    Target->SetName("Target");
    Edit1 = Add<TNVObjectEdit>("edBound");
    Other = Add<TNVObjectEdit>("edOther");
    Label = Add<TLabel>("lblCount");
    TWndMethod previous = Label->WindowProc;
    // The label gets one refresh message per broadcast, so each counts once. The first load that
    // binding starts goes to the edit alone and does not show here. The message is still passed on
    // to the previous procedure.
    Label->WindowProc = [this, previous](TMessage& m) {
      if (m.Msg == CM_REFRESHVALUE) ++Broadcasts;
      previous(m);
    };
    Edit1->SetOnValueChanged([this](TObject*, Variant oldValue, Variant newValue) {
      Changes.push_back(Describe(oldValue) + " -> " + Describe(newValue));
    });
  }

  // The object comes first: a name assigned without an object is only stored, while with an object
  // it is looked up and loaded at once.
  TNVObjectEdit* Bind(TNVObjectEdit* e, const char* property) {
    e->SetDataObject(Target);
    e->SetDataProperty(property);
    return e;
  }
  // The exception that binding raises, or a failure when it binds.
  TRaised BindFails(TNVObjectEdit* e, const char* property) {
    try {
      Bind(e, property);
    } catch (const Exception& ex) {
      return {ex.ClassName(), ex.Message()};
    }
    ADD_FAILURE() << property << " bound";
    return {};
  }
  // An error does not mean that nothing was written. It can come from a reload after the write, so
  // callers check the target separately.
  TRaised SetFails(TNVObjectEdit* e, const Variant& v) {
    try {
      e->SetValue(v);
    } catch (const Exception& ex) {
      return {ex.ClassName(), ex.Message()};
    }
    ADD_FAILURE() << Describe(v) << " was written";
    return {};
  }

  TBindTarget* Target = nullptr;
  TNVObjectEdit* Edit1 = nullptr;
  TNVObjectEdit* Other = nullptr;
  TLabel* Label = nullptr;
  int Broadcasts = 0;
  Lines Changes;
};

// Binding settles the kind before the first load, so a failed load still leaves the edit bound,
// with its kind set and the old text showing. Letter shows 65, the code of 'A', and Mode counts as
// Boolean because it is an enumeration.
TEST_F(ObjectEdit, EachPropertyKindGivesItsEditKind) {
  struct Case {
    const char* Property;
    TEditDataType Kind;
    const char* Text;  // nothing: the first load fails
  } cases[] = {
      {"Number", etInteger, "42"},  {"Caption", etString, "caption"}, {"Flag", etBoolean, "True"},
      {"Any", etVariant, "7"},      {"Letter", etString, "65"},       {"When", etFloat, "45000.25"},
      {"Big", etInt64, "9000000000"}, {"Ratio", etFloat, "2.5"},      {"Level", etInteger, "3"},
      {"Fixed", etInteger, "11"},   {"Mode", etBoolean, nullptr},     {"Options", etUnknown, nullptr},
      {"Partner", etUnknown, nullptr}, {"OnPing", etUnknown, nullptr}, {"Items", etUnknown, nullptr},
      {"Record", etUnknown, nullptr}, {"Wide", etString, "wide"},
  };
  for (const Case& c : cases) {
    auto* e = Add<TNVObjectEdit>(("ed" + std::string(c.Property)).c_str());
    e->SetText("before");
    if (c.Text) {
      Bind(e, c.Property);
      EXPECT_EQ(e->Text(), c.Text) << c.Property;
    } else {
      BindFails(e, c.Property);
      EXPECT_EQ(e->Text(), "before") << c.Property;
    }
    EXPECT_EQ(e->EditDataType(), c.Kind) << c.Property;
    EXPECT_TRUE(e->IsBound());
  }
  // The expected edit kind for each type kind in order of its number, so kinds that no property
  // above has are covered too. A new type kind changes the array's size and needs an entry here.
  const TEditDataType table[TypeKindCount] = {etUnknown, etInteger, etString,  etBoolean, etFloat,  etString,
                                              etUnknown, etUnknown, etUnknown, etString,  etString, etString,
                                              etVariant, etUnknown, etUnknown, etUnknown, etInt64,  etUnknown};
  for (int k = 0; k < TypeKindCount; ++k) EXPECT_EQ(KindToEditDataType[k], table[k]) << k;
}

TEST_F(ObjectEdit, KindsThatMapToUnknownFailTheirFirstLoadWithTheUnknownKindText) {
  const TRaised unknown{"EConvertError", "Cannot convert etUnknown to string. EditDataType not specified."};
  for (const char* property : {"Options", "Partner", "OnPing", "Items"})
    EXPECT_EQ(BindFails(Add<TNVObjectEdit>(("ed" + std::string(property)).c_str()), property), unknown) << property;
  // Another enumeration reads as its value's name, which converts to no Boolean.
  EXPECT_EQ(BindFails(Add<TNVObjectEdit>("edMode"), "Mode"),
            (TRaised{"EVariantTypeCastError", "Could not convert variant of type (String) into type (Boolean)"}));
  // A record cannot be read as a Variant at all, so the error names its type and not the edit's
  // kind.
  EXPECT_EQ(BindFails(Add<TNVObjectEdit>("edRecord"), "Record"),
            (TRaised{"EPropertyConvertError", "Invalid property type: TSomeRecord"}));
}

TEST_F(ObjectEdit, NameWithoutAnObjectIsOnlyStored) {
  Edit1->SetValue(Variant("kept"));
  // No object is set, so there is no class to check the name against and even a wrong one is
  // accepted without an error.
  Edit1->SetDataProperty("NoClassHasThis");
  EXPECT_EQ(Edit1->DataProperty(), "NoClassHasThis");
  EXPECT_FALSE(Edit1->IsBound());
  EXPECT_EQ(Edit1->Text(), "kept");
  EXPECT_EQ(Edit1->EditDataType(), etString);
  EXPECT_EQ(Broadcasts, 0);
}

TEST_F(ObjectEdit, BindingIgnoresLetterCaseAndEveryAssignmentReloads) {
  Bind(Edit1, "nUMBER");
  EXPECT_EQ(Edit1->Text(), "42");
  EXPECT_EQ(Describe(Edit1->Value()), "Integer:42");
  // Set past the writer, so nothing announces the change. Assigning the same name again is enough
  // to load 17, as the edit does not skip an equal name.
  Target->FNumber = 17;
  Edit1->SetDataProperty("nUMBER");
  EXPECT_EQ(Edit1->Text(), "17");
  EXPECT_EQ(Target->Writes, 0);  // loads write nothing back
  EXPECT_EQ(Broadcasts, 0);
}

TEST_F(ObjectEdit, UnknownNameIsRefusedButStaysStored) {
  Bind(Edit1, "Number");
  // The name is stored before it is looked up, and the failed lookup leaves kind and value from
  // Number in place. The edit therefore counts as bound to a property that does not exist, and the
  // write below fails on the name.
  EXPECT_EQ(BindFails(Edit1, "Nope"),
            (TRaised{"EConvertError", "Control: edBound [Class TBindTarget does not define a property named: Nope!]"}));
  EXPECT_EQ(Edit1->DataProperty(), "Nope");
  EXPECT_TRUE(Edit1->IsBound());
  EXPECT_EQ(Edit1->EditDataType(), etInteger);
  EXPECT_EQ(Describe(Edit1->Value()), "Integer:42");
  EXPECT_EQ(SetFails(Edit1, Variant(int32_t(5))), (TRaised{"EPropertyError", "Property Nope does not exist"}));
}

TEST_F(ObjectEdit, ReadOnlyPropertyIsShownAndReloadedButRefusesWrites) {
  const TRaised readOnly{"Exception", "Control: edBound [Can't set property. DataProperty is a readonly property!]"};
  Bind(Edit1, "Fixed");
  Bind(Other, "Number");
  EXPECT_EQ(Edit1->Text(), "11");
  Target->FFixed = 12;
  Other->SetValue(Variant(int32_t(1)));  // a write elsewhere refreshes the read-only edit too
  EXPECT_EQ(Edit1->Text(), "12");
  Broadcasts = 0;

  EXPECT_EQ(SetFails(Edit1, Variant(int32_t(5))), readOnly);
  // The edit takes the new value before the write is refused, so it shows 5 while the property
  // keeps 12.
  EXPECT_EQ(Edit1->Text(), "5");
  EXPECT_EQ(Describe(Edit1->Value()), "Integer:5");
  EXPECT_EQ(Target->FFixed, 12);
  EXPECT_EQ(Broadcasts, 0);

  // The same refusal by the user's way: the write happens on leaving, so the error keeps the focus
  // in the edit, and neither a broadcast nor a change event follows.
  Show();
  FocusTo(Edit1);
  Edit(Edit1, "9");
  FocusTo(Other);
  EXPECT_EQ(TakeRaised(), (std::vector<TRaised>{readOnly}));
  EXPECT_TRUE(Edit1->Focused());
  EXPECT_EQ(Target->FFixed, 12);
  EXPECT_EQ(Broadcasts, 0);
  EXPECT_TRUE(Changes.empty());
}

// A cleared edit gives Null, and the bound property's kind decides what is written for it: zero
// for numbers, an empty string, False, or Null itself for a Variant. For Number the change event
// reads Integer:42 -> Integer:0.
TEST_F(ObjectEdit, ClearingABoundEditWritesTheKindsEmptyValue) {
  struct Case {
    const char* Property;
    Variant Written;   // the property's value afterwards
    const char* Shown;
  } cases[] = {
      {"Number", Variant(int32_t(0)), "0"},
      {"Caption", Variant(""), ""},
      {"Flag", Variant("False"), "False"},
      {"Any", Variant::Null(), ""},
      {"Big", Variant(int64_t(0)), "0"},
      {"Ratio", Variant(0.0), "0"},
      {"When", Variant(0.0), "0"},
  };
  Show();
  for (const Case& c : cases) {
    auto* e = Bind(Add<TNVObjectEdit>(("ed" + std::string(c.Property)).c_str()), c.Property);
    Lines changes;
    e->SetOnValueChanged([&](TObject*, Variant oldValue, Variant newValue) {
      changes.push_back(Describe(oldValue) + " -> " + Describe(newValue));
    });
    Variant before = e->Value();
    Broadcasts = 0;
    FocusTo(e);
    Edit(e, "");
    FocusTo(Other);
    EXPECT_TRUE(TakeRaised().empty()) << c.Property;
    EXPECT_EQ(GetPropValue(Target, c.Property), c.Written) << c.Property << ": " << Describe(GetPropValue(Target, c.Property));
    EXPECT_EQ(e->Text(), c.Shown) << c.Property;
    EXPECT_EQ(Broadcasts, 1) << c.Property;
    // The new value is the one read back after the broadcast.
    EXPECT_EQ(changes, (Lines{Describe(before) + " -> " + Describe(GetPropValue(Target, c.Property))})) << c.Property;
  }
}

TEST_F(ObjectEdit, NullThatTheKindCannotWriteIsRefusedBeforeAnythingIsWritten) {
  // A set property maps to no kind: its load fails, and the text shown before stays.
  Edit1->SetValue(Variant("x"));
  BindFails(Edit1, "Options");
  Show();
  FocusTo(Edit1);
  Edit(Edit1, "");
  FocusTo(Other);
  EXPECT_EQ(TakeRaised(), (std::vector<TRaised>{{"EConvertError", "Cannot set non-variant property to Null."}}));
  EXPECT_EQ(Target->Options, TBindOptions{boTwo});
  EXPECT_EQ(Broadcasts, 0);
  EXPECT_TRUE(Changes.empty());
}

TEST_F(ObjectEdit, NullFromAConvertHandlerOfARequiredEditFailsAnAssertion) {
  Bind(Edit1, "Number");
  Edit1->SetRequired(true);
  // Returns Null whatever the text is, which a required edit does not expect; the typed 5 does not
  // reach the property.
  Edit1->SetOnConvert([](TObject*, const AnsiString&, Variant& value) { value = Variant::Null(); });
  Show();
  FocusTo(Edit1);
  Edit(Edit1, "5");
  FocusTo(Other);
  std::vector<TRaised> raised = TakeRaised();
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0].ClassName, "EAssertionFailed");
  // The 39 characters end inside the word that introduces the position, so moving the assertion
  // within NVObjectEdit.cpp does not break the test.
  EXPECT_EQ(raised[0].Message.substr(0, 39), "Assertion failure (NVObjectEdit.cpp, li");
  EXPECT_EQ(Target->FNumber, 42);
  EXPECT_TRUE(Edit1->Focused());
}

// Assignment differs from leaving the edit: Null is handed to the property as it is. The Variant
// property takes it, while Number, which would become 0 if the user cleared it, fails in the
// conversion.
TEST_F(ObjectEdit, AssignedNullReachesTheWriterUnmapped) {
  Bind(Edit1, "Any");
  Edit1->SetValue(Variant::Null());
  EXPECT_TRUE(Target->FAny.IsNull());
  Bind(Other, "Number");
  EXPECT_EQ(SetFails(Other, Variant::Null()),
            (TRaised{"EVariantTypeCastError", "Could not convert variant of type (Null) into type (Double)"}));
  EXPECT_EQ(Target->FNumber, 42);
}

TEST_F(ObjectEdit, BooleanPropertyIsHeldAsTheNameOfItsValue) {
  Bind(Edit1, "Flag");
  EXPECT_EQ(Describe(Edit1->Value()), "String:True");
  Show();
  FocusTo(Edit1);
  // The 0 is converted to False, and the reload then turns it into the name, so text and value
  // read False and not 0.
  Edit(Edit1, "0");
  FocusTo(Other);
  EXPECT_TRUE(TakeRaised().empty());
  EXPECT_FALSE(Target->FFlag);
  EXPECT_EQ(Edit1->Text(), "False");
  EXPECT_EQ(Changes, (Lines{"String:True -> String:False"}));
}

TEST_F(ObjectEdit, CharacterPropertyIsEditedAsItsCode) {
  Bind(Edit1, "Letter");
  EXPECT_EQ(Edit1->Text(), "65");
  Show();
  FocusTo(Edit1);
  // The typed number is taken as a character code, so 66 stores 'B'; the value stays an integer.
  Edit(Edit1, "66");
  FocusTo(Other);
  EXPECT_TRUE(TakeRaised().empty());
  EXPECT_EQ(Target->FLetter, 'B');
  EXPECT_EQ(Describe(Edit1->Value()), "Integer:66");
}

// Cyrillic letters lie above 127 in code page 1251.
TEST_F(ObjectEdit, CyrillicCharacterIsShownAndTypedAsItsCode) {
  // Ж is 0xC6, which is 198 unsigned but -58 as a signed char. The code shown must not depend on
  // whether char is signed.
  Target->FLetter = "Ж"_cp[0];
  Bind(Edit1, "Letter");
  EXPECT_EQ(Edit1->Text(), "198");
  Show();
  FocusTo(Edit1);
  Edit(Edit1, "199");
  FocusTo(Other);
  EXPECT_TRUE(TakeRaised().empty());
  EXPECT_EQ(Target->FLetter, "З"_cp[0]);
  EXPECT_EQ(Edit1->Text(), "199");
  EXPECT_EQ(Describe(Edit1->Value()), "Integer:199");
}

TEST_F(ObjectEdit, DateTimeAndInt64PropertiesAreEditedAsNumbers) {
  // Never focused here: leaving a float edit evaluates its text with the calculator library.
  auto* when = Bind(Add<TNVObjectEdit>("edWhen"), "When");
  EXPECT_EQ(when->EditDataType(), etFloat);
  EXPECT_EQ(when->Text(), "45000.25");
  when->SetValue(Variant(45001.5));
  EXPECT_EQ(Target->FWhen, 45001.5);
  Bind(Other, "Big");
  Show();
  FocusTo(Other);
  // The text is a fraction but the property is an integer: 12.5 is written as 13, not as the 12
  // that rounding halves to even would give.
  Edit(Other, "12.5");
  FocusTo(Edit1);
  EXPECT_TRUE(TakeRaised().empty());
  EXPECT_EQ(Target->FBig, 13);
  EXPECT_EQ(Other->Text(), "13");
}

TEST_F(ObjectEdit, WriterFailureRefusesTheExitAndBroadcastsNothing) {
  Bind(Edit1, "Level");
  Show();
  FocusTo(Edit1);
  // 300 is above the 255 that Level's type can hold, so the range check raises before anything is
  // stored, and 3 remains.
  Edit(Edit1, "300");
  FocusTo(Other);
  EXPECT_EQ(TakeRaised(), (std::vector<TRaised>{{"ERangeError", "Range check error"}}));
  EXPECT_EQ(Target->FLevel, 3);
  EXPECT_EQ(Broadcasts, 0);
  EXPECT_TRUE(Edit1->Focused());
}

TEST_F(ObjectEdit, EveryWriteBroadcastsOnceAndEveryBoundEditReloads) {
  Bind(Edit1, "Number");
  Bind(Other, "Caption");
  auto* flag = Bind(Add<TNVObjectEdit>("edFlag"), "Flag");
  // Changed past the writers, so both edits are out of date until some broadcast makes them
  // reload.
  Target->FCaption = "changed behind";
  Target->FFlag = false;

  // One assignment runs the whole path: the writer stores 100, the broadcast follows, and the
  // edits, Edit1 among them, read their properties again. Reloading writes nothing, so Writes
  // stays at 1.
  Edit1->SetValue(Variant(int32_t(500)));  // the writer keeps 100
  EXPECT_EQ(Broadcasts, 1);
  EXPECT_EQ(Target->Writes, 1);
  EXPECT_EQ(Describe(Edit1->Value()), "Integer:100");
  EXPECT_EQ(Edit1->Text(), "100");
  EXPECT_EQ(Other->Text(), "changed behind");
  EXPECT_EQ(flag->Text(), "False");
  EXPECT_TRUE(Changes.empty());  // a program's write fires no change

  Show();
  Broadcasts = 0;
  FocusTo(Edit1);
  // 250 is capped to 100, the value from before. The event still fires and reports 100 twice,
  // because it follows the user's write and not a difference in value.
  Edit(Edit1, "250");
  FocusTo(Other);
  EXPECT_EQ(Broadcasts, 1);
  EXPECT_EQ(Target->Writes, 2);
  EXPECT_EQ(Edit1->Text(), "100");
  EXPECT_EQ(Changes, (Lines{"Integer:100 -> Integer:100"}));

  // Leaving without a change writes nothing.
  FocusTo(Edit1);
  FocusTo(Other);
  EXPECT_EQ(Target->Writes, 2);
  EXPECT_EQ(Broadcasts, 1);
  EXPECT_TRUE(TakeRaised().empty());
}

TEST_F(ObjectEdit, FailingLoadEndsTheBroadcastAfterTheWrite) {
  Bind(Edit1, "Number");
  auto* failing = Add<TNVObjectEdit>("edMode");
  BindFails(failing, "Mode");
  // Added after the failing edit, so the broadcast reaches it later and, once the failing load
  // raises, not at all.
  auto* behind = Bind(Add<TNVObjectEdit>("edBehind"), "Caption");
  Target->FCaption = "changed behind";
  EXPECT_EQ(SetFails(Edit1, Variant(int32_t(7))),
            (TRaised{"EVariantTypeCastError", "Could not convert variant of type (String) into type (Boolean)"}));
  EXPECT_EQ(Target->FNumber, 7);
  EXPECT_EQ(behind->Text(), "caption");
  // Its flag is down again: a load of another property works and writes nothing.
  failing->SetDataProperty("Number");
  EXPECT_EQ(failing->Text(), "7");
  EXPECT_EQ(Target->Writes, 1);
}

// A load that fails must not leave the edit believing it is still loading: its next assignment
// writes and broadcasts.
TEST_F(ObjectEdit, AfterAFailedLoadTheNextAssignmentWrites) {
  const TRaised refused{"Exception", "not readable now"};
  // The first load, out of the binding.
  Target->FailReads = true;
  EXPECT_EQ(BindFails(Edit1, "Flaky"), refused);
  Target->FailReads = false;
  Edit1->SetValue(Variant(int32_t(5)));
  EXPECT_EQ(Target->FFlaky, 5);
  EXPECT_EQ(Target->Writes, 1);
  EXPECT_EQ(Broadcasts, 1);

  // A reload out of another edit's broadcast.
  Bind(Other, "Number");
  Target->FailReads = true;
  // Other's own write succeeds; the error comes from Edit1, whose reload reads Flaky during the
  // broadcast.
  EXPECT_EQ(SetFails(Other, Variant(int32_t(8))), refused);
  EXPECT_EQ(Target->FNumber, 8);
  Target->FailReads = false;
  Broadcasts = 0;
  Edit1->SetValue(Variant(int32_t(6)));
  EXPECT_EQ(Target->FFlaky, 6);
  // The three writes are 5 to Flaky, 8 to Number and 6 to Flaky; the failed reload adds none.
  EXPECT_EQ(Target->Writes, 3);
  EXPECT_EQ(Broadcasts, 1);
}

// The load that binding starts is a message through the edit's replaceable window procedure.
TEST_F(ObjectEdit, TheFirstLoadGoesThroughTheWindowProcedure) {
  struct TState {
    int Seen = 0;
    bool Keep = false;
  };
  // The window procedure holds a copy of the lambda, so the state is shared through a pointer and
  // Keep, set later by the test, is seen there.
  auto state = std::make_shared<TState>();
  const TWndMethod previous = Edit1->WindowProc;
  Edit1->WindowProc = [state, previous](TMessage& m) {
    if (m.Msg == CM_REFRESHVALUE) {
      ++state->Seen;
      if (state->Keep) return;
    }
    previous(m);
  };
  Bind(Edit1, "Number");
  EXPECT_EQ(state->Seen, 1);
  EXPECT_EQ(Edit1->Text(), "42");
  // A procedure that keeps the message to itself keeps the edit from loading.
  state->Keep = true;
  // Edit1 is told to load by a message that now stops in the replaced procedure, so it goes on
  // showing 42 while the property is 17.
  Target->FNumber = 17;
  Edit1->SetDataProperty("Number");
  EXPECT_EQ(state->Seen, 2);
  EXPECT_EQ(Edit1->Text(), "42");
  Edit1->WindowProc = previous;
}

// Which Null a cleared edit writes is asked of the bound property's kind before the edit's own.
TEST_F(ObjectEdit, TheNullWrittenIsChosenByThePropertysKindFirst) {
  const struct {
    const char* Property;
    TEditDataType Kind;  // set by the host after binding
    const char* Raised;  // nothing: the write succeeds
  } cases[] = {
      {"Any", etString, nullptr},
      {"Any", etInteger, nullptr},
      {"Number", etVariant, "Cannot set non-variant property to Null."},
      {"Caption", etVariant, "Cannot set non-variant property to Null."},
  };
  Show();
  // Two rows bind to Any, so the edits are numbered to keep component names unique on the form.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Property) + " as kind " + std::to_string(c.Kind));
    auto* e = Bind(Add<TNVObjectEdit>(("edNull" + std::to_string(++n)).c_str()), c.Property);
    // Overrides the kind that binding chose, so the property's kind and the edit's disagree. Any
    // still takes Null as an integer edit; Number as a Variant edit refuses it instead of writing
    // 0.
    e->SetEditDataType(c.Kind);
    const Variant before = GetPropValue(Target, c.Property);
    const int writes = Target->Writes;
    FocusTo(e);
    Edit(e, "");
    FocusTo(Other);
    if (c.Raised) {
      EXPECT_EQ(TakeRaised(), (std::vector<TRaised>{{"EConvertError", c.Raised}}));
      EXPECT_EQ(GetPropValue(Target, c.Property), before);
      EXPECT_EQ(Target->Writes, writes);
      EXPECT_TRUE(e->Focused());
      // Let the edit go before the next case.
      e->SetDataProperty("");
      // The edit is unbound now, so leaving it writes nothing and the focus can move on.
      Edit(e, "1");
      FocusTo(Other);
      EXPECT_TRUE(TakeRaised().empty());
    } else {
      EXPECT_TRUE(TakeRaised().empty());
      EXPECT_TRUE(Target->FAny.IsNull()) << Describe(Target->FAny);
      EXPECT_EQ(Target->Writes, writes + 1);
      // Put back directly, so the next row starts from 7 and Writes is not touched.
      Target->FAny = Variant(int32_t(7));
    }
  }
}

// A Null that cannot be written fails as such, also on a property without a writer.
TEST_F(ObjectEdit, AnUnwritableNullFailsBeforeTheReadOnlyCheck) {
  const struct {
    const char* What;
    // Brings the edit into the state where leaving it yields a Null that cannot be written.
    std::function<void(TNVObjectEdit*)> Arm;
    const char* Text;  // what the user leaves in the edit
    const char* ClassName;
    const char* MessageStart;
  } cases[] = {
      {"a required edit given Null by its handler",
       [](TNVObjectEdit* e) {
         e->SetRequired(true);
         e->SetOnConvert([](TObject*, const AnsiString&, Variant& value) { value = Variant::Null(); });
       },
       "5", "EAssertionFailed", "Assertion failure (NVObjectEdit.cpp"},
      {"a Variant edit cleared", [](TNVObjectEdit* e) { e->SetEditDataType(etVariant); }, "", "EConvertError",
       "Cannot set non-variant property to Null."},
  };
  Show();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // Fixed has no writer, so the read-only error would be the other possible outcome; getting the
    // Null error instead proves the order of the checks.
    auto* e = Bind(Add<TNVObjectEdit>(("edFixed" + std::to_string(++n)).c_str()), "Fixed");
    c.Arm(e);
    FocusTo(e);
    Edit(e, c.Text);
    FocusTo(Other);
    std::vector<TRaised> raised = TakeRaised();
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].ClassName, c.ClassName);
    EXPECT_EQ(raised[0].Message.substr(0, std::strlen(c.MessageStart)), c.MessageStart) << raised[0];
    EXPECT_EQ(Target->FFixed, 11);
    EXPECT_TRUE(e->Focused());
    // Let the edit go before the next case.
    e->SetDataProperty("");
    // The handler and the required flag belong to the edit, not to the binding, so they are
    // cleared separately before the focus moves.
    e->SetOnConvert(nullptr);
    e->SetRequired(false);
    Edit(e, "1");
    FocusTo(Other);
    EXPECT_TRUE(Other->Focused());
    EXPECT_TRUE(TakeRaised().empty());
  }
}

TEST_F(ObjectEdit, UnboundEditIgnoresRefreshesAndWritesNothing) {
  Other->SetValue(Variant("mine"));
  Other->Perform(CM_REFRESHVALUE);
  BroadcastRefresh(Form);
  EXPECT_EQ(Other->Text(), "mine");
  // The label counted the BroadcastRefresh above, so the count starts again for the assignment.
  Broadcasts = 0;
  Other->SetValue(Variant("again"));
  EXPECT_EQ(Broadcasts, 0);
  EXPECT_EQ(Target->Writes, 0);

  // Emptying the name unbinds and keeps what the edit holds.
  Bind(Edit1, "Number");
  Edit1->SetDataProperty("");
  EXPECT_FALSE(Edit1->IsBound());
  EXPECT_EQ(Edit1->Text(), "42");
  EXPECT_EQ(Edit1->EditDataType(), etInteger);
  Edit1->SetValue(Variant(int32_t(3)));
  EXPECT_EQ(Target->FNumber, 42);
  EXPECT_EQ(Broadcasts, 0);
}

// Without a form the write stands and nothing is reloaded.
TEST_F(ObjectEdit, BoundEditWithoutAFormWritesWithoutABroadcast) {
  // No owner and no parent, so the edit has no form through which a broadcast could go.
  TNVObjectEdit loose(nullptr);
  loose.SetName("edLoose");
  loose.SetDataObject(Target);
  loose.SetDataProperty("Number");
  loose.SetValue(Variant(int32_t(500)));
  EXPECT_EQ(Target->FNumber, 100);
  // Without a reload the edit keeps the 500 it was given, although the writer stored 100.
  EXPECT_EQ(loose.Text(), "500");
  EXPECT_EQ(Broadcasts, 0);
}

}  // namespace
