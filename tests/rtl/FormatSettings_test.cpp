/*
 * Tests TFormatSettings: the invariant defaults, the fallback for C-like and unknown locale names,
 * and the single process-wide FormatSettings() object. It also checks the separators, currency
 * layouts, date and time patterns and names taken from real locales. The locale tests compile each
 * locale with localedef into a per-user cache and point LOCPATH at that cache for the whole suite.
 * A test is skipped when its locale cannot be built. ScopedEnvironment lets one test set LANG and
 * LC_* variables and puts the old values back when it ends.
 */
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <diduzedido/rtl/DateTime.h>
#include <diduzedido/rtl/Format.h>
#include <diduzedido/rtl/FormatSettings.h>

namespace didu {
namespace {

namespace fs = std::filesystem;

// ExpectInvariant checks a sample of fields, including the first and last entries of the name
// arrays, and several tests share it.
void ExpectInvariant(const TFormatSettings& ASettings) {
  EXPECT_EQ(ASettings.DecimalSeparator, ".");
  EXPECT_EQ(ASettings.ThousandSeparator, ",");
  EXPECT_EQ(ASettings.CurrencyString, "\u00A4");
  EXPECT_EQ(ASettings.CurrencyFormat, 0);
  EXPECT_EQ(ASettings.NegCurrFormat, 0);
  EXPECT_EQ(ASettings.CurrencyDecimals, 2);
  EXPECT_EQ(ASettings.ShortDateFormat, "mm/dd/yyyy");
  EXPECT_EQ(ASettings.LongDateFormat, "dddd, dd mmmm yyyy");
  EXPECT_EQ(ASettings.ShortTimeFormat, "hh:nn");
  EXPECT_EQ(ASettings.LongTimeFormat, "hh:nn:ss");
  EXPECT_EQ(ASettings.DateSeparator, "/");
  EXPECT_EQ(ASettings.TimeSeparator, ":");
  EXPECT_EQ(ASettings.TimeAMString, "AM");
  EXPECT_EQ(ASettings.TimePMString, "PM");
  EXPECT_EQ(ASettings.ShortMonthNames[0], "Jan");
  EXPECT_EQ(ASettings.LongMonthNames[11], "December");
  EXPECT_EQ(ASettings.ShortDayNames[0], "Sun");
  EXPECT_EQ(ASettings.LongDayNames[6], "Saturday");
  EXPECT_EQ(ASettings.TwoDigitYearCenturyWindow, 50);
}

TEST(FormatSettings, InvariantValues) {
  ExpectInvariant(TFormatSettings::Invariant());
  // A default-constructed TFormatSettings must already hold the invariant values.
  ExpectInvariant(TFormatSettings{});
}

TEST(FormatSettings, CAndUnknownLocalesGiveInvariantValues) {
  // "xx_NOWHERE" is not an installed locale, so Create must fall back to the invariant values
  // rather than fail.
  for (const char* name : {"C", "POSIX", "C.UTF-8", "xx_NOWHERE.UTF-8"}) {
    SCOPED_TRACE(name);
    ExpectInvariant(TFormatSettings::Create(name));
  }
}

// Equal addresses show that every call returns a reference to the same object.
TEST(FormatSettings, UserLocaleIsReadOnce) { EXPECT_EQ(&FormatSettings(), &FormatSettings()); }

// Sets environment variables for one test and puts the old values back afterwards.
class ScopedEnvironment {
 public:
  // The old value of each variable is saved before it is changed. nullopt marks a variable that
  // was unset, so the destructor unsets it again rather than leaving an empty value. A null value
  // in the list means the variable is unset for the test.
  ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> AVariables) {
    for (const auto& [name, value] : AVariables) {
      const char* old = std::getenv(name);
      // For a name listed twice, emplace keeps the first saved value, which is the one from before
      // the test.
      FOld.emplace(name, old == nullptr ? std::nullopt : std::optional<std::string>(old));
      if (value == nullptr)
        unsetenv(name);
      else
        setenv(name, value, 1);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : FOld) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  // Keyed by variable name, with nullopt meaning the variable was absent.
  std::map<std::string, std::optional<std::string>> FOld;
};

}  // namespace
}  // namespace didu

// glibc's newlocale (2.36) never frees the search path it builds from LOCPATH, which only
// these tests set; LeakSanitizer would report one block per locale created here.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

namespace didu {
namespace {

// The user id in the directory name keeps users who share the temp directory out of each other's
// cache.
fs::path LocaleCache() { return fs::temp_directory_path() / ("didu-test-locales-" + std::to_string(getuid())); }

// Compiles a locale from the sources of the Debian package "locales" into a per-user cache
// that later runs reuse; false when the sources or localedef are missing.
bool BuildLocale(const std::string& ASource, const std::string& ACharmap) {
  // The directory is named like the locale string given to Create, such as de_DE.UTF-8, because
  // lookups through LOCPATH find it by that name.
  const fs::path target = LocaleCache() / (ASource + "." + ACharmap);
  // An existing LC_TIME file is taken as proof of a finished build from an earlier run.
  if (fs::exists(target / "LC_TIME")) return true;
  // Without the locale source file there is nothing to compile, so the test is skipped.
  if (!fs::exists("/usr/share/i18n/locales/" + ASource)) return false;
  std::error_code error;
  fs::create_directories(LocaleCache(), error);
  std::string staging = (LocaleCache() / "build-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in the string itself and creates a unique directory, so parallel
  // runs never build into the same place.
  if (mkdtemp(staging.data()) == nullptr) return false;
  const fs::path built = fs::path(staging) / target.filename();
  // localedef exits with 1 on mere warnings, so the result is judged by its output.
  const std::string command =
      "localedef -i " + ASource + " -f " + ACharmap + " '" + built.string() + "' >/dev/null 2>&1";
  [[maybe_unused]] const int status = std::system(command.c_str());
  // When the target already exists, the rename fails into error and is ignored. The final check
  // then finds the build that is already in place.
  if (fs::exists(built / "LC_TIME")) fs::rename(built, target, error);  // another run may have won
  // The staging directory is removed whether or not the rename happened.
  fs::remove_all(staging, error);
  return fs::exists(target / "LC_TIME");
}

// The fixture sets LOCPATH once per suite, so every locale that Create loads in these tests is
// looked up in the cache.
class LocaleSettings : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // If LOCPATH was unset, FOldLocPath stays empty and teardown unsets it again.
    if (const char* old = std::getenv("LOCPATH")) FOldLocPath = old;
    setenv("LOCPATH", LocaleCache().c_str(), 1);
  }
  static void TearDownTestSuite() {
    if (FOldLocPath)
      setenv("LOCPATH", FOldLocPath->c_str(), 1);
    else
      unsetenv("LOCPATH");
  }

  // Load returns nullopt rather than failing, so the calling test can skip when the locale cannot
  // be built.
  static std::optional<TFormatSettings> Load(const std::string& ASource, const std::string& ACharmap) {
    if (!BuildLocale(ASource, ACharmap)) return std::nullopt;
    return TFormatSettings::Create(ASource + "." + ACharmap);
  }

  // The afternoon hour makes a 12-hour clock print PM. The one-digit day and month show zero
  // padding, and the weekday checks the day names.
  const TDateTime FMoment = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);

 private:
  static inline std::optional<std::string> FOldLocPath;
};

constexpr const char* kNoLocaleSources = "locale sources or localedef missing (Debian package locales)";

// From the layout tables in the Format tests, CurrencyFormat 3 puts the currency after the amount
// with a space ("1.00 $"), and NegCurrFormat 8 gives "-1.00 $".
TEST_F(LocaleSettings, German) {
  const std::optional<TFormatSettings> de = Load("de_DE", "UTF-8");
  if (!de) GTEST_SKIP() << kNoLocaleSources;
  EXPECT_EQ(de->DecimalSeparator, ",");
  EXPECT_EQ(de->ThousandSeparator, ".");
  EXPECT_EQ(de->CurrencyString, "\u20AC");
  EXPECT_EQ(de->CurrencyFormat, 3);
  EXPECT_EQ(de->NegCurrFormat, 8);
  EXPECT_EQ(de->CurrencyDecimals, 2);
  // The slash in the pattern stands for DateSeparator, which is why the German output below shows
  // dots.
  EXPECT_EQ(de->ShortDateFormat, "dd/mm/yyyy");
  EXPECT_EQ(de->DateSeparator, ".");
  EXPECT_EQ(de->LongDateFormat, "dddd d. mmmm yyyy");
  EXPECT_EQ(de->LongTimeFormat, "hh:nn:ss");
  EXPECT_EQ(de->ShortTimeFormat, "hh:nn");
  EXPECT_EQ(de->TimeSeparator, ":");
  EXPECT_EQ(de->ShortDayNames[0], "So");
  EXPECT_EQ(de->LongDayNames[2], "Dienstag");
  EXPECT_EQ(de->ShortMonthNames[2], "M\u00E4r");
  EXPECT_EQ(de->LongMonthNames[2], "M\u00E4rz");

  EXPECT_EQ(DateTimeToStr(FMoment, *de), "05.03.2024 14:07:09");
  EXPECT_EQ(FormatDateTime("dddddd", FMoment, *de), "Dienstag 5. M\u00E4rz 2024");
  // -1234.5 under %m follows layout 8, giving "-1.234,50 €", while %n prints no currency.
  EXPECT_EQ(Format("%m|%n", {-1234.5, 1234.5}, *de), "-1.234,50 \u20AC|1.234,50");
}

TEST_F(LocaleSettings, AmericanEnglishUsesTheTwelveHourClock) {
  const std::optional<TFormatSettings> us = Load("en_US", "UTF-8");
  if (!us) GTEST_SKIP() << kNoLocaleSources;
  EXPECT_EQ(us->ShortDateFormat, "mm/dd/yyyy");
  // The trailing "ampm" token selects the 12-hour clock with the TimeAMString or TimePMString
  // suffix.
  EXPECT_EQ(us->LongTimeFormat, "hh:nn:ss ampm");
  EXPECT_EQ(us->ShortTimeFormat, "hh:nn ampm");
  EXPECT_EQ(us->LongDateFormat, "dddd mmmm d yyyy");
  EXPECT_EQ(us->TimePMString, "PM");
  EXPECT_EQ(us->CurrencyString, "$");
  EXPECT_EQ(us->CurrencyFormat, 0);
  EXPECT_EQ(us->NegCurrFormat, 1);
  EXPECT_EQ(DateTimeToStr(FMoment, *us), "03/05/2024 02:07:09 PM");
  // NegCurrFormat 1 places the minus before the currency sign.
  EXPECT_EQ(Format("%m", {-5.0}, *us), "-$5.00");
}

TEST_F(LocaleSettings, FrenchGroupsWithANarrowNoBreakSpace) {
  const std::optional<TFormatSettings> fr = Load("fr_FR", "UTF-8");
  if (!fr) GTEST_SKIP() << kNoLocaleSources;
  EXPECT_EQ(fr->ThousandSeparator, "\u202F");
  EXPECT_EQ(fr->ShortDateFormat, "dd/mm/yyyy");
  EXPECT_EQ(fr->DateSeparator, "/");
  EXPECT_EQ(fr->LongMonthNames[11], "d\u00E9cembre");
  // The separator is one UTF-16 unit although it takes three bytes.
  EXPECT_EQ(Format("%14n", {1234567.5}, *fr), "  1\u202F234\u202F567,50");
}

// The kanji units are kept as literal text in the patterns, and yen amounts use no decimals.
TEST_F(LocaleSettings, JapaneseKeepsLiteralUnitsInThePatterns) {
  const std::optional<TFormatSettings> ja = Load("ja_JP", "UTF-8");
  if (!ja) GTEST_SKIP() << kNoLocaleSources;
  EXPECT_EQ(ja->ShortDateFormat, "yyyy\u5E74mm\u6708dd\u65E5");
  EXPECT_EQ(ja->LongTimeFormat, "hh\u6642nn\u5206ss\u79D2");
  EXPECT_EQ(ja->ShortTimeFormat, "hh\u6642nn\u5206");
  EXPECT_EQ(ja->DateSeparator, "/") << "no uniform separator between the fields";
  EXPECT_EQ(ja->ShortMonthNames[2], "3\u6708") << "the padding blank is trimmed";
  EXPECT_EQ(ja->CurrencyDecimals, 0);
  EXPECT_EQ(ja->NegCurrFormat, 2);
  EXPECT_EQ(DateTimeToStr(FMoment, *ja), "2024\u5E7403\u670805\u65E5 14\u664207\u520609\u79D2");
}

// The locale is compiled with an 8-bit charmap, and its month name must still come out as UTF-8.
TEST_F(LocaleSettings, EightBitLocaleTextIsConvertedToUtf8) {
  const std::optional<TFormatSettings> latin1 = Load("de_DE", "ISO-8859-1");
  if (!latin1) GTEST_SKIP() << kNoLocaleSources;
  EXPECT_EQ(latin1->LongMonthNames[2], "M\u00E4rz");
  EXPECT_EQ(latin1->CurrencyString, "EUR");
  EXPECT_EQ(latin1->DecimalSeparator, ",");
}

TEST_F(LocaleSettings, EnvironmentChoosesEachCategory) {
  // Both locales must be built, because the environment below names them.
  if (!BuildLocale("de_DE", "UTF-8") || !BuildLocale("en_US", "UTF-8")) GTEST_SKIP() << kNoLocaleSources;
  {
    // LC_ALL is unset, since it would override every category. LANG supplies the numeric settings,
    // LC_MONETARY overrides the currency, and LC_TIME=C keeps the invariant dates and names.
    const ScopedEnvironment environment({{"LC_ALL", nullptr},
                                         {"LANG", "de_DE.UTF-8"},
                                         {"LC_NUMERIC", nullptr},
                                         {"LC_MONETARY", "en_US.UTF-8"},
                                         {"LC_TIME", "C"}});
    // Create with no argument reads the categories from the environment.
    const TFormatSettings mixed = TFormatSettings::Create();
    EXPECT_EQ(mixed.DecimalSeparator, ",");
    EXPECT_EQ(mixed.CurrencyString, "$");
    EXPECT_EQ(mixed.ShortDateFormat, "mm/dd/yyyy") << "a C category keeps the invariant values";
    EXPECT_EQ(mixed.LongMonthNames[2], "March");
  }
  {
    // LC_ALL takes precedence over both LANG and LC_TIME.
    const ScopedEnvironment environment({{"LC_ALL", "de_DE.UTF-8"}, {"LANG", "en_US.UTF-8"}, {"LC_TIME", "C"}});
    EXPECT_EQ(TFormatSettings::Create().ShortDateFormat, "dd/mm/yyyy") << "LC_ALL overrides every category";
  }
}

}  // namespace
}  // namespace didu
