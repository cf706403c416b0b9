// The message settings component: defaults, the two caption sets, clamping, the copying writers,
// its published properties and loading from the data module's resource.
#include "MessageController.h"

#include "Forms.h"
#include "Resources.h"
#include "TypInfo.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using C = TMessageController;

// The seventeen captions in the order the caption sets are applied.
struct TCaptionRow {
  // Serves both as the label in failure messages and as the published name of the property.
  const char* Property;
  // Pointers to members let one loop drive every caption; a call needs the parentheses, as in
  // (mc.*row.Get)(), because the call operator binds tighter than .* does.
  const AnsiString& (C::*Get)() const;
  void (C::*Set)(const AnsiString&);
  // UTF-8 text, which has to pass through Utf8ToAnsi before it is compared with a caption. The
  // English column is plain ASCII and is compared as it stands.
  const char* Bulgarian;
  const char* English;
};

// In the first row the literal is split before the a because a hex escape takes every hex digit
// that follows, so \x94a would be read as one escape. The order here differs from the published
// order, where the help caption follows the two to-all captions.
const TCaptionRow CaptionRows[] = {
    {"BtnYesCaption", &C::BtnYesCaption, &C::SetBtnYesCaption, "&\xD0\x94" "a", "&Yes"},
    {"BtnNoCaption", &C::BtnNoCaption, &C::SetBtnNoCaption, "&Не", "&No"},
    {"BtnOKCaption", &C::BtnOKCaption, &C::SetBtnOKCaption, "OK", "OK"},
    {"BtnCancelCaption", &C::BtnCancelCaption, &C::SetBtnCancelCaption, "&Отказ", "Cancel"},
    {"BtnHelpCaption", &C::BtnHelpCaption, &C::SetBtnHelpCaption, "&Помощ", "&Help"},
    {"BtnAbortCaption", &C::BtnAbortCaption, &C::SetBtnAbortCaption, "От&каз", "&Abort"},
    {"BtnRetryCaption", &C::BtnRetryCaption, &C::SetBtnRetryCaption, "О&тново", "&Retry"},
    {"BtnIgnoreCaption", &C::BtnIgnoreCaption, &C::SetBtnIgnoreCaption, "&Игнорирай", "&Ignore"},
    {"BtnAllCaption", &C::BtnAllCaption, &C::SetBtnAllCaption, "&Всички", "&All"},
    {"BtnNoToAllCaption", &C::BtnNoToAllCaption, &C::SetBtnNoToAllCaption, "Н&е за всички", "N&o to All"},
    {"BtnYesToAllCaption", &C::BtnYesToAllCaption, &C::SetBtnYesToAllCaption, "Д&а за всички", "Yes to &All"},
    {"InputQueryConfirmBtnCaption", &C::InputQueryConfirmBtnCaption, &C::SetInputQueryConfirmBtnCaption,
     "&Потвърди", "&OK"},
    {"InputQueryCancelBtnCaption", &C::InputQueryCancelBtnCaption, &C::SetInputQueryCancelBtnCaption, "&Откажи",
     "&Cancel"},
    {"WarningMsgCaption", &C::WarningMsgCaption, &C::SetWarningMsgCaption, "Предупреждение", "Warning"},
    {"ErrorMsgCaption", &C::ErrorMsgCaption, &C::SetErrorMsgCaption, "Грешка", "Error"},
    {"InformationMsgCaption", &C::InformationMsgCaption, &C::SetInformationMsgCaption, "Информация", "Information"},
    {"ConfirmationMSgCaption", &C::ConfirmationMSgCaption, &C::SetConfirmationMSgCaption, "Потвърждение",
     "Confirm"},
};

struct TGlyphRow {
  // Takes its place in the published property list through the row order, so the name must match
  // the component's exactly.
  const char* Property;
  TBitmap* (C::*Get)() const;
  // The writer accepts any TPersistent, or null, which is why a wrong class is refused at run time
  // and not by the compiler.
  void (C::*Set)(const TPersistent*);
};

// The rows stand in published order: PublishesItsPropertiesInOrder appends them straight after
// Name and Tag, so moving a row breaks that test.
const TGlyphRow GlyphRows[] = {
    {"BtnYesGlyph", &C::BtnYesGlyph, &C::SetBtnYesGlyph},
    {"BtnNoGlyph", &C::BtnNoGlyph, &C::SetBtnNoGlyph},
    {"BtnOKGlyph", &C::BtnOKGlyph, &C::SetBtnOKGlyph},
    {"BtnCancelGlyph", &C::BtnCancelGlyph, &C::SetBtnCancelGlyph},
    {"BtnAbortGlyph", &C::BtnAbortGlyph, &C::SetBtnAbortGlyph},
    {"BtnRetryGlyph", &C::BtnRetryGlyph, &C::SetBtnRetryGlyph},
    {"BtnIgnoreGlyph", &C::BtnIgnoreGlyph, &C::SetBtnIgnoreGlyph},
    {"BtnAllGlyph", &C::BtnAllGlyph, &C::SetBtnAllGlyph},
    {"BtnNoToAllGlyph", &C::BtnNoToAllGlyph, &C::SetBtnNoToAllGlyph},
    {"BtnYesToAllGlyph", &C::BtnYesToAllGlyph, &C::SetBtnYesToAllGlyph},
    {"BtnHelpGlyph", &C::BtnHelpGlyph, &C::SetBtnHelpGlyph},
};

// Checks with EXPECT and not ASSERT, so one run reports every caption that differs from the chosen
// set.
void ExpectCaptionSet(const C& mc, bool bulgarian) {
  for (const TCaptionRow& row : CaptionRows) {
    AnsiString expected = bulgarian ? Utf8ToAnsi(row.Bulgarian) : AnsiString(row.English);
    EXPECT_EQ((mc.*row.Get)(), expected) << row.Property << (bulgarian ? " (Bulgarian)" : " (English)");
  }
}

// Finds the fixture beside this source file through __FILE__, so the working directory does not
// matter when __FILE__ is an absolute path, but the source tree must be present at run time. A
// missing file records a failure and returns an empty string; the caller still goes on.
std::string ReadFixture(const char* name) {
  std::filesystem::path path = std::filesystem::path(__FILE__).parent_path() / "fixtures" / name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "missing fixture " << name;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Fills a size by size bitmap with one colour, alpha in the top byte, so any single pixel
// identifies the source in later checks.
std::unique_ptr<TBitmap> Square(int size, uint32_t argb) {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) b->SetPixel(x, y, argb);
  return b;
}

TEST(MessageController, NewComponentHoldsItsDefaults) {
  C mc(nullptr);
  EXPECT_EQ(mc.NumGlyphs(), 1);
  EXPECT_TRUE(mc.BGCaptions());
  ExpectCaptionSet(mc, true);
  std::vector<TBitmap*> seen;
  for (const TGlyphRow& row : GlyphRows) {
    TBitmap* glyph = (mc.*row.Get)();
    ASSERT_NE(glyph, nullptr) << row.Property;
    EXPECT_TRUE(glyph->Empty()) << row.Property;
    // Compares each bitmap with all earlier ones, so two properties handing out the same object
    // are caught.
    for (TBitmap* other : seen) EXPECT_NE(glyph, other) << row.Property << " shares its bitmap";
    seen.push_back(glyph);
  }
  ASSERT_NE(mc.ComponentsFont(), nullptr);
  EXPECT_TRUE(*mc.ComponentsFont() == TFont());
}

TEST(MessageController, TheYesCaptionMixesCyrillicDeAndLatinA) {
  C mc(nullptr);
  // In code page 1251 the bytes are 26 for the ampersand, C4 for the Cyrillic De and 61 for the
  // Latin a. The Cyrillic letter that looks the same would be E0, so retyping the caption on a
  // Cyrillic keyboard changes it.
  EXPECT_EQ(mc.BtnYesCaption(), AnsiString("\x26\xC4\x61"));
}

TEST(MessageController, NumGlyphsIsClampedToOneToFour) {
  const struct {
    int32_t Written;
    int32_t Read;
  } cases[] = {{0, 1}, {-7, 1}, {INT32_MIN, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {INT32_MAX, 4}};
  for (const auto& c : cases) {
    C mc(nullptr);
    // For example, 0 and -7 are both stored as 1, and 5 is stored as 4; values from 1 to 4 pass
    // unchanged.
    mc.SetNumGlyphs(c.Written);
    EXPECT_EQ(mc.NumGlyphs(), c.Read) << "written " << c.Written;
    // Through type info the writer clamps as well.
    SetOrdProp(&mc, GetPropInfo(&mc, "NumGlyphs"), c.Written);
    EXPECT_EQ(GetOrdProp(&mc, GetPropInfo(&mc, "NumGlyphs")), c.Read) << "written by name " << c.Written;
  }
}

TEST(MessageController, WritingTheHeldCaptionSetChangesNothing) {
  C mc(nullptr);
  for (const TCaptionRow& row : CaptionRows) (mc.*row.Set)("hand-written");
  // A new component already holds the Bulgarian set, so this write is no change and must leave the
  // hand-written captions alone. The write of false below is a real switch, and the second false
  // is again none, which is why x survives.
  mc.SetBGCaptions(true);
  for (const TCaptionRow& row : CaptionRows) EXPECT_EQ((mc.*row.Get)(), "hand-written") << row.Property;
  mc.SetBGCaptions(false);
  mc.SetBtnAbortCaption("x");
  mc.SetBGCaptions(false);
  EXPECT_EQ(mc.BtnAbortCaption(), "x");
}

TEST(MessageController, SwitchingReplacesEveryCaption) {
  C mc(nullptr);
  // A caption set by hand is lost at the first switch and is not remembered: switching back gives
  // the set's own abort caption.
  mc.SetBtnAbortCaption("&Затвори"_cp);
  mc.SetBGCaptions(false);
  EXPECT_FALSE(mc.BGCaptions());
  ExpectCaptionSet(mc, false);
  EXPECT_EQ(mc.BtnAbortCaption(), "&Abort");
  mc.SetBGCaptions(true);
  EXPECT_TRUE(mc.BGCaptions());
  ExpectCaptionSet(mc, true);
  EXPECT_EQ(mc.BtnAbortCaption(), "От&каз"_cp);
}

TEST(MessageController, EverySwitchLeavesTheOKCaptionOK) {
  for (bool first : {false, true}) {
    C mc(nullptr);
    // With first true the component is moved to English beforehand, so the switch under test goes
    // to Bulgarian; with first false it goes from the default Bulgarian to English.
    if (first) mc.SetBGCaptions(false);
    mc.SetBtnOKCaption("&Добре"_cp);
    mc.SetBGCaptions(!mc.BGCaptions());
    EXPECT_EQ(mc.BtnOKCaption(), "OK") << "switched to " << (first ? "Bulgarian" : "English");
  }
}

TEST(MessageController, EachCaptionWriterWritesItsOwnCaptionAlone) {
  for (const TCaptionRow& written : CaptionRows) {
    C mc(nullptr);
    (mc.*written.Set)("");
    for (const TCaptionRow& row : CaptionRows) {
      // Rows are told apart by address, so both loops must run over the same array by reference.
      // The written caption is expected to stay empty, not to fall back to its default.
      AnsiString expected = &row == &written ? AnsiString() : Utf8ToAnsi(row.Bulgarian);
      EXPECT_EQ((mc.*row.Get)(), expected) << row.Property << " after writing " << written.Property;
    }
    // The flag records the set last chosen and does not follow single captions, so it stays true
    // although one caption no longer matches.
    EXPECT_TRUE(mc.BGCaptions());
  }
}

TEST(MessageController, GlyphWritersCopyIntoTheOwnedBitmap) {
  for (const TGlyphRow& row : GlyphRows) {
    C mc(nullptr);
    TBitmap* owned = (mc.*row.Get)();
    auto source = Square(4, 0xFF112233);
    (mc.*row.Set)(source.get());
    // The writer must fill the existing bitmap and not swap it, since callers may hold the pointer
    // from the getter.
    EXPECT_EQ((mc.*row.Get)(), owned) << row.Property << " replaced its bitmap";
    EXPECT_EQ(owned->Width(), 4) << row.Property;
    EXPECT_EQ(owned->Pixels(), source->Pixels()) << row.Property;
    // Changing the source and then destroying it shows that the pixels were copied: the owned
    // bitmap still reads the old colour both times.
    source->SetPixel(0, 0, 0xFF000000);
    EXPECT_EQ(owned->Pixel(0, 0), 0xFF112233u) << row.Property << " follows its source";
    source.reset();
    EXPECT_EQ(owned->Pixel(3, 3), 0xFF112233u) << row.Property;
    for (const TGlyphRow& other : GlyphRows) {
      if (&other == &row) continue;
      EXPECT_TRUE((mc.*other.Get)()->Empty()) << other.Property << " after " << row.Property;
    }
    (mc.*row.Set)(nullptr);
    // Null empties a glyph without an exception, whereas the font writer refuses null.
    EXPECT_TRUE(owned->Empty()) << row.Property << " from no bitmap";
  }
}

TEST(MessageController, WritersRefuseWhatTheyCannotCopy) {
  C mc(nullptr);
  auto glyph = Square(2, 0xFF00FF00);
  mc.SetBtnNoGlyph(glyph.get());
  TIcon icon;
  try {
    mc.SetBtnNoGlyph(&icon);
    FAIL() << "a bitmap took an icon";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TIcon to a TBitmap");
  }
  // A refused write leaves the earlier pixels in place.
  EXPECT_EQ(mc.BtnNoGlyph()->Pixels(), glyph->Pixels());

  TFont font;
  font.SetName("Arial");
  mc.SetComponentsFont(&font);
  // The message names the source's class, or nil when there is no source. After each refusal the
  // font must still be Arial, the name written before the loop.
  const struct {
    const TPersistent* Source;
    const char* Message;
  } refused[] = {{nullptr, "Cannot assign a nil to a TFont"}, {glyph.get(), "Cannot assign a TBitmap to a TFont"}};
  for (const auto& r : refused) {
    try {
      mc.SetComponentsFont(r.Source);
      // ADD_FAILURE lets the loop go on to the next source, where FAIL would leave the test.
      ADD_FAILURE() << "the font took " << r.Message;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), r.Message);
    }
    EXPECT_EQ(mc.ComponentsFont()->Name(), "Arial");
  }
}

TEST(MessageController, FontWriterCopiesAttributes) {
  C mc(nullptr);
  TFont* owned = mc.ComponentsFont();
  {
    // The inner scope destroys the source font before the last checks, so they can only read what
    // the component copied.
    TFont font;
    font.SetName("Tahoma");
    font.SetHeight(-13);
    font.SetCharset(RUSSIAN_CHARSET);
    font.SetStyle({fsBold});
    mc.SetComponentsFont(&font);
    EXPECT_EQ(mc.ComponentsFont(), owned);
    EXPECT_TRUE(*owned == font);
    font.SetName("Courier New");
  }
  EXPECT_EQ(owned->Name(), "Tahoma");
  EXPECT_EQ(owned->Height(), -13);
}

TEST(MessageController, PublishesItsPropertiesInOrder) {
  std::vector<std::string> expected = {"Name", "Tag"};
  for (const TGlyphRow& row : GlyphRows) expected.push_back(row.Property);
  // Written out because the published caption order differs from CaptionRows; a property added,
  // dropped or moved in the class makes the list comparison fail.
  for (const char* name : {"BtnYesCaption", "BtnNoCaption", "BtnOKCaption", "BtnCancelCaption", "BtnAbortCaption",
                           "BtnRetryCaption", "BtnIgnoreCaption", "BtnAllCaption", "BtnNoToAllCaption",
                           "BtnYesToAllCaption", "BtnHelpCaption", "InputQueryConfirmBtnCaption",
                           "InputQueryCancelBtnCaption", "WarningMsgCaption", "ErrorMsgCaption",
                           "InformationMsgCaption", "ConfirmationMSgCaption", "NumGlyphs", "BGCaptions",
                           "ComponentsFont"})
    expected.push_back(name);
  std::vector<std::string> names;
  for (const TPropInfo* p : GetPropList(C::StaticClassInfo())) names.push_back(p->Name);
  EXPECT_EQ(names, expected);

  C mc(nullptr);
  for (const TGlyphRow& row : GlyphRows) {
    const TPropInfo* p = GetPropInfo(&mc, row.Property);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Kind(), tkClass);
    EXPECT_EQ(p->PropType->ClassType, TBitmap::StaticClassInfo()) << row.Property;
    EXPECT_EQ(GetObjectProp(&mc, row.Property), (mc.*row.Get)());
  }
  EXPECT_EQ(GetPropInfo(&mc, "ComponentsFont")->PropType->ClassType, TFont::StaticClassInfo());
  EXPECT_EQ(GetObjectProp(&mc, "ComponentsFont"), mc.ComponentsFont());
  EXPECT_EQ(PropType(&mc, "BGCaptions"), tkEnumeration);
  // Writing 0 by name has to run the real writer: the yes caption turns English only if the switch
  // took place, not if the flag alone was stored.
  SetOrdProp(&mc, GetPropInfo(&mc, "BGCaptions"), 0);
  EXPECT_EQ(GetStrProp(&mc, "BtnYesCaption"), "&Yes");
}

TEST(MessageController, TheClassRegistryCreatesIt) {
  const TClassInfo* cls = GetClass("TMessageController");
  ASSERT_EQ(cls, C::StaticClassInfo());
  TComponent owner(nullptr);
  TComponent* c = CreateRegisteredComponent(cls, &owner);
  ASSERT_TRUE(c->Is<C>());
  EXPECT_EQ(c->Owner(), &owner);
  EXPECT_EQ(owner.ComponentCount(), 1);
}

// Told when the component it watches goes.
class TWatcher : public TComponent {
public:
  explicit TWatcher(TComponent* owner) : TComponent(owner) {}
  // Holds addresses for comparison only; the components are being destroyed when they are recorded
  // and must not be used through these pointers.
  std::vector<TComponent*> Removed;

protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation == opRemove) Removed.push_back(component);
  }
};

TEST(MessageController, TheOwnerFreesIt) {
  // The watcher has no owner and lives on the stack, so it outlasts the owner deleted below and
  // can still receive the notification. FreeNotification is what links it to a component outside
  // its own tree.
  TWatcher watcher(nullptr);
  auto* owner = new TComponent(nullptr);
  auto* mc = new C(owner);
  mc->FreeNotification(&watcher);
  auto glyph = Square(3, 0xFF123456);
  mc->SetBtnHelpGlyph(glyph.get());
  mc->BtnHelpGlyph()->Dormant();
  EXPECT_EQ(owner->ComponentCount(), 1);
  delete owner;  // the glyphs and the font go with it (the leak checker watches)
  // Exactly one removal is expected; a second entry would mean that the watcher was told twice.
  ASSERT_EQ(watcher.Removed.size(), 1u);
  EXPECT_EQ(watcher.Removed[0], mc);
}

// The data module's own settings, as its resource stores them.
TEST(MessageController, TheDataModulesResourceYieldsItsSettings) {
  TDataModule dm(nullptr);
  LoadComponentFromText(&dm, ReadFixture("MessageControllerDM.dfm"));
  auto* mc = dynamic_cast<C*>(dm.FindComponent("MessageController"));
  ASSERT_NE(mc, nullptr);
  EXPECT_FALSE(mc->Loading());

  for (const TCaptionRow& row : CaptionRows) {
    AnsiString expected = Utf8ToAnsi(row.Bulgarian);
    // The stored abort caption differs from the Bulgarian set while BGCaptions reads true, so
    // loading must not lay the set over the captions from the resource.
    if (std::string(row.Property) == "BtnAbortCaption") expected = "&Затвори"_cp;
    EXPECT_EQ((mc->*row.Get)(), expected) << row.Property;
  }
  EXPECT_TRUE(mc->BGCaptions());
  EXPECT_EQ(mc->NumGlyphs(), 2);

  TBitmap* yes = mc->BtnYesGlyph();
  TBitmap* no = mc->BtnNoGlyph();
  // With NumGlyphs at 2, a width of 36 and a height of 18 make two square images of 18 by 18.
  for (TBitmap* g : {mc->BtnYesGlyph(), mc->BtnNoGlyph(), mc->BtnOKGlyph(), mc->BtnCancelGlyph(), mc->BtnAbortGlyph()}) {
    EXPECT_EQ(g->Width(), 36);
    EXPECT_EQ(g->Height(), 18);
  }
  EXPECT_NE(yes->Pixels(), no->Pixels());
  // Pixels are compared by content: the OK glyph looks like the yes glyph, and cancel and abort
  // look like no, though each property has its own bitmap.
  EXPECT_EQ(mc->BtnOKGlyph()->Pixels(), yes->Pixels());
  EXPECT_EQ(mc->BtnCancelGlyph()->Pixels(), no->Pixels());
  EXPECT_EQ(mc->BtnAbortGlyph()->Pixels(), no->Pixels());
  // Two images side by side: the enabled one, then the disabled one in grey.
  int marked = 0;
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 18; ++x) {
      // Pairs each pixel with the one at the same place in the second image, so (5, 3) goes with
      // (23, 3). Both must be zero, or both set with the right one grey.
      uint32_t left = yes->Pixel(x, y), right = yes->Pixel(x + 18, y);
      EXPECT_EQ(left == 0, right == 0) << x << "," << y;
      if (left != 0) {
        ++marked;
        EXPECT_EQ(right, 0xFF808080u);
      }
    }
  // Guards against a blank bitmap, which would pass the pairwise checks without a single marked
  // pixel.
  EXPECT_GT(marked, 20);
  for (TBitmap* g : {mc->BtnRetryGlyph(), mc->BtnIgnoreGlyph(), mc->BtnAllGlyph(), mc->BtnNoToAllGlyph(),
                     mc->BtnYesToAllGlyph(), mc->BtnHelpGlyph()})
    EXPECT_TRUE(g->Empty());

  TFont* font = mc->ComponentsFont();
  EXPECT_EQ(font->Charset(), RUSSIAN_CHARSET);
  EXPECT_EQ(font->Color(), clWindowText);
  EXPECT_EQ(font->Height(), -11);
  EXPECT_EQ(font->Name(), "MS Sans Serif");
  EXPECT_TRUE(font->Style().Empty());
}

TEST(MessageController, ResourceWritesGoThroughTheWriters) {
  const struct {
    const char* Text;
    bool Bulgarian;
    int32_t NumGlyphs;
  } cases[] = {
      // A stored False replaces whatever captions were stored with the English set.
      {"object MessageController: TMessageController\n"
       "  BtnYesCaption = 'Ja'\n  BtnOKCaption = 'Gut'\n  ConfirmationMSgCaption = 'Frage'\n"
       "  NumGlyphs = 9\n  BGCaptions = False\nend\n",
       false, 4},
      {"object MessageController: TMessageController\n  NumGlyphs = -3\n  BGCaptions = True\nend\n", true, 1},
  };
  // In the first case 9 is clamped to 4, and False switches away from the default set, replacing
  // 'Ja', 'Gut' and 'Frage'. In the second, -3 becomes 1 and True equals the held value, so the
  // default captions remain.
  for (const auto& c : cases) {
    TComponent owner(nullptr);
    // Declared after its owner so that it is destroyed first and leaves the owner's list; in the
    // reverse order the owner would try to delete an object on the stack.
    C mc(&owner);
    LoadComponentFromText(&mc, c.Text);
    ExpectCaptionSet(mc, c.Bulgarian);
    EXPECT_EQ(mc.BGCaptions(), c.Bulgarian);
    EXPECT_EQ(mc.NumGlyphs(), c.NumGlyphs);
  }
}

}  // namespace
