// The value edit's conversions: text to value on leaving the edit, value to text on assignment.
#include "CalcLibraryFiles.h"
#include "Conversions.h"
#include "EditForm.h"
#include "NVCalc.h"
#include "NVEdit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Counts the writes that end every assignment of Value, and what the text was by then.
class TCountingEdit : public TNVCustomEdit {
public:
  using TNVCustomEdit::TNVCustomEdit;
  void WriteValue() override {
    TNVCustomEdit::WriteValue();
    // Taken after the base class has done its work. An empty list after SetValue means that the
    // assignment stopped before its last step.
    Writes.push_back(Text());
  }
  std::vector<AnsiString> Writes;
};

const char* KindName(TEditDataType k) {
  // The enum value is the index, so the names must stand in the order of TEditDataType.
  static const char* names[] = {"etUnknown", "etString", "etInteger", "etInt64",    "etFloat",
                                "etBoolean", "etDate",   "etTime",    "etDateTime", "etVariant"};
  return names[k];
}

class EditConversions : public EditFormTest {
protected:
  void SetUp() override {
    // FormatSettings is global, so it is saved here and put back in TearDown. The defaults make
    // the expected texts hold on any machine, such as "3/15/2024" and "1:45:00 PM".
    SavedSettings = FormatSettings;
    FormatSettings = DefaultFormatSettings();
    EditFormTest::SetUp();
    // The place the focus goes when an edit is left. Its kind is etString, which takes whatever
    // text it holds, so leaving it again raises nothing.
    Other = Add<TNVCustomEdit>("edOther");
    Other->SetEditDataType(etString);
    Show();
  }
  void TearDown() override {
    EditFormTest::TearDown();
    FormatSettings = SavedSettings;
  }

  // What one exit from an edit produced. After a refusal, Value is still the value from before the
  // input.
  struct TOutcome {
    Variant Value;
    std::vector<TRaised> Raised;
  };

  // A fresh edit of the kind holding `start`: the user enters it, types `text` and leaves it.
  TOutcome Leave(TEditDataType kind, const AnsiString& text, const Variant& start = Variant::Null(),
                 bool required = false) {
    // The counter gives each edit its own component name, as a test may call Leave many times on
    // the same form.
    auto* e = Add<TNVCustomEdit>(("ed" + std::to_string(++Count)).c_str());
    // The start value goes in while the kind is etVariant, which can show a value of any simple
    // type. Under the final kind the assignment itself could raise, for example the text "was" in
    // an integer edit.
    e->SetEditDataType(etVariant);
    if (!start.IsNull()) e->SetValue(start);
    e->SetEditDataType(kind);
    e->SetRequired(required);
    FocusTo(e);
    Edit(e, text);
    // Moving the focus away triggers the conversion. Nothing is converted while the user is still
    // typing.
    FocusTo(Other);
    // Value and exceptions are collected before the steps below, because those leave the edit once
    // more and may change its value.
    TOutcome r{e->Value(), TakeRaised()};
    // A refused exit keeps the focus in the edit. Turning it into a text edit that is not required
    // lets the second exit succeed, so that the next call starts again from Other.
    if (!r.Raised.empty()) {
      EXPECT_TRUE(e->Focused());
      e->SetEditDataType(etString);
      e->SetRequired(false);
      FocusTo(Other);
    }
    EXPECT_TRUE(Other->Focused());
    return r;
  }

  TFormatSettings SavedSettings;
  TNVCustomEdit* Other = nullptr;
  int Count = 0;
};

// Follows the same order as the table in KindName. A new kind has to be added to both.
const TEditDataType AllKinds[] = {etUnknown, etString, etInteger, etInt64,    etFloat,
                                  etBoolean, etDate,   etTime,    etDateTime, etVariant};

TEST_F(EditConversions, BlankTextGivesNullForEveryKindAndIsRefusedWhenRequired) {
  const AnsiString required = "Въведете стойност за полето!"_cp;
  for (TEditDataType kind : AllKinds) {
    for (const char* blank : {"", "   ", "\t \r\n"}) {
      // The start value "was" makes the Null visible as a result of the exit. Even etUnknown
      // raises nothing here, so the test for blank text comes before the conversion by kind.
      TOutcome free = Leave(kind, blank, Variant("was"));
      EXPECT_TRUE(free.Value.IsNull()) << KindName(kind) << " [" << blank << "]";
      EXPECT_TRUE(free.Raised.empty()) << KindName(kind);
      TOutcome refused = Leave(kind, blank, Variant("was"), true);
      // When a value is required, the blank text is refused for each kind alike and the old value
      // stays.
      EXPECT_EQ(Describe(refused.Value), "String:was") << KindName(kind);
      EXPECT_EQ(refused.Raised, (std::vector<TRaised>{{"Exception", required}})) << KindName(kind);
    }
  }
}

TEST_F(EditConversions, EachKindConvertsTheTextAsTypedOrRefusesIt) {
  auto date = [](int y, int m, int d) { return Variant::FromDate(EncodeDate(y, m, d)); };
  auto time = [](int h, int n) { return Variant::FromDate(EncodeTime(h, n, 0, 0)); };
  // An integer edit accepts leading blanks but no trailing ones, and reads $ as hexadecimal, so
  // "-$FF" is -255. The etInt64 kind goes through Currency, as its messages show. Halves are
  // rounded away from zero: 12.5 gives 13 and -12.5 gives -13. Currency counts ten-thousandths in
  // 64 bits and ends at 922337203685477.5807, so 922337203685478 overflows although an Int64 could
  // hold it.
  struct Case {
    TEditDataType Kind;
    const char* Text;
    Variant Expected;  // when the exit succeeds
    TRaised Error;     // else
  } cases[] = {
      {etUnknown, "x", {}, {"EConvertError", "Cannot convert string to etUnknown. EditDataType not specified."}},
      {etString, " a b ", Variant(" a b "), {}},
      {etInteger, "42", Variant(int32_t(42)), {}},
      {etInteger, "-7", Variant(int32_t(-7)), {}},
      {etInteger, "12.0", {}, {"EConvertError", "'12.0' is not a valid integer value"}},
      {etInteger, " 12", Variant(int32_t(12)), {}},
      {etInteger, "12 ", {}, {"EConvertError", "'12 ' is not a valid integer value"}},
      {etInteger, "-$FF", Variant(int32_t(-255)), {}},
      {etInteger, "2147483648", {}, {"EConvertError", "'2147483648' is not a valid integer value"}},
      {etInt64, "12.5", Variant(int64_t(13)), {}},
      {etInt64, "-12.5", Variant(int64_t(-13)), {}},
      {etInt64, "12.4", Variant(int64_t(12)), {}},
      {etInt64, "900000000000000", Variant(int64_t(900000000000000)), {}},
      {etInt64, "922337203685478", {},
       {"EVariantOverflowError", "Overflow while converting variant of type (String) into type (Currency)"}},
      {etInt64, "9223372036854775807", {},
       {"EVariantOverflowError", "Overflow while converting variant of type (String) into type (Currency)"}},
      {etInt64, "abc", {},
       {"EVariantTypeCastError", "Could not convert variant of type (String) into type (Currency)"}},
      {etBoolean, "1", Variant(true), {}},
      {etBoolean, "true", Variant(true), {}},
      {etBoolean, "0", Variant(false), {}},
      {etBoolean, "FALSE", Variant(false), {}},
      {etBoolean, "yes", {}, {"EConvertError", "'yes' is not a valid boolean value"}},
      {etDate, "3/15/2024", date(2024, 3, 15), {}},
      {etDate, "2024-03-15", {}, {"EConvertError", "'2024-03-15' is not a valid date"}},
      {etTime, "13:45", time(13, 45), {}},
      {etTime, "25:00", {}, {"EConvertError", "'25:00' is not a valid time"}},
      {etDateTime, "3/15/2024 13:45",
       Variant::FromDate(EncodeDate(2024, 3, 15) + EncodeTime(13, 45, 0, 0)), {}},
      {etDateTime, "x", {}, {"EConvertError", "'x' is not a valid date and time"}},
  };
  for (const Case& c : cases) {
    // Starting from Integer 99, which is no expected result, shows whether a refused text left the
    // value alone.
    TOutcome r = Leave(c.Kind, c.Text, Variant(int32_t(99)));
    std::string what = std::string(KindName(c.Kind)) + " '" + c.Text + "'";
    // An empty class name marks a case that must succeed. Only then is Expected looked at.
    if (c.Error.ClassName.empty()) {
      EXPECT_TRUE(r.Raised.empty()) << what << ": " << (r.Raised.empty() ? TRaised{} : r.Raised[0]);
      EXPECT_EQ(r.Value, c.Expected) << what << ": " << Describe(r.Value);
    } else {
      EXPECT_EQ(r.Raised, (std::vector<TRaised>{c.Error})) << what;
      // A refused text leaves the value as it was.
      EXPECT_EQ(Describe(r.Value), "Integer:99") << what;
    }
  }
}

TEST_F(EditConversions, VariantKindReadsTheTextByTheCurrentValuesType) {
  // The type of the current value picks the parser. Without a value, an integer is tried first,
  // then a Double, then the text is kept. Integer types of any width try only a 32-bit integer,
  // floating-point types and Currency only a Double, and Boolean and date only their own form.
  // What the parser cannot read stays as text, so "8.5" over Integer 3 gives the String "8.5" and
  // not a Double.
  struct Case {
    Variant Start;
    const char* Text;
    Variant Expected;
  } cases[] = {
      {Variant::Null(), "42", Variant(int32_t(42))},
      {Variant::Null(), "4.5", Variant(4.5)},
      {Variant::Null(), "x1", Variant("x1")},
      {Variant(), "42", Variant(int32_t(42))},
      {Variant(int32_t(3)), "8", Variant(int32_t(8))},
      {Variant(int32_t(3)), "8.5", Variant("8.5")},
      {Variant(int16_t(3)), "9", Variant(int32_t(9))},
      {Variant::ShortInt(3), "9", Variant(int32_t(9))},
      {Variant(uint8_t(3)), "9", Variant(int32_t(9))},
      {Variant(uint16_t(3)), "9", Variant(int32_t(9))},
      {Variant(uint32_t(3)), "9", Variant(int32_t(9))},
      {Variant(int64_t(3)), "7", Variant(int32_t(7))},
      {Variant(int64_t(3)), "9999999999", Variant("9999999999")},  // 32-bit parsing only
      {Variant("a"), "42", Variant("42")},
      {Variant(1.5), "2", Variant(2.0)},
      {Variant(1.5f), "2.5", Variant(2.5)},
      {Variant(Currency::FromCount(15000)), "2.5", Variant(2.5)},
      {Variant(1.5), "1e400", Variant("1e400")},  // beyond a Double
      {Variant(true), "0", Variant(false)},
      {Variant(true), "maybe", Variant("maybe")},
      {Variant::FromDate(0), "3/15/2024", Variant::FromDate(EncodeDate(2024, 3, 15))},
      {Variant::FromDate(0), "3/15/2024 10:00", Variant("3/15/2024 10:00")},  // the date parsing alone
  };
  for (const Case& c : cases) {
    TOutcome r = Leave(etVariant, c.Text, c.Start);
    // No text is refused in this kind, because the text itself is the last resort.
    EXPECT_TRUE(r.Raised.empty()) << Describe(c.Start) << " '" << c.Text << "'";
    EXPECT_EQ(r.Value, c.Expected) << Describe(c.Start) << " '" << c.Text << "' gave " << Describe(r.Value);
  }
}

// An integer text means the same number in an integer edit and in a variant edit, whether the
// variant edit's value is empty or already an Integer.
TEST_F(EditConversions, IntegerTextReadsAlikeInAnIntegerAndAVariantEdit) {
  // In the last rows the two variant columns part. "12 " is no integer because of its trailing
  // blank: without a value the Double parser still reads 12.0, but over an Integer only the text
  // remains. 2147483648 is one above the largest 32-bit integer and goes the same way. "$80000000"
  // is the same number in hexadecimal, which the Double parser does not read, so it is text in
  // both columns.
  struct Case {
    const char* Text;
    std::optional<Variant> Integer;  // none: refused
    Variant FromNull;
    Variant FromInteger;
  } cases[] = {
      {"12", Variant(int32_t(12)), Variant(int32_t(12)), Variant(int32_t(12))},
      {" 12", Variant(int32_t(12)), Variant(int32_t(12)), Variant(int32_t(12))},
      {"  +12", Variant(int32_t(12)), Variant(int32_t(12)), Variant(int32_t(12))},
      {"$FF", Variant(int32_t(255)), Variant(int32_t(255)), Variant(int32_t(255))},
      {" -$ff", Variant(int32_t(-255)), Variant(int32_t(-255)), Variant(int32_t(-255))},
      {"$7FFFFFFF", Variant(int32_t(2147483647)), Variant(int32_t(2147483647)), Variant(int32_t(2147483647))},
      // Not integers: the variant edit falls back to a number, or to the text.
      {"12 ", std::nullopt, Variant(12.0), Variant("12 ")},
      {"2147483648", std::nullopt, Variant(2147483648.0), Variant("2147483648")},
      {"$80000000", std::nullopt, Variant("$80000000"), Variant("$80000000")},
  };
  for (const Case& c : cases) {
    TOutcome asInteger = Leave(etInteger, c.Text, Variant(int32_t(99)));
    if (c.Integer) {
      EXPECT_TRUE(asInteger.Raised.empty()) << c.Text;
      EXPECT_EQ(asInteger.Value, *c.Integer) << c.Text << " gave " << Describe(asInteger.Value);
    } else {
      EXPECT_EQ(asInteger.Raised,
                (std::vector<TRaised>{{"EConvertError", "'" + AnsiString(c.Text) + "' is not a valid integer value"}}))
          << c.Text;
    }
    // No start value is given, so the edit is entered while its value is still Null.
    TOutcome fromNull = Leave(etVariant, c.Text);
    EXPECT_EQ(fromNull.Value, c.FromNull) << c.Text << " gave " << Describe(fromNull.Value);
    TOutcome fromInteger = Leave(etVariant, c.Text, Variant(int32_t(3)));
    EXPECT_EQ(fromInteger.Value, c.FromInteger) << c.Text << " gave " << Describe(fromInteger.Value);
    EXPECT_TRUE(fromNull.Raised.empty() && fromInteger.Raised.empty()) << c.Text;
  }
}

TEST_F(EditConversions, VariantKindKeepsTheValuesTypeFromOneInputToTheNext) {
  auto* e = Add<TNVCustomEdit>("edVariant");
  e->SetEditDataType(etVariant);
  // The steps build on each other. "8.5" does not parse over Integer 42 and turns the value into a
  // String, so the following "9" stays a String as well. Blank text resets the value to Null, and
  // only then does "9" become an Integer again.
  struct Step {
    const char* Text;
    const char* Value;
  } steps[] = {
      {"42", "Integer:42"}, {"8.5", "String:8.5"}, {"9", "String:9"},
      {"", "Null"},         {"9", "Integer:9"},    {"1.25", "String:1.25"},
  };
  for (const Step& s : steps) {
    FocusTo(e);
    Edit(e, s.Text);
    FocusTo(Other);
    EXPECT_EQ(Describe(e->Value()), s.Value) << s.Text;
    EXPECT_EQ(e->Text(), s.Text);  // the text stays as typed
  }
  EXPECT_TRUE(TakeRaised().empty());
}

// Value codes that no Variant setter shows: the conversion itself, with the control showing text.
TEST_F(EditConversions, VariantKindTurnsEveryOtherTypeCodeIntoText) {
  TNVCustomEdit e(nullptr);
  e.SetEditDataType(etVariant);
  // The control needs some text of its own, because a blank control would make ConvertText return
  // Null whatever text it is given.
  e.SetText("5");
  Variant target(int32_t(1));
  for (TVarType code : {varOleStr, varDispatch, varError, varVariant, varDecimal, TVarType(15), varString}) {
    Variant v = Variant::OfType(code);
    // The second argument is both input and output: its type on entry picks the parser, and the
    // result replaces it.
    e.ConvertText("5", v);
    EXPECT_EQ(v, Variant("5")) << code;
  }
  for (Variant v : {Variant::ByRef(&target), Variant::Array({Variant(int32_t(1))})}) {
    e.ConvertText("5", v);
    EXPECT_EQ(v, Variant("5")) << v.VarType();
  }
  // The one code in this test that does not end as text: "5" is parsed to an Integer, just as it
  // is over Null.
  Variant unknown = Variant::OfType(varUnknown);
  e.ConvertText("5", unknown);
  EXPECT_EQ(unknown, Variant(int32_t(5)));
}

// The emptiness test reads the control's own text; the conversion reads the text it is given.
TEST_F(EditConversions, ConvertTextTestsTheControlsTextAndConvertsTheGivenOne) {
  TNVCustomEdit e(nullptr);
  e.SetEditDataType(etString);
  Variant v(int32_t(1));
  // The given text is ignored, since the blank control alone decides on Null.
  e.ConvertText("given", v);  // the control is blank
  EXPECT_TRUE(v.IsNull());

  e.SetText("shown");
  v = Variant(int32_t(1));
  // Now the control is not blank, so the empty argument is really converted: to an empty String
  // here, and to an error in the integer kind below.
  e.ConvertText("", v);
  EXPECT_EQ(v, Variant(""));
  e.SetEditDataType(etInteger);
  v = Variant(int32_t(1));
  EXPECT_THROW(e.ConvertText("", v), EConvertError);
  // The conversion raises before it assigns, so the caller's value is unchanged.
  EXPECT_EQ(v, Variant(int32_t(1)));
}

// The floating-point kind evaluates the text with the calculator library.
class FloatEditConversions : public EditConversions {
protected:
  void SetUp() override {
    // A library left loaded from earlier would be used again, so it is released first. Then the
    // file is removed, and each test starts with no library to be found.
    FreeCalcLibrary();
    calc_files::RemoveCalcLibrary();
    LogPath = (std::filesystem::temp_directory_path() / ("value-edit-calc-" + std::to_string(getpid()))).string();
    std::remove(LogPath.c_str());
    setenv("NVCALC_FIXTURE_LOG", LogPath.c_str(), 1);
    EditConversions::SetUp();
  }
  void TearDown() override {
    // The form goes first and the library after it, in reverse order of the setup.
    EditConversions::TearDown();
    FreeCalcLibrary();
    calc_files::RemoveCalcLibrary();
    unsetenv("NVCALC_FIXTURE_LOG");
    std::remove(LogPath.c_str());
  }
  std::vector<std::string> CalcLog() const {
    std::vector<std::string> lines;
    std::ifstream in(LogPath);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string LogPath;
};

TEST_F(FloatEditConversions, EmptyFloatEditNeverLoadsTheLibrary) {
  TOutcome r = Leave(etFloat, "  ", Variant(1.5));
  EXPECT_TRUE(r.Raised.empty());
  EXPECT_TRUE(r.Value.IsNull());
  // Blank text becomes Null before the calculator is asked, so an edit can be cleared even where
  // the library is absent.
  EXPECT_EQ(CalcLibHandle, nullptr);

  r = Leave(etFloat, "1+1", Variant(1.5));
  // The loader's own exception reaches the user unchanged, and the value stays at 1.5.
  EXPECT_EQ(r.Raised, (std::vector<TRaised>{{"Exception", "NVCalc.dll not found in path or application folder."}}));
  EXPECT_EQ(Describe(r.Value), "Double:1.5");
}

TEST_F(FloatEditConversions, TextGoesToTheCalculatorAsTyped) {
  calc_files::Install(calc_files::TestDouble("CountingCalc"));
  TOutcome r = Leave(etFloat, " 2.5 ");
  EXPECT_TRUE(r.Raised.empty());
  EXPECT_EQ(r.Value, Variant(2.5));
  r = Leave(etFloat, "reject");
  EXPECT_EQ(r.Raised, (std::vector<TRaised>{{"ECalcError", "Rejected by the fixture"}}));
  // The blanks inside the brackets show that the edit does not trim the text. The rejected text
  // causes no second "load".
  EXPECT_EQ(CalcLog(), (std::vector<std::string>{"load", "SetCalcErrorProc", "Calc [ 2.5 ] 0 0 0", "Calc [reject] 0 0 0"}));
}

#ifdef VU_CALC_LIBRARY
TEST_F(FloatEditConversions, ExpressionsGiveADouble) {
  calc_files::InstallCalcLibrary();
  // A case has either an expected number or the class of the error, never both.
  struct Case {
    const char* Text;
    std::optional<double> Expected;
    const char* Error;
  } cases[] = {
      {"1 + 2*3", 7.0, nullptr},
      {"(1+2)/4", 0.75, nullptr},
      {"1/3", 1.0 / 3.0, nullptr},  // the 80-bit result rounded to a Double
      {"2 *", std::nullopt, "ECalcError"},
      {"1/0", std::nullopt, "ECalcError"},
  };
  for (const Case& c : cases) {
    TOutcome r = Leave(etFloat, c.Text, Variant(int32_t(5)));
    if (c.Expected) {
      EXPECT_TRUE(r.Raised.empty()) << c.Text;
      EXPECT_EQ(r.Value, Variant(*c.Expected)) << c.Text << " gave " << Describe(r.Value);
    } else {
      ASSERT_EQ(r.Raised.size(), 1u) << c.Text;
      // Only the class is compared. The exact messages are the subject of the library's own
      // binding tests.
      EXPECT_EQ(r.Raised[0].ClassName, c.Error) << c.Text;
      EXPECT_FALSE(r.Raised[0].Message.empty());
      EXPECT_EQ(Describe(r.Value), "Integer:5");
    }
  }
}

// A result that an 80-bit number holds but a Double does not is refused, not stored as infinity.
TEST_F(FloatEditConversions, ResultBeyondTheDoubleRangeIsRefused) {
  calc_files::InstallCalcLibrary();
  // Each factor is 1e300 and fits a Double. Their product, 1e600, is far above the Double limit of
  // about 1.8e308 but within the range of an 80-bit number, so the error can only come from the
  // step that narrows the result.
  std::string big = "1" + std::string(300, '0');
  TOutcome r = Leave(etFloat, (big + "*" + big).c_str(), Variant(int32_t(5)));
  EXPECT_EQ(r.Raised, (std::vector<TRaised>{{"EOverflow", "Floating point overflow"}}));
  EXPECT_EQ(Describe(r.Value), "Integer:5");
}
#endif

// --- Value to text.

TEST_F(EditConversions, SetValueShowsTheValueByKindAndDisplayFormat) {
  const TDateTime day = EncodeDate(2024, 3, 15);
  const TDateTime quarterTo2 = EncodeTime(13, 45, 0, 0);
  // The integer, floating-point, date and time kinds use the display format, while etString,
  // etBoolean and etVariant ignore it. An empty Variant() shows as "", "0" or "False" depending on
  // the kind, unlike Null, which shows as empty text everywhere. A date given as text is shown
  // only because a format is set. The next test has the same text without one, and there it
  // raises.
  struct Case {
    TEditDataType Kind;
    const char* Format;
    Variant Value;
    const char* Text;
  } cases[] = {
      {etString, "", Variant("abc"), "abc"},
      {etString, "0.00", Variant(int32_t(5)), "5"},  // the pattern is not used
      {etString, "", Variant(), ""},
      {etInteger, "", Variant(int32_t(42)), "42"},
      {etInteger, "", Variant("12"), "12"},
      {etInteger, "", Variant(), "0"},
      {etInteger, "#,##0", Variant(int32_t(1234567)), "1,234,567"},
      {etInteger, "0.00", Variant(int32_t(5)), "5.00"},
      {etInt64, "", Variant(int64_t(9000000000000000000)), "9000000000000000000"},
      {etInt64, "#,##0", Variant(int64_t(1234567)), "1,234,567"},
      {etFloat, "", Variant(2.5), "2.5"},
      {etFloat, "0.00", Variant(2.5), "2.50"},
      {etFloat, "", Variant(int32_t(3)), "3"},
      {etBoolean, "", Variant(true), "True"},
      {etBoolean, "0.00", Variant(false), "False"},
      {etBoolean, "", Variant(), "False"},
      {etBoolean, "", Variant(int32_t(1)), "True"},
      {etBoolean, "", Variant("true"), "True"},
      {etDate, "", Variant::FromDate(day), "3/15/2024"},
      {etDate, "yyyy-mm-dd", Variant::FromDate(day), "2024-03-15"},
      {etDate, "yyyy-mm-dd", Variant("3/15/2024"), "2024-03-15"},  // a date written as text
      {etTime, "", Variant::FromDate(quarterTo2), "1:45:00 PM"},
      {etTime, "hh:nn", Variant::FromDate(quarterTo2), "13:45"},
      {etDateTime, "", Variant::FromDate(day + quarterTo2), "3/15/2024 1:45:00 PM"},
      {etDateTime, "yyyy hh", Variant::FromDate(day + quarterTo2), "2024 13"},
      {etVariant, "", Variant(int32_t(5)), "5"},
      {etVariant, "0.00", Variant(2.5), "2.5"},
  };
  for (const Case& c : cases) {
    TCountingEdit e(nullptr);
    e.SetEditDataType(c.Kind);
    e.SetDisplayFormat(c.Format);
    e.SetValue(c.Value);
    EXPECT_EQ(e.Text(), c.Text) << KindName(c.Kind) << " " << c.Format << " " << Describe(c.Value);
    // The value is kept as assigned and not converted to the edit's kind: "12" in an integer edit
    // is shown as 12 but stays a String.
    EXPECT_EQ(e.Value(), c.Value);
    // Exactly one write, made when the text was already in place.
    EXPECT_EQ(e.Writes, (std::vector<AnsiString>{c.Text}));
  }
  for (TEditDataType kind : AllKinds) {
    TCountingEdit e(nullptr);
    e.SetEditDataType(kind);
    // Some old text is needed to see that Null really clears it. Null raises nothing even for
    // etUnknown, where any other value in these tests does.
    e.SetText("old");
    e.SetValue(Variant::Null());
    EXPECT_EQ(e.Text(), "") << KindName(kind);
    EXPECT_TRUE(e.Value().IsNull());
  }
}

TEST_F(EditConversions, SetValueThatCannotBeShownKeepsTheValueAndTheText) {
  // The value is stored before it is turned into text. When that step raises, the new value stays,
  // the old text stays, and WriteValue is not reached.
  struct Case {
    TEditDataType Kind;
    const char* Format;
    Variant Value;
    TRaised Error;
  } cases[] = {
      {etUnknown, "", Variant(int32_t(5)),
       {"EConvertError", "Cannot convert etUnknown to string. EditDataType not specified."}},
      {etUnknown, "0", Variant(int32_t(5)),
       {"EConvertError", "Cannot convert etUnknown to string. EditDataType not specified."}},
      {etInteger, "", Variant("abc"),
       {"EVariantTypeCastError", "Could not convert variant of type (String) into type (Integer)"}},
      {etInteger, "", Variant(1e20),
       {"EVariantOverflowError", "Overflow while converting variant of type (Double) into type (Integer)"}},
      {etDate, "", Variant("3/15/2024"),
       {"EVariantTypeCastError", "Could not convert variant of type (String) into type (Double)"}},
  };
  for (const Case& c : cases) {
    TCountingEdit e(nullptr);
    e.SetEditDataType(c.Kind);
    e.SetDisplayFormat(c.Format);
    e.SetText("before");
    try {
      e.SetValue(c.Value);
      ADD_FAILURE() << KindName(c.Kind) << " " << Describe(c.Value) << " showed " << e.Text();
    } catch (const Exception& ex) {
      EXPECT_EQ((TRaised{ex.ClassName(), ex.Message()}), c.Error);
    }
    EXPECT_EQ(e.Value(), c.Value);
    EXPECT_EQ(e.Text(), "before");
    EXPECT_TRUE(e.Writes.empty());
  }
}

TEST_F(EditConversions, SetValueRewritesTheTextAndWritesAgainForTheSameValue) {
  TCountingEdit e(nullptr);
  e.SetEditDataType(etInteger);
  e.SetValue(Variant(int32_t(5)));
  // Changes only the text, so Value is still 5 and the next assignment brings an equal value. It
  // must not be skipped for that reason, or "edited" would stay on the screen.
  e.SetText("edited");
  e.SetValue(Variant(int32_t(5)));
  EXPECT_EQ(e.Text(), "5");
  EXPECT_EQ(e.Writes, (std::vector<AnsiString>{"5", "5"}));
}

// A value set while the user has not edited is no user change; once edited, the text at entry counts.
TEST_F(EditConversions, SetValueMovesTheEntryTextOnlyWhileTheUserHasNotEdited) {
  auto* e = Add<TNVCustomEdit>("edEntry");
  e->SetEditDataType(etString);
  int changes = 0;
  e->SetOnValueChanged([&](TObject*, Variant, Variant) { ++changes; });
  e->SetValue(Variant("a"));
  e->SetValue(Variant("b"));  // never focused: follows
  // Each pass enters the edit with "c" as the text at entry. Without typing, setting "x" moves
  // that text along, so leaving finds no difference. After typing it stays "c": setting "d" then
  // counts as one change, and setting "c" as none.
  struct Case {
    const char* Typed;  // nothing: not edited
    const char* Set;
    int Changes;
  } cases[] = {
      {nullptr, "x", 0},  // focused, not edited: the new value becomes the text at entry
      {"typed", "d", 1},  // edited: compared with the text at entry
      {"typed", "c", 0},  // the program put back the text at entry
  };
  for (const Case& c : cases) {
    // Done while the focus is elsewhere, so it also resets what the pass before has left.
    e->SetValue(Variant("c"));
    FocusTo(e);
    // Cleared after entering, so that only what happens from here until the edit is left is
    // counted.
    changes = 0;
    if (c.Typed) Edit(e, c.Typed);
    e->SetValue(Variant(c.Set));
    EXPECT_EQ(e->Text(), c.Set);
    FocusTo(Other);
    EXPECT_EQ(changes, c.Changes) << (c.Typed ? c.Typed : "-") << " " << c.Set;
  }
}

}  // namespace
