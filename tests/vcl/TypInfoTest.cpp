// Published properties, methods and fields: look-up, reading and writing by name, and their errors.
#include "Classes.h"
#include "Graphics.h"
#include "TypInfo.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

// Type info declarations belong to the global namespace, as the template they specialise.
VCL_ENUM(TProbeMode, pmOff, pmSlow, pmFast)
VCL_ENUM(TProbeOption, poA, poB, poC)
VCL_SET(TProbeOptions, TProbeOption)
VCL_EVENT_TYPE(TProbeCountEvent, void(TObject* Sender, int& Count))

namespace {

// The lambda fills the static once, on the first call, and the same address is handed out from
// then on, so a property may keep the pointer for the whole run.
const TTypeInfo* ShortStringType() {
  static const TTypeInfo info = [] {
    TTypeInfo i;
    i.Kind = tkString;
    i.Name = "ShortString";
    return i;
  }();
  return &info;
}
// One entry per name lives in a static map. A map does not move its nodes when it grows, so
// pointers returned earlier stay valid. A second call with the same name would overwrite the kind
// of the shared entry.
const TTypeInfo* RefusedType(TTypeKind kind, const char* name) {
  static std::map<std::string, TTypeInfo> infos;
  auto& i = infos[name];
  i.Kind = kind;
  i.Name = name;
  return &i;
}

// One published property of every kind.
class TProbe : public TComponent {
  RTL_CLASS_INFO(TProbe, TComponent)
public:
  explicit TProbe(TComponent* owner) : TComponent(owner) { FFont.SetName("Arial"); }

  int32_t Int() const { return FInt; }
  void SetInt(int32_t v) { FInt = v; }
  uint8_t Level = 7;
  char Letter = 'A';
  char16_t WLetter = u'Ж';
  bool Flag = true;
  TProbeMode Mode = pmSlow;
  // poA and poC are elements 0 and 2, so the set reads as 0b101 = 5 when taken as a number.
  TProbeOptions Options{poA, poC};
  double Ratio = 2.5;
  TDateTime When = 45000.25;
  AnsiString Short = "short";
  AnsiString Caption = "Грешка"_cp;
  std::u16string Wide = u"Път";
  Variant Value = Variant(int32_t(42));
  // Beyond the 32-bit range, so a read that narrowed the value would not give this number back.
  int64_t Big = 9000000000LL;
  // The font is a member of the probe and must not be deleted by the caller. The cast lets a const
  // getter return the mutable pointer that the setter's type also uses.
  TFont* Font() const { return const_cast<TFont*>(&FFont); }
  // Copies the contents of f and leaves the address of the probe's own font unchanged; f remains
  // the caller's.
  void SetFont(TFont* f) { FFont.Assign(f); }
  TNotifyEvent OnChange;
  TProbeCountEvent OnCount;
  std::vector<int32_t> Numbers{1, 2, 3};
  TColor Color = clBtnFace;
  int32_t Count() const { return 3; }

private:
  int32_t FInt = -5;
  TFont FFont;
};

// The order of these calls is visible from outside: the listing test expects Level directly after
// the inherited Name and Tag once the child class has moved Int to the end.
VCL_PUBLISHED(TProbe) {
  Property("Int", &TProbe::Int, &TProbe::SetInt);
  Property("Level", &TProbe::Level, &TProbe::Level);
  Property("Letter", &TProbe::Letter, &TProbe::Letter);
  Property("WLetter", &TProbe::WLetter, &TProbe::WLetter);
  Property("Flag", &TProbe::Flag, &TProbe::Flag);
  Property("Mode", &TProbe::Mode, &TProbe::Mode);
  Property("Options", &TProbe::Options, &TProbe::Options);
  Property("Ratio", &TProbe::Ratio, &TProbe::Ratio);
  // The fourth argument sets the type the property reports. The reading test relies on it here for
  // TDateTime and below for ShortString, TCaption and TColor.
  Property("When", &TProbe::When, &TProbe::When, TypeInfo_TDateTime());
  Property("Short", &TProbe::Short, &TProbe::Short, ShortStringType());
  Property("Caption", &TProbe::Caption, &TProbe::Caption, TypeInfo_TCaption());
  Property("Wide", &TProbe::Wide, &TProbe::Wide);
  Property("Value", &TProbe::Value, &TProbe::Value);
  Property("Big", &TProbe::Big, &TProbe::Big);
  Property("Font", &TProbe::Font, &TProbe::SetFont);
  Property("OnChange", &TProbe::OnChange, &TProbe::OnChange);
  Property("OnCount", &TProbe::OnCount, &TProbe::OnCount);
  Property("Numbers", &TProbe::Numbers, &TProbe::Numbers);
  Property("Color", &TProbe::Color, &TProbe::Color, TypeInfo_TColor());
  // With a getter alone the property has no writer, and setting it fails with "Property Count is
  // read-only".
  Property("Count", &TProbe::Count);
  // This and the next three have a name and a type but no accessor. Look-up finds them, while
  // reading and writing are refused with an error that names the type.
  Property("Bounds", RefusedType(tkRecord, "TRect"));
  Property("Cells", RefusedType(tkArray, "TCells"));
  Property("Link", RefusedType(tkInterface, "IUnknown"));
  Property("Odd", RefusedType(tkUnknown, "TOdd"));
}

// A root with published methods and fields.
class TProbeRoot : public TComponent {
  RTL_CLASS_INFO(TProbeRoot, TComponent)
public:
  using TComponent::TComponent;
  // Owned components must go while this object is still whole. Deleting an owned probe resets
  // probe1, and the base destructor runs only after the members of this class have ended.
  ~TProbeRoot() override { DestroyComponents(); }
  void ProbeChange(TObject* sender) {
    Calls++;
    LastSender = sender;
  }
  // Changes its argument through the reference, so a caller can see that the event passed the
  // variable itself and not a copy. Its signature also differs from TNotifyEvent, which the
  // mismatch test needs.
  void ProbeCount(TObject*, int& count) { count *= 2; }
  TProbe* probe1 = nullptr;
  TFont* font1 = nullptr;  // a field whose class is no component: never set
  int Calls = 0;
  TObject* LastSender = nullptr;
};

// These names are what SetMethodProp and MethodAddress search, and what ties probe1 to an owned
// component of that name.
VCL_PUBLISHED(TProbeRoot) {
  Method("ProbeChange", &TProbeRoot::ProbeChange);
  Method("ProbeCount", &TProbeRoot::ProbeCount);
  Field("probe1", &TProbeRoot::probe1);
}

class TProbeChild : public TProbe {
  RTL_CLASS_INFO(TProbeChild, TProbe)
public:
  using TProbe::TProbe;
  AnsiString Extra = "x";
  // Gives 2 * -5 = -10 on a fresh object, so a read shows whether this declaration or the
  // ancestor's -5 was used.
  int32_t Twice() const { return 2 * Int(); }
};

VCL_PUBLISHED(TProbeChild) {
  Property("Extra", &TProbeChild::Extra, &TProbeChild::Extra);
  Property("Int", &TProbeChild::Twice);  // declared again: read-only here
}

// Kind is what the type info declares, VarType what the Variant holds after reading. They differ
// for many rows: a tkChar arrives as varInteger, a tkSet as varString.
struct ReadCase {
  const char* Name;
  TTypeKind Kind;
  const char* TypeName;
  TVarType VarType;
  const char* AsText;  // the Variant's text form
};

TEST(TypInfo, ReadsEveryKindAsThePartsTableSays) {
  // Values are the initial ones of TProbe. The escaped bytes are code page 1251 text, one byte a
  // letter, also for Wide, which is stored as UTF-16. -16777201 is 0xFF00000F taken as a signed
  // 32-bit number. Font and Numbers have tests of their own below.
  const ReadCase cases[] = {
      {"Int", tkInteger, "Integer", varInteger, "-5"},
      {"Level", tkInteger, "Byte", varInteger, "7"},
      {"Letter", tkChar, "Char", varInteger, "65"},
      {"WLetter", tkWChar, "WideChar", varInteger, "1046"},
      {"Flag", tkEnumeration, "Boolean", varString, "True"},
      {"Mode", tkEnumeration, "TProbeMode", varString, "pmSlow"},
      {"Options", tkSet, "TProbeOptions", varString, "poA,poC"},
      {"Ratio", tkFloat, "Double", varDouble, "2.5"},
      {"When", tkFloat, "TDateTime", varDouble, "45000.25"},
      {"Short", tkString, "ShortString", varString, "short"},
      {"Caption", tkLString, "TCaption", varString, "\xC3\xF0\xE5\xF8\xEA\xE0"},
      {"Wide", tkWString, "WideString", varString, "\xCF\xfa\xf2"},
      {"Value", tkVariant, "Variant", varInteger, "42"},
      {"Big", tkInt64, "Int64", varInt64, "9000000000"},
      {"OnChange", tkMethod, "TNotifyEvent", varString, "TNotifyEvent"},
      {"Color", tkInteger, "TColor", varInteger, "-16777201"},
      {"Count", tkInteger, "Integer", varInteger, "3"},
  };
  TProbe p(nullptr);
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TPropInfo* info = GetPropInfo(&p, c.Name);
    // An assertion, since the pointer is dereferenced next; a missing property ends the whole
    // test, not just this row.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Kind(), c.Kind);
    EXPECT_EQ(info->PropType->Name, c.TypeName);
    EXPECT_EQ(PropType(&p, c.Name), c.Kind);
    // The last argument asks for names instead of ordinals: Mode gives "pmSlow" and not 1.
    Variant v = GetPropValue(&p, c.Name, true);
    // Checked apart from the text, because "42" would look the same from a string and from an
    // integer.
    EXPECT_EQ(v.VarType(), c.VarType);
    EXPECT_EQ(VarToStr(v), c.AsText);
  }
}

// Every Cyrillic letter of code page 1251 lies above 127: a character is its code 0..255.
TEST(TypInfo, CharactersReadAndWriteAsTheirCodeUpTo255) {
  TProbe p(nullptr);
  const TPropInfo* letter = GetPropInfo(&p, "Letter");
  ASSERT_NE(letter, nullptr);
  const struct {
    char Stored;
    int32_t Code;
  } cases[] = {{'\0', 0}, {'A', 65}, {'\x7F', 127}, {'\x80', 128}, {'\xC6', 198}, {'\xFF', 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    // Set directly on the member, so the two reading paths are checked without depending on the
    // setters.
    p.Letter = c.Stored;
    Variant v = GetPropValue(&p, "Letter");
    EXPECT_EQ(v.VarType(), varInteger);
    EXPECT_EQ(v.AsInteger(), c.Code);
    EXPECT_EQ(GetOrdProp(&p, letter), c.Code);

    // A neutral value goes in before each write; otherwise the character left from the previous
    // step would let a write that did nothing pass.
    p.Letter = '?';
    SetPropValue(&p, "Letter", Variant(c.Code));
    EXPECT_EQ(p.Letter, c.Stored);
    p.Letter = '?';
    SetOrdProp(&p, letter, c.Code);
    EXPECT_EQ(p.Letter, c.Stored);
  }
  // The code that 'Ж' would read as when widened with its sign is no character.
  p.Letter = '\xC6';
  // Byte 0xC6 is 198, and 198 - 256 = -58. The range check must refuse it rather than wrap it back
  // to the same byte.
  EXPECT_THROW(SetPropValue(&p, "Letter", Variant(int32_t(-58))), ERangeError);
  EXPECT_EQ(p.Letter, '\xC6');
}

// The number must be stable for one object, differ between two live objects and be 0 for a null
// pointer. It is an identity to compare, while GetObjectProp returns the real pointer.
TEST(TypInfo, ReadsClassesAsANumberStandingForTheObject) {
  TProbe a(nullptr), b(nullptr);
  Variant va = GetPropValue(&a, "Font");
  EXPECT_EQ(va.VarType(), varInteger);
  EXPECT_NE(va.AsInteger(), 0);
  EXPECT_EQ(GetPropValue(&a, "Font").AsInteger(), va.AsInteger());
  EXPECT_NE(GetPropValue(&b, "Font").AsInteger(), va.AsInteger());
  EXPECT_EQ(ObjectToken(nullptr), 0);
  EXPECT_EQ(GetObjectProp(&a, "Font"), a.Font());
}

TEST(TypInfo, ReadsDynamicArraysAsArrayVariants) {
  TProbe p(nullptr);
  Variant v = GetPropValue(&p, "Numbers");
  // varArray is a flag combined with the element type, hence the bit test. Items() is used only
  // after it has passed.
  ASSERT_TRUE(v.VarType() & varArray);
  ASSERT_EQ(v.Items().size(), 3u);
  EXPECT_EQ(v.Items()[2].AsInteger(), 3);
  // Elements are converted one by one, so the string "10" becomes 10, and the old three elements
  // are replaced as a whole by two.
  SetPropValue(&p, "Numbers", Variant::Array({Variant(int32_t(9)), Variant("10")}));
  EXPECT_EQ(p.Numbers, (std::vector<int32_t>{9, 10}));
}

// Flag becomes a real Boolean and not an integer, Mode its position 1, and Options a mask with bit
// 0 for poA and bit 2 for poC.
TEST(TypInfo, WithoutPreferStringsEnumerationsAndSetsAreNumbers) {
  TProbe p(nullptr);
  Variant flag = GetPropValue(&p, "Flag", false);
  EXPECT_EQ(flag.VarType(), varBoolean);
  EXPECT_TRUE(flag.AsBoolean());
  Variant mode = GetPropValue(&p, "Mode", false);
  EXPECT_EQ(mode.VarType(), varInteger);
  EXPECT_EQ(mode.AsInteger(), 1);
  EXPECT_EQ(GetPropValue(&p, "Options", false).AsInteger(), 0b101);
}

TEST(TypInfo, RefusesTheKindsItCannotRead) {
  TProbe p(nullptr);
  const std::pair<const char*, const char*> refused[] = {
      {"Bounds", "Invalid property type: TRect"},
      {"Cells", "Invalid property type: TCells"},
      {"Link", "Invalid property type: IUnknown"},
      {"Odd", "Invalid property type: TOdd"},
  };
  for (auto [name, text] : refused) {
    SCOPED_TRACE(name);
    // Shows that the errors below come from the type and not from a failed look-up, which would
    // raise EPropertyError.
    EXPECT_TRUE(IsPublishedProp(&p, name));
    try {
      GetPropValue(&p, name);
      ADD_FAILURE() << "read";
    } catch (const EPropertyConvertError& e) {
      EXPECT_EQ(e.Message(), text);
    }
    EXPECT_THROW(SetPropValue(&p, name, Variant(int32_t(1))), EPropertyConvertError);
  }
}

TEST(TypInfo, LooksUpNamesIgnoringCaseThroughTheAncestors) {
  TProbeChild c(nullptr);
  c.SetName("Child1");
  EXPECT_EQ(GetPropValue(&c, "name").AsString(), "Child1");
  EXPECT_EQ(GetPropValue(&c, "TAG").AsInteger(), 0);
  // With the third argument left out, enumerations come back as names.
  EXPECT_EQ(GetPropValue(&c, "mode").AsString(), "pmSlow");
  EXPECT_EQ(GetPropValue(&c, "EXTRA").AsString(), "x");
  // the derived declaration hides the ancestor's
  EXPECT_EQ(GetPropValue(&c, "Int").AsInteger(), -10);
  // Hiding does not alter the ancestor: the child's Int has no writer, while the entry found from
  // TProbe keeps its own. Look-up goes upwards only, so TProbe does not see Extra.
  EXPECT_FALSE(GetPropInfo(&c, "Int")->HasWriter());
  EXPECT_TRUE(GetPropInfo(TProbe::StaticClassInfo(), "Int")->HasWriter());
  EXPECT_EQ(GetPropInfo(TProbe::StaticClassInfo(), "Extra"), nullptr);
  try {
    GetPropValue(&c, "Nope");
    ADD_FAILURE();
  } catch (const EPropertyError& e) {
    EXPECT_EQ(e.Message(), "Property Nope does not exist");
  }
  EXPECT_THROW(SetPropValue(&c, "Nope", Variant(int32_t(1))), EPropertyError);
}

TEST(TypInfo, ListsPropertiesAncestorsFirstInDeclaredOrder) {
  std::vector<std::string> names;
  for (const TPropInfo* p : GetPropList(TProbeChild::StaticClassInfo())) names.push_back(p->Name);
  // Guards the fixed and the counted-back indexes below against a short list.
  ASSERT_GE(names.size(), 5u);
  EXPECT_EQ(names[0], "Name");
  EXPECT_EQ(names[1], "Tag");
  EXPECT_EQ(names[2], "Level");  // Int moved behind: the child declares it again
  EXPECT_EQ(names[names.size() - 2], "Extra");
  EXPECT_EQ(names.back(), "Int");
}

struct WriteCase {
  const char* Name;
  Variant Value;
  const char* ReadBack;
};

// Each row writes to a fresh probe and reads the result back as text, so no row depends on an
// earlier one. Numbers given to enumerations are positions and those given to sets are masks: 4 is
// bit 2, thus poC. Element names match in any case and read back in their declared spelling.
TEST(TypInfo, WritesConvertTheVariantToThePropertysType) {
  const WriteCase cases[] = {
      {"Int", Variant(int32_t(12)), "12"},
      {"Int", Variant(7.9), "7"},  // truncated
      {"Int", Variant("-3"), "-3"},
      {"Level", Variant(int32_t(255)), "255"},
      {"Letter", Variant(int32_t(66)), "66"},
      {"WLetter", Variant(int32_t(0x416)), "1046"},
      {"Flag", Variant(false), "False"},
      {"Flag", Variant("true"), "True"},
      {"Flag", Variant(int32_t(0)), "False"},
      {"Mode", Variant("pmFast"), "pmFast"},
      {"Mode", Variant("PMOFF"), "pmOff"},
      {"Mode", Variant(int32_t(1)), "pmSlow"},
      {"Options", Variant("poB"), "poB"},
      {"Options", Variant("[poA, poB]"), "poA,poB"},
      {"Options", Variant(""), ""},
      {"Options", Variant(int32_t(4)), "poC"},
      {"Ratio", Variant(int32_t(3)), "3"},
      {"Ratio", Variant("0.125"), "0.125"},
      {"Short", Variant(int32_t(5)), "5"},
      {"Caption", Variant("Отказ"_cp), "\xCE\xf2\xea\xe0\xe7"},
      {"Caption", Variant::Null(), ""},
      {"Wide", Variant("Да"_cp), "\xC4\xe0"},
      {"Value", Variant::Null(), ""},
      {"Big", Variant(int64_t(-9000000000LL)), "-9000000000"},
      {"Color", Variant(int32_t(clInfoBk)), "-16777192"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " <- " + std::string(VarToStr(c.Value)));
    TProbe p(nullptr);
    SetPropValue(&p, c.Name, c.Value);
    EXPECT_EQ(VarToStr(GetPropValue(&p, c.Name)), c.ReadBack);
  }
  // The text form cannot tell Null from an empty string, so the stored Variant is examined itself.
  // The second write shows that a Variant property takes over the type of the new value: the
  // initial integer gives way to a string.
  TProbe p(nullptr);
  SetPropValue(&p, "Value", Variant::Null());
  EXPECT_TRUE(VarIsNull(p.Value));
  SetPropValue(&p, "Value", Variant("abc"));
  EXPECT_EQ(p.Value.VarType(), varString);
}

// ExceptionClass is compared with the exact class name, so a descendant or a base class would not
// pass.
struct WriteErrorCase {
  const char* Name;
  Variant Value;
  const char* ExceptionClass;
  const char* Message;  // nullptr: any text
};

// The kind of failure decides the class: an unknown element name or a refused type is
// EPropertyConvertError, a number out of range ERangeError, and a value that cannot become a
// number EVariantTypeCastError. Mode has positions 0 to 2, so 3 fails; Options has three elements,
// so its largest mask is 7 and 8 fails; 5e9 exceeds 2147483647.
TEST(TypInfo, WritesThatDoNotFitFailAndKeepTheValue) {
  const WriteErrorCase cases[] = {
      {"Mode", Variant("pmNone"), "EPropertyConvertError", "Invalid property element: pmNone"},
      {"Mode", Variant(int32_t(3)), "ERangeError", "Range check error"},
      {"Mode", Variant(int32_t(-1)), "ERangeError", "Range check error"},
      {"Flag", Variant("maybe"), "EPropertyConvertError", "Invalid property element: maybe"},
      {"Level", Variant(int32_t(256)), "ERangeError", "Range check error"},
      {"Level", Variant(int32_t(-1)), "ERangeError", "Range check error"},
      {"Letter", Variant(int32_t(300)), "ERangeError", "Range check error"},
      {"Int", Variant(5e9), "ERangeError", "Range check error"},
      {"Int", Variant("abc"), "EVariantTypeCastError", nullptr},
      {"Int", Variant::Null(), "EVariantTypeCastError", nullptr},
      {"Options", Variant("poA,poX"), "EPropertyConvertError", "Invalid property element: poX"},
      {"Options", Variant(int32_t(8)), "ERangeError", "Range check error"},
      {"Ratio", Variant("x1"), "EVariantTypeCastError", nullptr},
      {"Font", Variant(int32_t(0)), "EPropertyConvertError", "Invalid property type: TFont"},
      {"OnChange", Variant("ProbeChange"), "EPropertyConvertError", "Invalid property type: TNotifyEvent"},
      {"Count", Variant(int32_t(1)), "EPropertyError", "Property Count is read-only"},
  };
  for (const WriteErrorCase& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " <- " + std::string(VarToStr(c.Value)));
    TProbe p(nullptr);
    // Font and OnChange are left without a text to compare. An empty string marks them, which
    // works because the other rows' properties start with a text that is not empty.
    AnsiString before = c.Name == std::string("Font") || c.Name == std::string("OnChange")
                            ? AnsiString()
                            : VarToStr(GetPropValue(&p, c.Name));
    try {
      SetPropValue(&p, c.Name, c.Value);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      // Caught as the base class, so that a wrong exception type is reported by name for its row
      // instead of ending the test.
      EXPECT_EQ(e.ClassName(), c.ExceptionClass);
      if (c.Message) {
        EXPECT_EQ(e.Message(), c.Message);
      }
    }
    // The value must be as it was before the failed write; for "poA,poX" this means that the valid
    // first element is not applied either.
    if (!before.empty()) {
      EXPECT_EQ(VarToStr(GetPropValue(&p, c.Name)), before);
    }
  }
}

// Both derive directly from Exception and neither from the other, so code that wants to handle
// both must name both or catch the base.
TEST(TypInfo, ErrorClassesDescendFromException) {
  EXPECT_TRUE(EPropertyError::StaticClassInfo()->Parent == Exception::StaticClassInfo());
  EXPECT_TRUE(EPropertyConvertError::StaticClassInfo()->Parent == Exception::StaticClassInfo());
}

TEST(TypInfo, BindsEventsToPublishedMethodsByName) {
  TProbeRoot root(nullptr);
  // Owned by root, whose destructor deletes it; the test must not.
  auto* p = new TProbe(&root);
  EXPECT_FALSE(IsMethodAssigned(p, "OnChange"));
  // Both the event name and the method name are matched without regard to case.
  SetMethodProp(p, "onchange", &root, "probechange");
  ASSERT_TRUE(IsMethodAssigned(p, "OnChange"));
  // Calling the event shows that it reached this very root object and passed the sender on.
  p->OnChange(p);
  EXPECT_EQ(root.Calls, 1);
  EXPECT_EQ(root.LastSender, p);
  EXPECT_EQ(GetMethodTypeName(p, "OnChange"), "TNotifyEvent");

  SetMethodProp(p, "OnCount", &root, "ProbeCount");
  int n = 21;
  // 21 is doubled in place to 42, so the reference parameter survives the call through the event.
  p->OnCount(p, n);
  EXPECT_EQ(n, 42);

  SetMethodProp(p, "OnChange", &root, "");
  EXPECT_FALSE(static_cast<bool>(p->OnChange));
}

TEST(TypInfo, EventBindingErrorsNameTheMethod) {
  TProbeRoot root(nullptr);
  TProbe p(nullptr);
  try {
    // The method exists but takes a second parameter, so this is a conversion error, while the
    // unknown name below is a property error.
    SetMethodProp(&p, "OnChange", &root, "ProbeCount");
    ADD_FAILURE();
  } catch (const EPropertyConvertError& e) {
    EXPECT_EQ(e.Message(), "Method ProbeCount does not match the type TNotifyEvent");
  }
  try {
    SetMethodProp(&p, "OnChange", &root, "Missing");
    ADD_FAILURE();
  } catch (const EPropertyError& e) {
    EXPECT_EQ(e.Message(), "Method Missing not found");
  }
  // Neither failed attempt leaves a partly bound event behind.
  EXPECT_FALSE(static_cast<bool>(p.OnChange));
  // Int is no event, so the property itself is at fault and the error is EPropertyError, although
  // the method name is valid.
  EXPECT_THROW(SetMethodProp(&p, "Int", &root, "ProbeChange"), EPropertyError);
  ASSERT_NE(MethodAddress(&root, "PROBECHANGE"), nullptr);
  // The search ignores case, but the entry found holds the name as it was declared.
  EXPECT_EQ(MethodAddress(&root, "PROBECHANGE")->Name, "ProbeChange");
}

// Nothing here assigns probe1. It is filled when an owned component takes the name, in any case,
// and reset when that component is renamed or deleted, so the field does not outlive its object.
TEST(TypInfo, PublishedFieldsFollowTheOwnedComponentOfTheirName) {
  TProbeRoot root(nullptr);
  auto* p = new TProbe(&root);
  EXPECT_EQ(root.probe1, nullptr);
  p->SetName("probe1");
  EXPECT_EQ(root.probe1, p);
  p->SetName("other");
  EXPECT_EQ(root.probe1, nullptr);
  p->SetName("PROBE1");
  EXPECT_EQ(root.probe1, p);
  delete p;
  EXPECT_EQ(root.probe1, nullptr);

  // a component of another class does not take the field
  auto* other = new TComponent(&root);
  // A plain TComponent is not a TProbe, so putting it in a TProbe pointer would give access to
  // members it does not have.
  other->SetName("probe1");
  EXPECT_EQ(root.probe1, nullptr);
}

TEST(TypInfo, StoredAndWriterStatesAreReported) {
  TFont f;
  const TPropInfo* size = GetPropInfo(&f, "Size");
  ASSERT_NE(size, nullptr);
  // Size and Height are two views of the same measure, and Height is the one reported as stored.
  EXPECT_FALSE(size->IsStored(&f));
  EXPECT_TRUE(GetPropInfo(&f, "Height")->IsStored(&f));
  TProbe p(nullptr);
  EXPECT_FALSE(GetPropInfo(&p, "Count")->HasWriter());
  EXPECT_TRUE(GetPropInfo(&p, "Count")->HasReader());
}

TEST(TypInfo, EnumerationAndSetNames) {
  const TTypeInfo* mode = TTypeInfoOf<TProbeMode>::Get();
  EXPECT_EQ(GetEnumName(mode, 2), "pmFast");
  // A position past the last element yields an empty name and no exception.
  EXPECT_EQ(GetEnumName(mode, 3), "");
  EXPECT_EQ(GetEnumValue(mode, "PmSlow"), 1);
  // The whole name must match; a common prefix gives -1.
  EXPECT_EQ(GetEnumValue(mode, "pm"), -1);
  const TTypeInfo* opts = TTypeInfoOf<TProbeOptions>::Get();
  EXPECT_EQ(SetToString(opts, 0b011, true), "[poA,poB]");
  EXPECT_EQ(SetToString(opts, 0), "");
  // Blanks, brackets and the order of elements do not matter: poC is 4 and poA is 1, together
  // 0b101. A gap between commas or an unclosed bracket is refused below.
  EXPECT_EQ(StringToSet(opts, " [ poC , poA ] "), 0b101u);
  EXPECT_THROW(StringToSet(opts, "poA,,poB"), EPropertyConvertError);
  EXPECT_THROW(StringToSet(opts, "[poA"), EPropertyConvertError);
}

TEST(TypInfo, TypedAccessChecksTheKind) {
  TProbe p(nullptr);
  EXPECT_EQ(GetEnumProp(&p, "Mode"), "pmSlow");
  SetEnumProp(&p, "Mode", "pmOff");
  EXPECT_EQ(p.Mode, pmOff);
  EXPECT_EQ(GetSetProp(&p, "Options", true), "[poA,poC]");
  SetSetProp(&p, "Options", "poB");
  EXPECT_EQ(p.Options, TProbeOptions{poB});
  // The string is code page 1251 and the property UTF-16, so this write converts between them.
  SetStrProp(&p, "Wide", "Б"_cp);
  EXPECT_EQ(p.Wide, u"Б");
  EXPECT_EQ(GetFloatProp(&p, "Ratio"), 2.5L);
  SetInt64Prop(&p, "Big", 1);
  EXPECT_EQ(GetInt64Prop(&p, "Big"), 1);
  // Asking for the wrong kind is EPropertyError; the typed functions do not convert as
  // GetPropValue does.
  EXPECT_THROW(GetEnumProp(&p, "Int"), EPropertyError);
  EXPECT_THROW(GetStrProp(&p, "Int"), EPropertyError);
  EXPECT_THROW(GetObjectProp(&p, "Caption"), EPropertyError);
  TFont other;
  other.SetName("Courier");
  SetObjectProp(&p, "Font", &other);
  EXPECT_EQ(p.Font()->Name(), "Courier");
  // The write copied the name into the probe's own font, so the local object can go out of scope
  // without leaving a dangling pointer.
  EXPECT_NE(p.Font(), &other);
  TBitmap notAFont;
  // The property is of class kind, but the object is of another class, hence a conversion error
  // here.
  EXPECT_THROW(SetObjectProp(&p, "Font", &notAFont), EPropertyConvertError);
}

// ---------------------------------------------------------------------------------------------
// Class registry.

class TRegistered : public TComponent {
  RTL_CLASS_INFO(TRegistered, TComponent)
public:
  explicit TRegistered(TComponent* owner) : TComponent(owner) {}
  // Sets the flag after the constructor has finished, which lets the registry test see that a
  // created component went through this step too.
  void AfterConstruction() override { Constructed = true; }
  bool Constructed = false;
};

namespace other {
// Has the same class name as the one above but its own class info, as needed to provoke a name
// clash in the registry.
class TRegistered : public TComponent {
  RTL_CLASS_INFO(TRegistered, TComponent)
public:
  using TComponent::TComponent;
};
}  // namespace other

// The registry outlives the test. TRegistered is taken out again at the end, while TProbe stays
// registered.
TEST(ClassRegistry, FindsRegisteredClassesByName) {
  RegisterClasses<TRegistered, TProbe>();
  RegisterClass<TRegistered>();  // again: no error
  EXPECT_EQ(GetClass("tregistered"), TRegistered::StaticClassInfo());
  EXPECT_EQ(FindClass("TProbe"), TProbe::StaticClassInfo());
  // GetClass answers an unknown name with nullptr, FindClass with an exception.
  EXPECT_EQ(GetClass("TNothing"), nullptr);
  try {
    FindClass("TNothing");
    ADD_FAILURE();
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message(), "Class TNothing not found");
  }
  try {
    // The clash is judged by class and not by name alone: the same class may register twice,
    // another one of that name may not.
    RegisterClass<other::TRegistered>();
    ADD_FAILURE();
  } catch (const EFilerError& e) {
    EXPECT_EQ(e.Message(), "A class named TRegistered already exists");
  }
  TComponent owner(nullptr);
  TComponent* c = CreateRegisteredComponent(TRegistered::StaticClassInfo(), &owner);
  EXPECT_EQ(c->Owner(), &owner);
  // The cast is valid because the component was created from the class info of TRegistered.
  EXPECT_TRUE(static_cast<TRegistered*>(c)->Constructed);
  // Must follow the creation above: once removed, the class can be neither found nor created, even
  // when its class info is at hand.
  UnRegisterClass(TRegistered::StaticClassInfo());
  EXPECT_EQ(GetClass("TRegistered"), nullptr);
  EXPECT_THROW(CreateRegisteredComponent(TRegistered::StaticClassInfo(), &owner), EClassNotFound);
}

}  // namespace
