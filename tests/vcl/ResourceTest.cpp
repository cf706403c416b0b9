// Loading components from object text: property order, nested objects, owned objects, events,
// references, Loaded, and the errors of bad text.
#include "Classes.h"
#include "Graphics.h"
#include "Resources.h"
#include "TypInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shared by all controls and forms, so that one list shows the order of calls across objects.
std::vector<std::string> Log;

// The setters log before they store, which makes the loader's order of calls visible. Properties
// published as plain fields, such as Color and OnClick, leave no trace in the log.
class TTestControl : public TComponent {
  RTL_CLASS_INFO(TTestControl, TComponent)
public:
  explicit TTestControl(TComponent* owner) : TComponent(owner) {}

  AnsiString Caption() const { return FCaption; }
  void SetCaption(const AnsiString& c) {
    Note("Caption", c);
    FCaption = c;
  }
  int32_t Left() const { return FLeft; }
  void SetLeft(int32_t v) {
    Note("Left", std::to_string(v));
    FLeft = v;
  }
  // Returns the control's own font for changing in place. Text such as Font.Color = clRed goes
  // through this getter, so SetFont is not called while loading.
  TFont* Font() const { return const_cast<TFont*>(&FFont); }
  void SetFont(TFont* f) {
    Note("SetFont", "");
    FFont.Assign(f);
  }
  TBitmap* Glyph() const { return const_cast<TBitmap*>(&FGlyph); }
  void SetGlyph(TBitmap* b) {
    Note("SetGlyph", "");
    FGlyph.Assign(b);
  }
  TStringList* Items() const { return const_cast<TStringList*>(&FItems); }
  void SetItems(TStringList* s) {
    Note("SetItems", "");
    FItems.Assign(s);
  }
  TTestControl* Buddy() const { return FBuddy; }
  // The buddy is only pointed to, not owned, and may be null.
  void SetBuddy(TTestControl* b) {
    Note("Buddy", b ? std::string(b->Name()) : "nil");
    FBuddy = b;
  }
  int32_t Count() const { return 0; }
  Variant Value;
  TColor Color = clWindow;
  double Ratio = 0;
  TNotifyEvent OnClick;

  TComponent* ParentSeen = nullptr;
  // Records the parent and takes no ownership. The parent's name is logged, so the loader has to
  // name a component before it becomes a parent.
  void SetParentComponent(TComponent* parent) override {
    Note("Parent", parent ? std::string(parent->Name()) : "nil");
    ParentSeen = parent;
  }
  TComponent* GetParentComponent() const override { return ParentSeen; }
  bool HasParent() const override { return true; }
  void Loaded() override {
    TComponent::Loaded();
    Log.push_back("Loaded " + std::string(Name()));
  }

private:
  // Writes lines such as "btnOne.Left=-11"; with an empty value the "=" is left out too. A setter
  // called outside loading adds a suffix, so a call at the wrong time makes the comparison with
  // the expected log fail.
  void Note(const std::string& what, const std::string& value) {
    Log.push_back(std::string(Name()) + "." + what + (value.empty() ? "" : "=" + value) +
                  (Loading() ? "" : " (not loading)"));
  }
  AnsiString FCaption;
  int32_t FLeft = 0;
  TFont FFont;
  TBitmap FGlyph;
  TStringList FItems;
  TTestControl* FBuddy = nullptr;
};

VCL_PUBLISHED(TTestControl) {
  Property("Left", &TTestControl::Left, &TTestControl::SetLeft);
  // The extra argument states the published type outright instead of leaving it to the C++ type.
  Property("Caption", &TTestControl::Caption, &TTestControl::SetCaption, TypeInfo_TCaption());
  Property("Font", &TTestControl::Font, &TTestControl::SetFont);
  Property("Glyph", &TTestControl::Glyph, &TTestControl::SetGlyph);
  Property("Items", &TTestControl::Items, &TTestControl::SetItems);
  Property("Buddy", &TTestControl::Buddy, &TTestControl::SetBuddy);
  // Without a setter the property is read-only, which one of the bad texts relies on.
  Property("Count", &TTestControl::Count);
  Property("Value", &TTestControl::Value, &TTestControl::Value);
  Property("Color", &TTestControl::Color, &TTestControl::Color, TypeInfo_TColor());
  Property("Ratio", &TTestControl::Ratio, &TTestControl::Ratio);
  Property("OnClick", &TTestControl::OnClick, &TTestControl::OnClick);
}

// A class found only through the class registry.
class TTestHelper : public TComponent {
  RTL_CLASS_INFO(TTestHelper, TComponent)
public:
  using TComponent::TComponent;
};

class TTestForm : public TComponent {
  RTL_CLASS_INFO(TTestForm, TComponent)
public:
  using TComponent::TComponent;
  // Frees the owned components while the form's own members still exist; the base destructor runs
  // only after those are gone.
  ~TTestForm() override { DestroyComponents(); }

  AnsiString Caption;
  bool OldCreateOrder = true;
  void SetOldCreateOrder(bool v) {
    // Uses a fixed prefix, so the line is the same whatever name the form has at that moment.
    Log.push_back(std::string("TestForm.OldCreateOrder=") + (v ? "True" : "False") +
                  (Loading() ? "" : " (not loading)"));
    OldCreateOrder = v;
  }
  bool GetOldCreateOrder() const { return OldCreateOrder; }
  void btnOneClick(TObject* sender) { Clicks.push_back(sender); }
  // The extra parameter makes this differ from TNotifyEvent, so binding OnClick to it has to fail.
  void FormCount(TObject*, int&) {}
  void Loaded() override {
    TComponent::Loaded();
    Log.push_back("Loaded " + std::string(Name()));
  }

  // The loader sets these pointers by component name. They own nothing: the controls belong to the
  // form as its components.
  TTestControl* grpBox = nullptr;
  TTestControl* lblInner = nullptr;
  TTestControl* btnOne = nullptr;
  std::vector<TObject*> Clicks;
};

VCL_PUBLISHED(TTestForm) {
  Property("Caption", &TTestForm::Caption, &TTestForm::Caption, TypeInfo_TCaption());
  Property("OldCreateOrder", &TTestForm::GetOldCreateOrder, &TTestForm::SetOldCreateOrder);
  // Ties a component name in the text to the pointer of the same name.
  Field("grpBox", &TTestForm::grpBox);
  Field("lblInner", &TTestForm::lblInner);
  Field("btnOne", &TTestForm::btnOne);
  // Handlers named in the text are looked up among these entries; an unlisted method cannot be
  // bound.
  Method("btnOneClick", &TTestForm::btnOneClick);
  Method("FormCount", &TTestForm::FormCount);
}

// The size-prefixed BMP of a glyph, as hex digits of a resource's binary value.
std::string GlyphHex() {
  TResourceStream s("TTestGlyph", TResourceType::Bitmap);
  std::vector<uint8_t> bmp = ReadWholeStream(s);
  // Four bytes of size, lowest first, of which only two are filled, so the bitmap must stay below
  // 65536 bytes. A size of 300 gives 2C 01 00 00.
  std::vector<uint8_t> data{static_cast<uint8_t>(bmp.size()), static_cast<uint8_t>(bmp.size() >> 8), 0, 0};
  data.insert(data.end(), bmp.begin(), bmp.end());
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  for (uint8_t b : data) {
    // The high half comes first: 0x4D becomes "4D".
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

// lblInner names btnOne as its buddy before btnOne appears, so the reference cannot be resolved on
// the spot. The strings mix quotes, character codes and continuation with +, and use letters that
// must be turned into code page 1251.
const char* const FormText = R"(object TestForm: TTestForm
  Caption = 'Main'
  OldCreateOrder = False
  object grpBox: TTestControl
    Left = 5
    Caption = 'Group'
    object lblInner: TTestControl
      Caption = 'Inner'
      Buddy = btnOne
    end
  end
  object btnOne: TTestControl
    Left = -11
    Caption = 'It''s'#13#10'two' +
      ' lines'
    Font.Charset = RUSSIAN_CHARSET
    Font.Color = clWindowText
    Font.Height = -13
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsBold, fsItalic]
    Items.Strings = (
      'Да'
      'Не'
      #1041'!')
    Color = $00FF8000
    Ratio = 1.5E2
    Value = '127.0.0.1'
    OnClick = btnOneClick
  end
  object helper1: TTestHelper
  end
end
)";

class ResourceLoading : public ::testing::Test {
protected:
  void SetUp() override {
    // The log is global and would otherwise still hold the lines of the test before.
    Log.clear();
    // No field of the form has this class, so without registration helper1 could not be created.
    RegisterClass<TTestHelper>();
  }
};

TEST_F(ResourceLoading, AppliesPropertiesInStoredOrderAndCallsLoadedLast) {
  TTestForm form(nullptr);
  LoadComponentFromText(&form, FormText);
  const std::vector<std::string> expected = {
      "TestForm.OldCreateOrder=False",
      "grpBox.Parent=TestForm",
      "grpBox.Left=5",
      "grpBox.Caption=Group",
      "lblInner.Parent=grpBox",
      "lblInner.Caption=Inner",
      "btnOne.Parent=TestForm",
      "btnOne.Left=-11",
      "btnOne.Caption=It's\r\ntwo lines",
      "lblInner.Buddy=btnOne",  // references are resolved once everything is read
      "Loaded grpBox",
      "Loaded lblInner",
      "Loaded btnOne",
      "Loaded TestForm",
  };
  // Compares the whole log, so an extra, missing or misplaced call fails. Children get Loaded in
  // the order of their creation and the root last.
  EXPECT_EQ(Log, expected);
  EXPECT_EQ(form.Name(), "TestForm");
  EXPECT_EQ(form.Caption, "Main");
  EXPECT_FALSE(form.OldCreateOrder);
  EXPECT_FALSE(form.Loading());
  for (int i = 0; i < form.ComponentCount(); ++i) EXPECT_FALSE(form.Components(i)->Loading());
}

TEST_F(ResourceLoading, CreatesNestedComponentsOwnedByTheRootAndParentedAsWritten) {
  TTestForm form(nullptr);
  LoadComponentFromText(&form, FormText);
  // Four components in the order the text opens them: grpBox, lblInner inside it, btnOne and
  // helper1.
  ASSERT_EQ(form.ComponentCount(), 4);
  EXPECT_EQ(form.Components(0), form.grpBox);
  EXPECT_EQ(form.Components(1), form.lblInner);
  EXPECT_EQ(form.Components(2), form.btnOne);
  EXPECT_EQ(form.Components(3)->ClassName(), "TTestHelper");
  EXPECT_EQ(form.Components(3)->Name(), "helper1");
  EXPECT_EQ(form.grpBox->GetParentComponent(), &form);
  EXPECT_EQ(form.lblInner->GetParentComponent(), form.grpBox);
  // Parent and owner differ for a nested control: it sits in grpBox but belongs to the root, which
  // frees it.
  EXPECT_EQ(form.lblInner->Owner(), &form);
  EXPECT_EQ(form.lblInner->Buddy(), form.btnOne);
}

TEST_F(ResourceLoading, LoadsOwnedObjectsInPlaceWithoutTheirWriters) {
  TTestForm form(nullptr);
  LoadComponentFromText(&form, FormText);
  TTestControl* b = form.btnOne;
  // Only the setters of the owned objects log names containing "Set", so finding none shows that
  // font, glyph and items were filled in place.
  for (const std::string& line : Log) EXPECT_EQ(line.find("Set"), std::string::npos) << line;
  EXPECT_EQ(b->Font()->Charset(), RUSSIAN_CHARSET);
  EXPECT_EQ(b->Font()->Color(), clWindowText);
  EXPECT_EQ(b->Font()->Height(), -13);
  EXPECT_EQ(b->Font()->Name(), "MS Sans Serif");
  EXPECT_EQ(b->Font()->Style(), (TFontStyles{fsBold, fsItalic}));
  ASSERT_EQ(b->Items()->Count(), 3);
  // The literal is UTF-8 in the source; _cp turns it into code page 1251, the form in which loaded
  // strings are held.
  EXPECT_EQ(b->Items()->Get(0), "Да"_cp);
  // Code #1041 is the letter U+0411, joined with the quoted '!'.
  EXPECT_EQ(b->Items()->Get(2), "Б!"_cp);
  EXPECT_EQ(b->Color, 0x00FF8000);
  EXPECT_DOUBLE_EQ(b->Ratio, 150.0);
  // The property is a Variant, so the quoted text decides its type: it stays a string.
  EXPECT_EQ(b->Value.VarType(), varString);
  EXPECT_EQ(b->Value.AsString(), "127.0.0.1");
}

TEST_F(ResourceLoading, BindsEventsToTheRootsPublishedMethods) {
  TTestForm form(nullptr);
  LoadComponentFromText(&form, FormText);
  // Must hold before the call below, since there would be no handler to run.
  ASSERT_TRUE(static_cast<bool>(form.btnOne->OnClick));
  form.btnOne->OnClick(form.btnOne);
  ASSERT_EQ(form.Clicks.size(), 1u);
  EXPECT_EQ(form.Clicks[0], form.btnOne);
}

TEST_F(ResourceLoading, GivesTheRootANameUniqueInItsOwner) {
  TComponent owner(nullptr);
  (new TComponent(&owner))->SetName("TestForm");
  // The owner frees this form at the end of the test.
  auto* form = new TTestForm(&owner);
  LoadComponentFromText(form, "object TestForm: TTestForm\nend\n");
  // The name in the text is already taken by the other component, so a number is added instead of
  // failing.
  EXPECT_EQ(form->Name(), "TestForm_1");
}

TEST_F(ResourceLoading, LoadsTheResourceNamedAfterTheClass) {
  TTestForm form(nullptr);
  // Looks for resources of the classes from the form's own up to, but not including, the one
  // given. With TTestForm as the limit, further down, no class is left and the call returns false.
  ASSERT_TRUE(InitInheritedComponent(&form, TComponent::StaticClassInfo()));
  EXPECT_EQ(form.Caption, "Велмора 2 файл уплоудър"_cp);
  ASSERT_NE(form.btnOne, nullptr);
  EXPECT_EQ(form.btnOne->Caption(), "Свързване"_cp);
  EXPECT_EQ(form.lblInner->Caption(), "Име на компютър:"_cp);
  EXPECT_EQ(form.btnOne->Font()->Style(), TFontStyles{});
  const TBitmap* glyph = form.btnOne->Glyph();
  EXPECT_EQ(glyph->Width(), 3);
  EXPECT_EQ(glyph->Height(), 2);
  EXPECT_EQ(glyph->TransparentColor(), clFuchsia);
  // The handler stores whatever sender it gets, so null is counted as a click too.
  form.btnOne->OnClick(nullptr);
  EXPECT_EQ(form.Clicks.size(), 1u);

  TTestForm other(nullptr);
  EXPECT_FALSE(ReadComponentRes("TNOSUCHFORM", &other));
  EXPECT_FALSE(InitInheritedComponent(&other, TTestForm::StaticClassInfo()));
  EXPECT_EQ(other.ComponentCount(), 0);
  // Names are found regardless of case but only within their type: the same name is no bitmap.
  EXPECT_NE(FindResourceData("ttestform", TResourceType::RCData), nullptr);
  EXPECT_EQ(FindResourceData("TTESTFORM", TResourceType::Bitmap), nullptr);
  // A stream throws for a missing resource, while ReadComponentRes only returns false.
  EXPECT_THROW(TResourceStream("TNOSUCHFORM", TResourceType::RCData), EResNotFound);
}

TEST_F(ResourceLoading, GlyphDataIsASizeFollowedByBitmapData) {
  TTestForm form(nullptr);
  LoadComponentFromText(&form, "object F: TTestForm\n  object btnOne: TTestControl\n    Glyph.Data = {" +
                                   GlyphHex() + "}\n  end\nend\n");
  EXPECT_EQ(form.btnOne->Glyph()->Width(), 3);
  // Opaque fuchsia at the lower left, the same pixel that gives the glyph its transparent colour.
  EXPECT_EQ(form.btnOne->Glyph()->Pixel(0, 1), 0xFFFF00FFu);
}

struct BadText {
  const char* Text;
  const char* ExceptionClass;
  const char* Message;
};

// Errors of syntax carry the line where reading stopped, which may lie past the mistake: a missing
// end is reported on the line after the last one. Errors of a value carry the path of the
// property, such as btnOne.Font.Nope.
TEST_F(ResourceLoading, BadTextFailsWithAnErrorThatNamesIt) {
  // Some inputs differ by one detail. U+2605 is valid UTF-8 without a 1251 form, while the byte FF
  // cannot occur in UTF-8; 55296 is 0xD800, half of a surrogate pair. 99999999999 is a proper
  // number but beyond 32 bits. Of the two short glyphs, the first claims 4 bytes and has 2, the
  // second has the 2 it claims, too few for a bitmap header.
  const BadText cases[] = {
      {"object F: TTestForm\n  Caption = 'x\nend\n", "EReadError", "Line 2: unterminated string"},
      {"object F: TTestForm\n  Caption 'x'\nend\n", "EReadError", "Line 2: '=' expected"},
      {"object F: TTestForm\n  Caption = 'x'\n", "EReadError", "Line 3: end expected"},
      {"object F: TTestForm\nend\nend\n", "EReadError", "Line 3: text after the last end"},
      {"F: TTestForm\nend\n", "EReadError", "Line 1: object expected"},
      {"object F: TTestForm\n  Caption = 'a' +\n\nend\n", "EReadError", "Line 4: a string expected after +"},
      {"object F: TTestForm\n  Caption = #55296\nend\n", "EReadError",
       "Line 2: character U+D800 has no code page 1251 form"},
      {"object F: TTestForm\n  Caption = '\xE2\x98\x85'\nend\n", "EReadError",
       "Line 2: character U+2605 has no code page 1251 form"},
      {"object F: TTestForm\n  Caption = '\xFF'\nend\n", "EReadError", "Line 2: invalid UTF-8 in a string"},
      {"object F: TTestForm\n  object b: TTestControl\n    Glyph.Data = {\n  123}\n  end\nend\n", "EReadError",
       "Line 4: binary data with an odd number of digits"},
      {"object F: TTestForm\n  object b: TTestControl\n    Left = 12abc\n  end\nend\n", "EReadError",
       "Line 3: malformed number"},
      {"object F: TTestForm\n  object b: TNope\n  end\nend\n", "EClassNotFound", "Class TNope not found"},
      {"object F: TTestForm\n  object btnOne: TTestControl\n    Nope = 1\n  end\nend\n", "EReadError",
       "Error reading btnOne.Nope: Property Nope does not exist"},
      {"object F: TTestForm\n  object btnOne: TTestControl\n    Font.Nope = 1\n  end\nend\n", "EReadError",
       "Error reading btnOne.Font.Nope: Property Nope does not exist"},
      {"object F: TTestForm\n  object btnOne: TTestControl\n    Nope.Name = 1\n  end\nend\n", "EReadError",
       "Error reading btnOne.Nope.Name: Property Nope does not exist"},
      {"object F: TTestForm\n  Nope = 1\nend\n", "EReadError", "Error reading F.Nope: Property Nope does not exist"},
      {"object F: TTestForm\n  object btnOne: TTestControl\n    Left = 'abc'\n  end\nend\n", "EReadError",
       "Error reading btnOne.Left: Invalid property value"},
      {"object F: TTestForm\n  object btnOne: TTestControl\n    Left = 99999999999\n  end\nend\n", "EReadError",
       "Error reading btnOne.Left: Range check error"},
      {"object F: TTestForm\n  object btnOne: TTestControl\n    Color = clNoSuchColour\n  end\nend\n", "EReadError",
       "Error reading btnOne.Color: Invalid property value"},
      {"object F: TTestForm\n  OldCreateOrder = Maybe\nend\n", "EReadError",
       "Error reading F.OldCreateOrder: Invalid property value"},
      {"object F: TTestForm\n  object btnOne: TTestControl\n    Font.Style = [fsBold, fsHuge]\n  end\nend\n",
       "EReadError", "Error reading btnOne.Font.Style: Invalid property element: fsHuge"},
      {"object F: TTestForm\n  object btnOne: TTestControl\n    OnClick = Missing\n  end\nend\n", "EReadError",
       "Error reading btnOne.OnClick: Method Missing not found"},
      {"object F: TTestForm\n  object btnOne: TTestControl\n    OnClick = FormCount\n  end\nend\n", "EReadError",
       "Error reading btnOne.OnClick: Method FormCount does not match the type TNotifyEvent"},
      {"object F: TTestForm\n  object btnOne: TTestControl\n    Buddy = ghost\n  end\nend\n", "EReadError",
       "Error reading btnOne.Buddy: Component ghost not found"},
      {"object F: TTestForm\n  object btnOne: TTestControl\n    Count = 3\n  end\nend\n", "EReadError",
       "Error reading btnOne.Count: Property Count is read-only"},
      {"object F: TTestForm\n  object btnOne: TTestControl\n    Glyph.Data = {04000000424D}\n  end\nend\n",
       "EReadError", "Error reading btnOne.Glyph.Data: Bitmap image is not valid: data shorter than its size"},
      {"object F: TTestForm\n  object btnOne: TTestControl\n    Glyph.Data = {02000000424D}\n  end\nend\n",
       "EReadError", "Error reading btnOne.Glyph.Data: Bitmap image is not valid: too short"},
      {"object F: TTestForm\n  object btnOne: TTestControl\n    Glyph.Data = 'x'\n  end\nend\n", "EReadError",
       "Error reading btnOne.Glyph.Data: Invalid property value"},
      {"object F: TTestForm\n  object btnOne: TTestControl\n    Items.Strings = ( 1 )\n  end\nend\n", "EReadError",
       "Error reading btnOne.Items.Strings: Line 3: a string expected"},
      {"object F: TTestForm\n  object b1: TTestControl\n  end\n  object b1: TTestControl\n  end\nend\n", "EReadError",
       "Line 4: A component named b1 already exists"},
      {"object F: TTestForm\n  inherited b1: TTestControl\n  end\nend\n", "EReadError",
       "Line 2: a component named b1 is not inherited"},
  };
  for (const BadText& c : cases) {
    SCOPED_TRACE(c.Text);
    // A new form for each text, since a failed load may leave components behind.
    TTestForm form(nullptr);
    try {
      LoadComponentFromText(&form, c.Text);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.ClassName(), c.ExceptionClass);
      EXPECT_EQ(e.Message(), c.Message);
    }
    // A failure must end the loading state too, for the form and for the components created before
    // the error.
    EXPECT_FALSE(form.Loading());
    for (int i = 0; i < form.ComponentCount(); ++i) EXPECT_FALSE(form.Components(i)->Loading());
  }
}

TEST_F(ResourceLoading, DeepNestingIsRefusedBeforeTheStackRunsOut) {
  // A parser that calls itself for each level would overflow the stack here, which no test can
  // catch, so it has to limit the depth and throw.
  std::string lists = "object F: TTestForm\n  Caption = " + std::string(100000, '(') + "\nend\n";
  EXPECT_THROW(ParseObjectText(lists), EReadError);
  std::string objects = "object F: TTestForm\n";
  // The same for objects, whose nesting is a separate path through the parser.
  for (int i = 0; i < 100000; ++i) objects += "object a: TX\n";
  EXPECT_THROW(ParseObjectText(objects), EReadError);
}

TEST_F(ResourceLoading, ParsesEveryKindOfValue) {
  // The text starts with a UTF-8 byte order mark, which must be skipped before the first word is
  // read.
  TObjectText t = ParseObjectText(
      "\xEF\xBB\xBFobject A: TX\n"
      "  I = -42\n  H = $1F\n  F = 1.25\n  E = 2.5E-3\n  S = 'a''b'#65#1046 + 'c'\n"
      "  Id = Some.Dotted\n  Set = [ x , y ]\n  Empty = []\n  L = ( 1 'two' three )\n"
      "  B = { 0a FF\n 10 }\n  N = nil\n"
      "  object TY\n  end\n"
      "end\n");
  EXPECT_EQ(t.Name, "A");
  EXPECT_EQ(t.ClassName, "TX");
  ASSERT_EQ(t.Properties.size(), 11u);
  EXPECT_EQ(t.Properties[0].Value.Integer, -42);
  EXPECT_EQ(t.Properties[1].Value.Integer, 31);
  // 1.25 is exact in binary and can be compared directly; 2.5E-3 is not, so only its kind is
  // checked.
  EXPECT_EQ(t.Properties[2].Value.Float, 1.25L);
  EXPECT_EQ(t.Properties[3].Value.Kind, TObjectTextValue::vaFloat);
  // Four pieces make one string: a'b from the doubled quote, A from #65, 0xC6 from #1046 in code
  // page 1251, and c. The literal is split because the c would otherwise be read as a further hex
  // digit.
  EXPECT_EQ(t.Properties[4].Value.Text, "a'bA\xC6" "c");
  EXPECT_EQ(t.Properties[5].Value.Text, "Some.Dotted");
  EXPECT_EQ(t.Properties[6].Value.Members, (std::vector<AnsiString>{"x", "y"}));
  // Empty brackets are still a set, told from a missing value by the kind.
  EXPECT_EQ(t.Properties[7].Value.Kind, TObjectTextValue::vaSet);
  EXPECT_TRUE(t.Properties[7].Value.Members.empty());
  ASSERT_EQ(t.Properties[8].Value.Items.size(), 3u);
  EXPECT_EQ(t.Properties[8].Value.Items[1].Text, "two");
  EXPECT_EQ(t.Properties[8].Value.Items[2].Kind, TObjectTextValue::vaIdent);
  // Spaces and line breaks between the digits are ignored, and so is their case.
  EXPECT_EQ(t.Properties[9].Value.Binary, (std::vector<uint8_t>{0x0A, 0xFF, 0x10}));
  EXPECT_EQ(t.Properties[10].Value.Kind, TObjectTextValue::vaNil);
  EXPECT_EQ(t.Properties[10].Line, 13);
  ASSERT_EQ(t.Children.size(), 1u);
  // A single word after object is the class, and the name stays empty.
  EXPECT_EQ(t.Children[0].Name, "");
  EXPECT_EQ(t.Children[0].ClassName, "TY");
}

}  // namespace
