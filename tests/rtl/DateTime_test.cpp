/*
 * Tests `TDateTime`, a double whose integer part counts days from 1899-12-30 and whose fraction is
 * the time of day. The tests cover encoding and decoding with their range checks, the sign rule
 * for times on negative dates, millisecond rounding, weekdays, conversion from `system_clock` to
 * UTC and local time, and `FormatDateTime` patterns with their settings. `ScopedTimeZone` swaps
 * the process's `TZ` for one block and restores it afterwards. `FormatDateTimeTest` supplies one
 * fixed moment and default settings that individual tests may edit.
 */
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <diduzedido/rtl/DateTime.h>
#include <diduzedido/rtl/Exceptions.h>

namespace didu {
namespace {

// `TCalendarDay` pairs a calendar date with the serial that `EncodeDate` must give for it and that
// `DecodeDate` must turn back into it.
struct TCalendarDay {
  int Year;
  int Month;
  int Day;
  double Serial;
};

TEST(EncodeDate, CountsDaysFromTheEndOf1899) {
  // Serial 61 for 1900-03-01 counts 29 days in January after day 2 and 28 in February, so 1900 is
  // not a leap year. Dates before 1899-12-30 are negative, down to `MinDateTime` for 0001-01-01.
  const TCalendarDay days[] = {
      {1899, 12, 30, 0},   {1899, 12, 31, 1},    {1899, 12, 29, -1},    {1900, 3, 1, 61},       {1970, 1, 1, 25569},
      {2000, 1, 1, 36526}, {2024, 2, 29, 45351}, {1600, 3, 1, -109511}, {1, 1, 1, MinDateTime}, {9999, 12, 31, 2958465},
  };
  for (const TCalendarDay& d : days) {
    SCOPED_TRACE(std::to_string(d.Year) + "-" + std::to_string(d.Month) + "-" + std::to_string(d.Day));
    // Exact comparison is sound here because whole day counts are represented exactly in a double.
    EXPECT_EQ(static_cast<double>(EncodeDate(d.Year, d.Month, d.Day)), d.Serial);
    int year, month, day;
    DecodeDate(TDateTime(d.Serial), year, month, day);
    EXPECT_EQ(year, d.Year);
    EXPECT_EQ(month, d.Month);
    EXPECT_EQ(day, d.Day);
  }
}

TEST(EncodeDate, RejectsDaysThatDoNotExist) {
  // These cases cover a non-leap year, a century that is not a leap year, years outside 1 to 9999,
  // month 13, month 0, day 0, and April 31. By contrast, 2000 passes the 400-year rule, as checked
  // after the loop.
  const int invalid[][3] = {{2023, 2, 29}, {1900, 2, 29}, {0, 1, 1},    {10000, 1, 1},
                            {2024, 13, 1}, {2024, 0, 1},  {2024, 1, 0}, {2024, 4, 31}};
  for (const auto& d : invalid) {
    TDateTime result;
    EXPECT_FALSE(TryEncodeDate(d[0], d[1], d[2], result));
    try {
      EncodeDate(d[0], d[1], d[2]);
      ADD_FAILURE() << d[0] << "-" << d[1] << "-" << d[2] << " was accepted";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "Invalid argument to date encode");
    }
  }
  TDateTime leap;
  EXPECT_TRUE(TryEncodeDate(2000, 2, 29, leap));
}

TEST(EncodeTime, IsTheFractionOfADay) {
  EXPECT_EQ(static_cast<double>(EncodeTime(12, 0, 0, 0)), 0.5);
  EXPECT_EQ(static_cast<double>(EncodeTime(6, 0, 0, 0)), 0.25);
  // This is one millisecond short of a full day. Since that fraction is not exact in binary, the
  // check allows ULP-level tolerance.
  EXPECT_DOUBLE_EQ(EncodeTime(23, 59, 59, 999), (MSecsPerDay - 1) / static_cast<double>(MSecsPerDay));
  // Each case puts one field one past its range, or makes the hour negative.
  const int invalid[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
  for (const auto& t : invalid) {
    try {
      EncodeTime(t[0], t[1], t[2], t[3]);
      ADD_FAILURE() << "accepted " << t[0] << ":" << t[1] << ":" << t[2] << "." << t[3];
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "Invalid argument to time encode");
    }
  }
}

TEST(EncodeDateTime, NegativeDatesCarryTheTimeAsAbsoluteFraction) {
  // On a negative date the time is added away from zero. Day -1 at 06:00 is -1 - 0.25 = -1.25, not
  // -0.75, while day 0 at 18:00 is plainly 0.75.
  EXPECT_EQ(static_cast<double>(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0)), -1.25);
  EXPECT_EQ(static_cast<double>(EncodeDateTime(1899, 12, 30, 18, 0, 0, 0)), 0.75);
  int year, month, day, hour, minute, second, ms;
  DecodeDateTime(TDateTime(-1.25), year, month, day, hour, minute, second, ms);
  EXPECT_EQ((std::array{year, month, day, hour, minute, second, ms}), (std::array{1899, 12, 29, 6, 0, 0, 0}));
  DecodeDateTime(EncodeDateTime(1700, 6, 15, 13, 45, 30, 250), year, month, day, hour, minute, second, ms);
  EXPECT_EQ((std::array{year, month, day, hour, minute, second, ms}), (std::array{1700, 6, 15, 13, 45, 30, 250}));
}

TEST(DecodeTime, RoundsToMillisecondsAndCarriesIntoTheNextDay) {
  int hour, minute, second, ms;
  DecodeTime(EncodeDateTime(2024, 3, 5, 23, 59, 59, 999), hour, minute, second, ms);
  EXPECT_EQ((std::array{hour, minute, second, ms}), (std::array{23, 59, 59, 999}));

  // 1e-10 days is about 8.6 microseconds. It rounds up to 00:00:00.000, and the date moves forward
  // with it, from day 0 to 1899-12-31.
  const TDateTime almostMidnight(1.0 - 1e-10);
  DecodeTime(almostMidnight, hour, minute, second, ms);
  EXPECT_EQ((std::array{hour, minute, second, ms}), (std::array{0, 0, 0, 0}));
  int year, month, day;
  DecodeDate(almostMidnight, year, month, day);
  EXPECT_EQ((std::array{year, month, day}), (std::array{1899, 12, 31}));
}

TEST(DecodeDate, ValuesOutsideTheCalendarAreErrors) {
  // 3e6 lies beyond 9999-12-31 (serial 2958465), and `MinDateTime - 1` lies before year 1. NaN and
  // infinity have no day at all.
  const double invalid[] = {3e6, MinDateTime - 1, 1e300, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()};
  for (double value : invalid) {
    int year, month, day;
    EXPECT_THROW(DecodeDate(TDateTime(value), year, month, day), EConvertError) << value;
    EXPECT_THROW(FormatDateTime("yyyy", TDateTime(value), TFormatSettings::Invariant()), EConvertError) << value;
  }
  try {
    DateTimeToStr(TDateTime(3e6), TFormatSettings::Invariant());
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'3000000' is not a valid date and time");
  }
  // The first half of day 1 still belongs to 0001-01-01.
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh", TDateTime(MinDateTime - 0.5), TFormatSettings::Invariant()),
            "0001-01-01 12");
}

TEST(DayOfWeek, CountsFromSunday) {
  // Days run from 1 for Sunday to 7 for Saturday. 1899-12-24 is serial -6, which checks the
  // weekday calculation for negative serials.
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 1)), 2);    // Monday
  EXPECT_EQ(DayOfWeek(TDateTime(0)), 7);              // 1899-12-30, Saturday
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 24)), 1);  // a negative date, Sunday
}

// `setenv` changes the environment of the whole process, and `tzset` makes the C library read the
// new `TZ` before the next conversion.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* AZone) {
    if (const char* old = std::getenv("TZ")) FOld = old;
    setenv("TZ", AZone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (FOld)
      setenv("TZ", FOld->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  // This is empty when `TZ` was unset, so the destructor removes `TZ` instead of setting it to an
  // empty value.
  std::optional<std::string> FOld;
};

TEST(ClockConversions, UniversalAndLocalTime) {
  using namespace std::chrono;
  const system_clock::time_point epoch{};
  // `UnixDateDelta` is the serial of 1970-01-01 (25569 in the table above), and 36 hours adds 1.5
  // days.
  EXPECT_EQ(static_cast<double>(ToUtcDateTime(epoch)), UnixDateDelta);
  EXPECT_EQ(static_cast<double>(ToUtcDateTime(epoch + hours(36))), UnixDateDelta + 1.5);
  // -1500 microseconds becomes -2 ms, not -1 ms, which gives .998 on the last day of 1969.
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", ToUtcDateTime(epoch - microseconds(1500)),
                           TFormatSettings::Invariant()),
            "1969-12-31 23:59:59.998")
      << "sub-millisecond parts are dropped, towards the past";
  // Before 1899 the serial is negative, and the clock conversion must follow the same time-sign
  // rule as `EncodeDateTime`.
  const auto before1899 = sys_days{year{1800} / 1 / 1} + hours(12);
  EXPECT_EQ(static_cast<double>(ToUtcDateTime(before1899)),
            static_cast<double>(EncodeDateTime(1800, 1, 1, 12, 0, 0, 0)));

  // In POSIX `TZ` syntax the offset is what is added to local time to reach UTC, so `-2` means two
  // hours east.
  const ScopedTimeZone zone("XST-2");  // two hours east of UTC
  // Two hours is 2/24 of a day. `EXPECT_DOUBLE_EQ` allows for that fraction being inexact.
  EXPECT_DOUBLE_EQ(ToLocalDateTime(epoch), UnixDateDelta + 2.0 / 24);
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", ToLocalDateTime(epoch + milliseconds(1234)),
                           TFormatSettings::Invariant()),
            "1970-01-01 02:00:01.234");
}

TEST(ClockConversions, AZoneChangedWithinOneSecondTakesEffect) {
  using namespace std::chrono;
  // Both conversions take the same instant, so any difference between them comes only from `TZ`.
  // The expected difference is 2 + 3 = 5 hours.
  const system_clock::time_point moment = sys_days{year{2024} / 5 / 6} + hours(7) + milliseconds(250);
  double east = 0;
  double west = 0;
  {
    const ScopedTimeZone zone("XST-2");
    east = ToLocalDateTime(moment);
  }
  {
    const ScopedTimeZone zone("YST+3");  // three hours west of UTC
    west = ToLocalDateTime(moment);
  }
  EXPECT_NEAR((east - west) * 24, 5.0, 1e-6) << "the second is the same, the zone is not";
}

// Moments of one second share a text only where the pattern cannot tell them apart.
TEST(AppendFormattedDateTime, GivesFormatDateTimeForEveryMomentOfASecond) {
  const TDateTime noon = EncodeDateTime(2024, 5, 6, 12, 0, 0, 0);
  const TDateTime midnight = EncodeDate(2024, 5, 6);
  const struct {
    std::string_view Pattern;
    TDateTime First;
    TDateTime Second;
  } cases[] = {
      {"c", noon, TDateTime(noon + 0.4 / 86400)},
      // Moments within a millisecond of the second's edges round to the millisecond first.
      {"c", noon, TDateTime(noon + 0.9994 / 86400)},
      {"c", noon, TDateTime(noon + 0.9996 / 86400)},
      {"c", noon, TDateTime(noon - 0.0004 / 86400)},
      {"c", noon, TDateTime(noon - 0.0006 / 86400)},
      {"hh:nn:ss.zzz", noon, TDateTime(noon + 0.4 / 86400)},
      {"c", TDateTime(midnight + 0.5 / 86400), midnight},  // "c" omits the time at midnight only
      {"yyyy", TDateTime(-1.25), TDateTime(-1.25 + 0.4 / 86400)},
  };
  // Each case holds two moments of one second. Starting the text with `<` checks that
  // `AppendFormattedDateTime` appends rather than overwrites.
  for (const auto& testCase : cases) {
    for (const TDateTime moment : {testCase.First, testCase.Second}) {
      std::string text = "<";
      AppendFormattedDateTime(text, testCase.Pattern, moment);
      EXPECT_EQ(text, "<" + FormatDateTime(testCase.Pattern, moment)) << testCase.Pattern;
    }
  }
}

TEST(ClockConversions, NowIsTodayInBothZones) {
  // Both clocks are read separately. The difference between them is the zone offset plus the time
  // between the two calls, which is under a day.
  const double local = Now();
  const double utc = NowUTC();
  EXPECT_LT(std::fabs(local - utc), 1.0);
  // This lower bound only shows that the clock returned a real current date.
  EXPECT_GT(utc, static_cast<double>(EncodeDate(2020, 1, 1)));
}

// `FMoment` is Tuesday 2024-03-05 14:07:09.045. Its single-digit day, month, minute and second
// show where padding happens.
class FormatDateTimeTest : public ::testing::Test {
 protected:
  std::string Render(std::string_view APattern) const { return FormatDateTime(APattern, FMoment, FSettings); }

  TFormatSettings FSettings;  // invariant values
  TDateTime FMoment = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
};

TEST_F(FormatDateTimeTest, PatternLetters) {
  // Letters are read without regard to case. `mm` means minutes after an hour and months
  // otherwise. Five `d`'s give the short date and six or more give the long date. One `y` gives
  // two digits. An empty pattern acts as `c`. Quoted text is copied, and an unclosed quote runs to
  // the end. An unknown letter or a UTF-8 byte is copied unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"yyyy-mm-dd hh:nn:ss.zzz", "2024-03-05 14:07:09.045"},
      {"d/m/yy", "5/3/24"},
      {"dd mmm yyyy", "05 Mar 2024"},
      {"dddd, mmmm d", "Tuesday, March 5"},
      {"ddd", "Tue"},
      {"DD-MM-YYYY", "05-03-2024"},
      {"hh:mm", "14:07"},
      {"hh 'h' mm", "14 h 07"},
      {"mm", "03"},
      {"h:m:s", "14:7:9"},
      {"z", "45"},
      {"ddddd", "03/05/2024"},
      {"dddddd", "Tuesday, 05 March 2024"},
      {"dddddddddd", "Tuesday, 05 March 2024"},
      {"yyyyyyyy", "2024"},
      {"y", "24"},
      {"t", "14:07"},
      {"tt", "14:07:09"},
      {"c", "03/05/2024 14:07:09"},
      {"", "03/05/2024 14:07:09"},
      {"'yyyy' yyyy", "yyyy 2024"},
      {"\"hh\"hh", "hh14"},
      {"'abc", "abc"},
      {"\"", ""},
      {"x", "x"},
      {"\xE2\x82\xAC yyyy", "\xE2\x82\xAC 2024"},
  };
  for (const auto& [pattern, expected] : cases) EXPECT_EQ(Render(pattern), expected) << pattern;
}

TEST_F(FormatDateTimeTest, TwelveHourClock) {
  // An am/pm marker after the hour makes that hour 12-hour, and the marker's case follows the
  // pattern. `ampm` prints the settings string instead. A marker placed before the hour leaves it
  // at 24-hour. `am` on its own is not a marker, so it renders as a literal `a` followed by month
  // 3.
  const std::pair<const char*, const char*> cases[] = {
      {"h:nn am/pm", "2:07 pm"}, {"h:nn AM/PM", "2:07 PM"},  {"h:nn Am/Pm", "2:07 Pm"},
      {"h a/p", "2 p"},          {"H A/P", "2 P"},           {"hh ampm", "02 PM"},
      {"ampm hh", "PM 14"},      {"hh 'am/pm'", "14 am/pm"}, {"am", "a3"},
  };
  for (const auto& [pattern, expected] : cases) EXPECT_EQ(Render(pattern), expected) << pattern;
  // Hour 0 shows as 12 am and hour 12 as 12 pm.
  EXPECT_EQ(FormatDateTime("h am/pm", EncodeTime(0, 30, 0, 0), FSettings), "12 am");
  EXPECT_EQ(FormatDateTime("h am/pm", EncodeTime(12, 0, 0, 0), FSettings), "12 pm");
}

TEST_F(FormatDateTimeTest, SeparatorsAndNamesComeFromTheSettings) {
  // In a pattern, `/` and `:` become the settings' date and time separators. `ShortMonthNames` is
  // indexed from 0, so index 2 is March.
  FSettings.DateSeparator = ".";
  FSettings.TimeSeparator = "-";
  FSettings.ShortMonthNames[2] = "M\u00E4r";
  FSettings.TimePMString = "nachm.";
  EXPECT_EQ(Render("dd/mm/yyyy hh:nn"), "05.03.2024 14-07");
  EXPECT_EQ(Render("mmm h ampm"), "M\u00E4r 2 nachm.");
}

TEST_F(FormatDateTimeTest, DateTimeToStrLeavesOutMidnight) {
  // Only an exact midnight drops the time; 1 ms past midnight still shows 00:00:00.
  EXPECT_EQ(DateTimeToStr(FMoment, FSettings), "03/05/2024 14:07:09");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5), FSettings), "03/05/2024");
  EXPECT_EQ(DateTimeToStr(TDateTime(0), FSettings), "12/30/1899");
  EXPECT_EQ(DateTimeToStr(EncodeDateTime(2024, 3, 5, 0, 0, 0, 1), FSettings), "03/05/2024 00:00:00");
  EXPECT_EQ(DateToStr(FMoment, FSettings), "03/05/2024");
  EXPECT_EQ(TimeToStr(FMoment, FSettings), "14:07:09");
}

TEST_F(FormatDateTimeTest, EarlyYearsArePadded) {
  // Year 5 is padded to four digits for `yyyy` and to two for `yy`.
  const TDateTime early = EncodeDate(5, 7, 9);
  EXPECT_EQ(FormatDateTime("yyyy yy", early, FSettings), "0005 05");
}

TEST_F(FormatDateTimeTest, SettingsPatternsThatNameEachOtherStillEnd) {
  // In this trace, a format named inside a settings pattern renders as nothing. `c` expands to `[`
  // + `` + ` ` + `` + ` ` + `` + `]`, then a space, then `<` + `` + ` ` + `` + `>`, which gives `[
  // ] < >`.
  FSettings.ShortDateFormat = "[c ddddd t]";
  FSettings.LongTimeFormat = "<tt c>";
  FSettings.ShortTimeFormat = "t";
  EXPECT_EQ(Render("c"), "[  ] < >");
  // `t` names `ShortTimeFormat`, which is itself `t`, so it adds nothing after the `|`.
  EXPECT_EQ(Render("ddddd|t"), "[  ]|");
}

}  // namespace
}  // namespace didu
