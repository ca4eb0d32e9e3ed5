// TDateTime: a point in time as days since 1899-12-30, the fraction being the time of
// day. For negative values the date is the integral part and the time of day the
// absolute fraction: -1.25 is 1899-12-29 06:00. The usable range is 0001-01-01 to
// 9999-12-31; decoding or formatting a value outside it (or not a number) raises
// EConvertError. Times resolve to milliseconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include <diduzedido/rtl/FormatSettings.h>

namespace didu {

class TDateTime {
 public:
  constexpr TDateTime() noexcept = default;
  constexpr explicit TDateTime(double AValue) noexcept : FValue(AValue) {}
  constexpr operator double() const noexcept { return FValue; }

 private:
  double FValue = 0.0;
};

inline constexpr double MinDateTime = -693593.0;         // 0001-01-01 00:00
inline constexpr double MaxDateTime = 2958465.99999999;  // 9999-12-31 23:59:59.999
inline constexpr double UnixDateDelta = 25569.0;         // 1970-01-01
inline constexpr int64_t MSecsPerDay = 86400000;

bool IsLeapYear(int AYear) noexcept;
int DaysInAMonth(int AYear, int AMonth) noexcept;  // 0 for a month outside 1..12

// Encoding raises EConvertError for a field out of range (year 1..9999, month 1..12, day
// within the month; hour < 24, minute and second < 60, millisecond < 1000).
bool TryEncodeDate(int AYear, int AMonth, int ADay, TDateTime& AResult) noexcept;
bool TryEncodeTime(int AHour, int AMin, int ASec, int AMSec, TDateTime& AResult) noexcept;
TDateTime EncodeDate(int AYear, int AMonth, int ADay);
TDateTime EncodeTime(int AHour, int AMin, int ASec, int AMSec);
TDateTime EncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMin, int ASec, int AMSec);

// A time of day that rounds to 24:00:00.000 belongs to the next day.
void DecodeDate(TDateTime ADateTime, int& AYear, int& AMonth, int& ADay);
void DecodeTime(TDateTime ADateTime, int& AHour, int& AMin, int& ASec, int& AMSec);
void DecodeDateTime(TDateTime ADateTime, int& AYear, int& AMonth, int& ADay, int& AHour, int& AMin, int& ASec,
                    int& AMSec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime ADateTime);

TDateTime Now();     // local time
TDateTime NowUTC();  // universal time
// A system clock reading in local time, or in universal time; sub-millisecond parts are
// dropped.
TDateTime ToLocalDateTime(std::chrono::system_clock::time_point ATime);
TDateTime ToUtcDateTime(std::chrono::system_clock::time_point ATime);
// The system clock reading of a local time, to the millisecond; the converse of
// ToLocalDateTime. A local time that a clock change skips or repeats is read as the C
// library's mktime reads it.
std::chrono::system_clock::time_point FromLocalDateTime(TDateTime ALocal);

// Pattern letters (case-insensitive):
//   c        ShortDateFormat, a blank and LongTimeFormat; no time at exactly midnight
//   d dd     day of the month, without / with leading zero
//   ddd dddd short / long day name       ddddd dddddd  ShortDateFormat / LongDateFormat
//   m mm     month, without / with leading zero; minutes when right after h or hh
//   mmm mmmm short / long month name
//   yy yyyy  two-digit / four-digit year
//   h hh     hour (12-hour clock when am/pm, a/p or ampm follows), n nn minute,
//   s ss     second, z zzz millisecond
//   t tt     ShortTimeFormat / LongTimeFormat
//   am/pm a/p  "am"/"pm" or "a"/"p" in the case written; ampm  TimeAMString/TimePMString
//   /  :     DateSeparator / TimeSeparator
//   'x' "x"  literal text (an unterminated quote runs to the end); anything else is copied
// An empty pattern means "c". The settings' own patterns nest one level deep.
std::string FormatDateTime(std::string_view AFormat, TDateTime ADateTime,
                           const TFormatSettings& ASettings = FormatSettings());
std::string DateTimeToStr(TDateTime ADateTime, const TFormatSettings& ASettings = FormatSettings());
// FormatDateTime(AFormat, ADateTime) with the user's settings, appended to AOutput. The text
// is remembered per thread for the second it shows, so a stream of entries stamped with the
// current time formats it once a second; patterns that show milliseconds are never reused.
void AppendFormattedDateTime(std::string& AOutput, std::string_view AFormat, TDateTime ADateTime);
std::string DateToStr(TDateTime ADateTime, const TFormatSettings& ASettings = FormatSettings());
std::string TimeToStr(TDateTime ADateTime, const TFormatSettings& ASettings = FormatSettings());

}  // namespace didu
