/*
 * Checks how the format settings follow the locale environment variables, and how dates, numbers
 * and text are then written and read back. The locales are compiled once for the suite into a
 * temporary folder, which each test makes the search path through LOCPATH. A test passes its
 * variables to Read(), which spoils two settings, loads the locale and leaves the result in the
 * global FormatSettings for the expectations. Environment and FormatSettings are shared by the
 * whole process, so both are put back after each test.
 */
#include "Conversions.h"
#include "Variants.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

// glibc keeps the LOCPATH search list of a locale it loaded; that is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace {

// Real locales, compiled into a folder of our own so that the test needs none installed.
class LocaleSettings : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // mkdtemp writes the final name over the X's, so the template has to be a writable array.
    char tmpl[] = "/tmp/rtl-locales-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    Dir = tmpl;
    for (const char* name : {"bg_BG", "en_US"}) {
      // The output path ends in the same name the tests put into LANG or LC_ALL, such as
      // bg_BG.UTF-8, because the lookup under LOCPATH goes by folder name.
      std::string cmd = "localedef -i " + std::string(name) + " -f UTF-8 '" + Dir + "/" + name + ".UTF-8' >/dev/null 2>&1";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << "localedef failed for " << name << " (package locales)";
    }
  }
  static void TearDownTestSuite() {
    // Dir stays empty when mkdtemp failed, and then there is nothing to remove.
    if (!Dir.empty()) std::system(("rm -rf '" + Dir + "'").c_str());
  }

  void SetUp() override {
    for (const char* var : kVars) {
      const char* v = std::getenv(var);
      // nullopt marks a variable that was not set, so that TearDown() unsets it again instead of
      // leaving it set to an empty text.
      Saved.emplace_back(var, v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(var);
    }
    setenv("LOCPATH", Dir.c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [var, value] : Saved) {
      if (value) setenv(var, value->c_str(), 1);
      else unsetenv(var);
    }
    FormatSettings = DefaultFormatSettings();
  }

  // Variables from an earlier Read() in the same test stay set, since this only adds or
  // overwrites. A test that needs one gone must unset it itself.
  static void Read(std::initializer_list<std::pair<const char*, const char*>> env) {
    for (const auto& [var, value] : env) setenv(var, value, 1);
    FormatSettings.DecimalSeparator = '#';  // proves that the call rewrites everything
    FormatSettings.ShortDateFormat = "#";
    GetLocaleFormatSettings();
  }

  static void ExpectDefaults() {
    const TFormatSettings d = DefaultFormatSettings();
    const TFormatSettings& f = FormatSettings;
    EXPECT_EQ(f.DecimalSeparator, d.DecimalSeparator);
    EXPECT_EQ(f.ThousandSeparator, d.ThousandSeparator);
    EXPECT_EQ(f.DateSeparator, d.DateSeparator);
    EXPECT_EQ(f.TimeSeparator, d.TimeSeparator);
    EXPECT_EQ(f.ShortDateFormat, d.ShortDateFormat);
    EXPECT_EQ(f.LongTimeFormat, d.LongTimeFormat);
    EXPECT_EQ(f.ShortTimeFormat, d.ShortTimeFormat);
    EXPECT_EQ(f.TimeAMString, d.TimeAMString);
    EXPECT_EQ(f.LongMonthNames[0], d.LongMonthNames[0]);
  }

  static constexpr const char* kVars[] = {"LC_ALL", "LC_NUMERIC", "LC_TIME", "LANG", "LOCPATH"};
  static inline std::string Dir;
  std::vector<std::pair<const char*, std::optional<std::string>>> Saved;
};

}  // namespace

TEST_F(LocaleSettings, TheCLocaleGivesThePlatformDefaults) {
  for (const char* name : {"C", "POSIX", "C.UTF-8"}) {
    Read({{"LC_ALL", name}});
    ExpectDefaults();
    // Left in place, LC_ALL would still decide the outcome of the two reads after the loop.
    unsetenv("LC_ALL");
  }
  Read({});  // nothing set at all
  ExpectDefaults();
  Read({{"LANG", "xx_YY.UTF-8"}});  // a locale that does not exist
  ExpectDefaults();
}

TEST_F(LocaleSettings, Bulgarian) {
  Read({{"LANG", "bg_BG.UTF-8"}});
  const TFormatSettings& f = FormatSettings;
  EXPECT_EQ(f.DecimalSeparator, ',');
  EXPECT_EQ(f.ThousandSeparator, '\xA0');
  EXPECT_EQ(f.DateSeparator, '.');
  // The slash in the pattern stands for DateSeparator, so 5 March 2024 comes out as 5.03.2024: day
  // without a leading zero, month with one.
  EXPECT_EQ(f.ShortDateFormat, "d/MM/yyyy");
  EXPECT_EQ(f.TimeSeparator, ':');
  EXPECT_EQ(f.LongTimeFormat, "h:nn:ss");
  EXPECT_EQ(f.ShortTimeFormat, "h:nn");
  EXPECT_EQ(f.LongMonthNames[0], "януари"_cp);
  EXPECT_EQ(f.ShortDayNames[0], "нд"_cp);
  EXPECT_EQ(f.TrueBoolStr, "True");  // the Boolean words are the platform's, not the locale's

  const TDateTime t = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0);
  EXPECT_EQ(DateTimeToStr(t), "5.03.2024 14:07:09");
  EXPECT_EQ(FormatDateTime("dddd, d mmmm yyyy", t), "вторник, 5 март 2024"_cp);
  EXPECT_EQ(StrToDateTime("5.03.2024 14:07:09"), t);
  EXPECT_EQ(StrToFloat("1,5"), 1.5L);
  // The literal is split because a hex escape takes every hex digit that follows, and "\xA0234"
  // would be read as one oversized character.
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1\xA0" "234,50");
}

TEST_F(LocaleSettings, AmericanEnglish) {
  Read({{"LC_ALL", "en_US.UTF-8"}});
  const TFormatSettings& f = FormatSettings;
  EXPECT_EQ(f.DecimalSeparator, '.');
  EXPECT_EQ(f.ThousandSeparator, ',');
  EXPECT_EQ(f.DateSeparator, '/');
  EXPECT_EQ(f.ShortDateFormat, "MM/dd/yyyy");
  EXPECT_EQ(f.LongTimeFormat, "hh:nn:ss AMPM");
  EXPECT_EQ(f.ShortTimeFormat, "hh:nn AMPM");
  EXPECT_EQ(f.TimeAMString, "AM");
  EXPECT_EQ(f.TimePMString, "PM");
  const TDateTime t = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0);
  EXPECT_EQ(DateTimeToStr(t), "03/05/2024 02:07:09 PM");
  // The PM mark has to turn 02 back into hour 14 for the two values to be equal.
  EXPECT_EQ(StrToDateTime("03/05/2024 02:07:09 PM"), t);
}

TEST_F(LocaleSettings, CategoriesAreReadApart) {
  // LC_ALL wins over everything; otherwise each category over LANG.
  Read({{"LANG", "bg_BG.UTF-8"}, {"LC_NUMERIC", "en_US.UTF-8"}});
  // The two points come from different locales: the decimal one from LC_NUMERIC, as Bulgarian has
  // a comma, and the date one from LANG, as American English has a slash.
  EXPECT_EQ(FormatSettings.DecimalSeparator, '.');
  EXPECT_EQ(FormatSettings.DateSeparator, '.');
  Read({{"LC_ALL", "en_US.UTF-8"}, {"LC_TIME", "bg_BG.UTF-8"}});
  EXPECT_EQ(FormatSettings.DateSeparator, '/');
  Read({{"LC_ALL", "C"}, {"LC_TIME", "bg_BG.UTF-8"}});
  ExpectDefaults();
}

// A toolkit may set the process locale (setlocale(LC_ALL, "")); our numbers keep FormatSettings.
TEST_F(LocaleSettings, TheProcessLocaleDoesNotChangeNumbers) {
  ASSERT_NE(setlocale(LC_ALL, "bg_BG.UTF-8"), nullptr);
  FormatSettings = DefaultFormatSettings();
  // C library formatting would now write 1,5 here, since the process locale has a decimal comma.
  EXPECT_EQ(Format("%g|%.2f", 1.5, 2.25), "1.5|2.25");
  EXPECT_EQ(FloatToStr(-0.125L), "-0.125");
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1,234.50");
  EXPECT_EQ(StrToFloat("1.5"), 1.5L);
  EXPECT_THROW(StrToFloat("1,5"), EConvertError);
  // Count is in ten-thousandths: 2.5 * 10000 = 25000.
  EXPECT_EQ(Variant("2.5").AsCurrency().Count, 25000);
  // TearDown() does not touch the process locale, so it is reset here for the tests that follow.
  setlocale(LC_ALL, "C");
}
