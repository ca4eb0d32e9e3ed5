#include <time.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <type_traits>

#include <diduzedido/rtl/DateTime.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/FormatFloat.h>

#include "rtl/ForkSafeMutex.h"
#include "rtl/FormattedDateTime.h"
#include "rtl/Immortal.h"
#include "rtl/ThreadLocalSlot.h"

namespace didu {

namespace {

constexpr int64_t kUnixDay = 25569;  // 1970-01-01 as a day count since 1899-12-30

// Proleptic Gregorian calendar on day counts since 1970-01-01, after Howard Hinnant's
// days_from_civil / civil_from_days.
int64_t DaysFromCivil(int64_t AYear, int AMonth, int ADay) noexcept {
  AYear -= AMonth <= 2;
  const int64_t era = (AYear >= 0 ? AYear : AYear - 399) / 400;
  const auto yearOfEra = static_cast<int64_t>(AYear - era * 400);
  const int64_t dayOfYear = (153 * (AMonth + (AMonth > 2 ? -3 : 9)) + 2) / 5 + ADay - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

struct TCivilDate {
  int64_t Year;
  int Month;
  int Day;
};

TCivilDate CivilFromDays(int64_t ADays) noexcept {
  ADays += 719468;
  const int64_t era = (ADays >= 0 ? ADays : ADays - 146096) / 146097;
  const int64_t dayOfEra = ADays - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // March = 0
  const auto day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  const auto month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  return {yearOfEra + era * 400 + (month <= 2), month, day};
}

int64_t FloorDiv(int64_t AValue, int64_t ADivisor) noexcept {
  const int64_t quotient = AValue / ADivisor;
  return quotient * ADivisor > AValue ? quotient - 1 : quotient;
}

// The date counts whole days; the time of day is added to it, or subtracted from a
// negative date, so that the integral part stays the date.
TDateTime ComposeDateTime(int64_t ADay, int64_t AMilliseconds) noexcept {
  const double time = static_cast<double>(AMilliseconds) / static_cast<double>(MSecsPerDay);
  const auto day = static_cast<double>(ADay);
  return TDateTime(ADay < 0 ? day - time : day + time);
}

struct TDateTimeParts {
  int Year;
  int Month;
  int Day;
  int Hour;
  int Minute;
  int Second;
  int MilliSecond;
  int WeekDay;  // 0 = Sunday

  bool IsMidnight() const { return Hour == 0 && Minute == 0 && Second == 0 && MilliSecond == 0; }
};

[[noreturn]] void RaiseInvalidDateTime(double AValue) {
  throw EConvertError(
      FormatMessage(messages::SInvalidDateTimeFloat, {FloatToStr(AValue, TFormatSettings::Invariant())}));
}

TDateTimeParts Decompose(TDateTime ADateTime) {
  const double value = ADateTime;
  // Far outside the calendar (or not a number): reject before any integer conversion.
  if (!(std::fabs(value) < 1e7)) RaiseInvalidDateTime(value);
  double whole;
  const double fraction = std::modf(value, &whole);
  auto day = static_cast<int64_t>(whole);
  int64_t milliseconds = std::llround(std::fabs(fraction) * static_cast<double>(MSecsPerDay));
  if (milliseconds >= MSecsPerDay) {
    ++day;
    milliseconds -= MSecsPerDay;
  }
  const TCivilDate date = CivilFromDays(day - kUnixDay);
  if (date.Year < 1 || date.Year > 9999) RaiseInvalidDateTime(value);
  const auto ms = static_cast<int>(milliseconds);
  return {static_cast<int>(date.Year),
          date.Month,
          date.Day,
          ms / 3600000,
          ms / 60000 % 60,
          ms / 1000 % 60,
          ms % 1000,
          static_cast<int>(((day % 7) + 13) % 7)};
}

char LowerAscii(char AChar) { return AChar >= 'A' && AChar <= 'Z' ? static_cast<char>(AChar + 32) : AChar; }

bool StartsWithText(std::string_view AText, size_t APos, std::string_view APrefix) {
  if (AText.size() - APos < APrefix.size()) return false;
  for (size_t i = 0; i < APrefix.size(); ++i)
    if (LowerAscii(AText[APos + i]) != APrefix[i]) return false;
  return true;
}

// A quoted literal starting at APos: its text and the position after the closing quote.
// An unterminated one runs to the end.
struct TQuoted {
  std::string_view Text;
  size_t Next;
};

TQuoted ReadQuoted(std::string_view APattern, size_t APos) {
  const size_t close = APattern.find(APattern[APos], APos + 1);
  if (close == std::string_view::npos) return {APattern.substr(APos + 1), APattern.size()};
  return {APattern.substr(APos + 1, close - APos - 1), close + 1};
}

// Length of the 12-hour marker at APos ("am/pm", "a/p" or "ampm"), 0 when there is none.
size_t TwelveHourMarkerLength(std::string_view APattern, size_t APos) {
  if (StartsWithText(APattern, APos, "am/pm")) return 5;
  if (StartsWithText(APattern, APos, "a/p")) return 3;
  if (StartsWithText(APattern, APos, "ampm")) return 4;
  return 0;
}

// Writes a pattern for one decomposed value. The settings' own patterns (c, ddddd,
// dddddd, t, tt) are written through the same writer one level deeper; below that they
// are left out, so patterns that name each other cannot recurse without end.
class TDateTimeWriter {
 public:
  TDateTimeWriter(const TDateTimeParts& AParts, const TFormatSettings& ASettings, std::string& AOut)
      : FParts(AParts), FSettings(ASettings), FOut(AOut) {}

  void Write(std::string_view APattern, int ANesting) {
    const size_t lastMarker = LastTwelveHourMarker(APattern);
    char lastSpecifier = 0;
    size_t pos = 0;
    while (pos < APattern.size()) {
      const char c = APattern[pos];
      const char lower = LowerAscii(c);
      if (c == '"' || c == '\'') {
        const TQuoted quoted = ReadQuoted(APattern, pos);
        FOut += quoted.Text;
        pos = quoted.Next;
      } else if (std::string_view("cdmyhnszt").find(lower) != std::string_view::npos) {
        const size_t count = RunLength(APattern, pos);
        const bool twelveHour = lastMarker != std::string_view::npos && lastMarker > pos;
        WriteSpecifier(lower, count, lastSpecifier == 'h', twelveHour, ANesting);
        lastSpecifier = lower;
        pos += count;
      } else if (const size_t marker = lower == 'a' ? TwelveHourMarkerLength(APattern, pos) : 0; marker > 0) {
        WriteMarker(APattern.substr(pos, marker));
        lastSpecifier = 'a';
        pos += marker;
      } else {
        if (c == '/')
          FOut += FSettings.DateSeparator;
        else if (c == ':')
          FOut += FSettings.TimeSeparator;
        else
          FOut += c;
        ++pos;
      }
    }
  }

 private:
  static constexpr int kMaxNesting = 1;

  static size_t RunLength(std::string_view APattern, size_t APos) {
    const char letter = LowerAscii(APattern[APos]);
    size_t end = APos + 1;
    while (end < APattern.size() && LowerAscii(APattern[end]) == letter) ++end;
    return end - APos;
  }

  static size_t LastTwelveHourMarker(std::string_view APattern) {
    size_t last = std::string_view::npos;
    for (size_t pos = 0; pos < APattern.size();) {
      if (APattern[pos] == '"' || APattern[pos] == '\'') {
        pos = ReadQuoted(APattern, pos).Next;
      } else if (const size_t marker = TwelveHourMarkerLength(APattern, pos); marker > 0) {
        last = pos;
        pos += marker;
      } else {
        ++pos;
      }
    }
    return last;
  }

  void WriteNested(std::string_view APattern, int ANesting) {
    if (ANesting < kMaxNesting) Write(APattern, ANesting + 1);
  }

  void WriteNumber(int AValue, int AMinDigits) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue);
    const auto length = static_cast<int>(result.ptr - buffer);
    if (length < AMinDigits) FOut.append(static_cast<size_t>(AMinDigits - length), '0');
    FOut.append(buffer, result.ptr);
  }

  void WriteSpecifier(char ALetter, size_t ACount, bool AAfterHour, bool ATwelveHour, int ANesting) {
    const int padded = ACount >= 2 ? 2 : 1;
    switch (ALetter) {
      case 'c':
        if (ANesting >= kMaxNesting) break;
        WriteNested(FSettings.ShortDateFormat, ANesting);
        if (!FParts.IsMidnight()) {
          FOut += ' ';
          WriteNested(FSettings.LongTimeFormat, ANesting);
        }
        break;
      case 'd': WriteDay(ACount, ANesting); break;
      case 'm':
        if (AAfterHour && ACount <= 2)
          WriteNumber(FParts.Minute, padded);
        else
          WriteMonth(ACount);
        break;
      case 'y':
        if (ACount <= 2)
          WriteNumber(FParts.Year % 100, 2);
        else
          WriteNumber(FParts.Year, 4);
        break;
      case 'h': WriteNumber(ATwelveHour ? (FParts.Hour + 11) % 12 + 1 : FParts.Hour, padded); break;
      case 'n': WriteNumber(FParts.Minute, padded); break;
      case 's': WriteNumber(FParts.Second, padded); break;
      case 'z': WriteNumber(FParts.MilliSecond, ACount >= 3 ? 3 : 1); break;
      default: WriteNested(ACount == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, ANesting); break;
    }
  }

  void WriteDay(size_t ACount, int ANesting) {
    switch (ACount) {
      case 1:
      case 2: WriteNumber(FParts.Day, static_cast<int>(ACount)); break;
      case 3: FOut += FSettings.ShortDayNames[static_cast<size_t>(FParts.WeekDay)]; break;
      case 4: FOut += FSettings.LongDayNames[static_cast<size_t>(FParts.WeekDay)]; break;
      case 5: WriteNested(FSettings.ShortDateFormat, ANesting); break;
      default: WriteNested(FSettings.LongDateFormat, ANesting); break;
    }
  }

  void WriteMonth(size_t ACount) {
    const auto index = static_cast<size_t>(FParts.Month - 1);
    switch (ACount) {
      case 1:
      case 2: WriteNumber(FParts.Month, static_cast<int>(ACount)); break;
      case 3: FOut += FSettings.ShortMonthNames[index]; break;
      default: FOut += FSettings.LongMonthNames[index]; break;
    }
  }

  // "am/pm" and "a/p" answer in the case they are written in.
  void WriteMarker(std::string_view AMarker) {
    const bool afternoon = FParts.Hour >= 12;
    switch (AMarker.size()) {
      case 5: FOut += afternoon ? AMarker.substr(3, 2) : AMarker.substr(0, 2); break;
      case 3: FOut += afternoon ? AMarker[2] : AMarker[0]; break;
      default: FOut += afternoon ? FSettings.TimePMString : FSettings.TimeAMString; break;
    }
  }

  const TDateTimeParts& FParts;
  const TFormatSettings& FSettings;
  std::string& FOut;
};

}  // namespace

bool IsLeapYear(int AYear) noexcept { return AYear % 4 == 0 && (AYear % 100 != 0 || AYear % 400 == 0); }

int DaysInAMonth(int AYear, int AMonth) noexcept {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (AMonth < 1 || AMonth > 12) return 0;
  return kDays[AMonth - 1] + (AMonth == 2 && IsLeapYear(AYear) ? 1 : 0);
}

bool TryEncodeDate(int AYear, int AMonth, int ADay, TDateTime& AResult) noexcept {
  if (AYear < 1 || AYear > 9999 || ADay < 1 || ADay > DaysInAMonth(AYear, AMonth)) return false;
  AResult = TDateTime(static_cast<double>(DaysFromCivil(AYear, AMonth, ADay) + kUnixDay));
  return true;
}

bool TryEncodeTime(int AHour, int AMin, int ASec, int AMSec, TDateTime& AResult) noexcept {
  if (AHour < 0 || AHour >= 24 || AMin < 0 || AMin >= 60 || ASec < 0 || ASec >= 60 || AMSec < 0 || AMSec >= 1000)
    return false;
  const int64_t milliseconds = ((AHour * 60 + AMin) * 60 + ASec) * int64_t{1000} + AMSec;
  AResult = TDateTime(static_cast<double>(milliseconds) / static_cast<double>(MSecsPerDay));
  return true;
}

TDateTime EncodeDate(int AYear, int AMonth, int ADay) {
  TDateTime result;
  if (!TryEncodeDate(AYear, AMonth, ADay, result)) throw EConvertError(std::string(messages::SDateEncodeError));
  return result;
}

TDateTime EncodeTime(int AHour, int AMin, int ASec, int AMSec) {
  TDateTime result;
  if (!TryEncodeTime(AHour, AMin, ASec, AMSec, result)) throw EConvertError(std::string(messages::STimeEncodeError));
  return result;
}

TDateTime EncodeDateTime(int AYear, int AMonth, int ADay, int AHour, int AMin, int ASec, int AMSec) {
  const double date = EncodeDate(AYear, AMonth, ADay);
  const double time = EncodeTime(AHour, AMin, ASec, AMSec);
  return TDateTime(date < 0 ? date - time : date + time);
}

void DecodeDateTime(TDateTime ADateTime, int& AYear, int& AMonth, int& ADay, int& AHour, int& AMin, int& ASec,
                    int& AMSec) {
  const TDateTimeParts parts = Decompose(ADateTime);
  AYear = parts.Year;
  AMonth = parts.Month;
  ADay = parts.Day;
  AHour = parts.Hour;
  AMin = parts.Minute;
  ASec = parts.Second;
  AMSec = parts.MilliSecond;
}

void DecodeDate(TDateTime ADateTime, int& AYear, int& AMonth, int& ADay) {
  int hour, minute, second, millisecond;
  DecodeDateTime(ADateTime, AYear, AMonth, ADay, hour, minute, second, millisecond);
}

void DecodeTime(TDateTime ADateTime, int& AHour, int& AMin, int& ASec, int& AMSec) {
  int year, month, day;
  DecodeDateTime(ADateTime, year, month, day, AHour, AMin, ASec, AMSec);
}

int DayOfWeek(TDateTime ADateTime) { return Decompose(ADateTime).WeekDay + 1; }

TDateTime ToUtcDateTime(std::chrono::system_clock::time_point ATime) {
  const int64_t milliseconds = std::chrono::floor<std::chrono::milliseconds>(ATime.time_since_epoch()).count();
  const int64_t day = FloorDiv(milliseconds, MSecsPerDay);
  return ComposeDateTime(day + kUnixDay, milliseconds - day * MSecsPerDay);
}

namespace {

// The local day and second of day of one UTC second, remembered per thread: the time zone
// is looked up (localtime_r takes a process-wide lock) once per second, not per call. A
// tzset() after a change of TZ replaces the zone names, which the reading is checked against.
struct TLocalSecond {
  int64_t UtcSecond = std::numeric_limits<int64_t>::min();
  const char* ZoneNames[2] = {nullptr, nullptr};
  int64_t Day = 0;
  int64_t SecondOfDay = 0;
};
// Usable to the very end of a thread, after its thread_local destructors have run.
static_assert(std::is_trivially_destructible_v<TLocalSecond>);

bool LocalSecond(int64_t AUtcSecond, TLocalSecond& ACache) {
  if (ACache.UtcSecond == AUtcSecond && ACache.ZoneNames[0] == tzname[0] && ACache.ZoneNames[1] == tzname[1])
    return true;
  const time_t clock = static_cast<time_t>(AUtcSecond);
  struct tm local {};
  {
    // A fork waits for this, so no child inherits the C library's time-zone lock held.
    static TImmortal<TForkSafeMutex> timeZoneLock;
    std::lock_guard guard(*timeZoneLock);
    if (localtime_r(&clock, &local) == nullptr) return false;
  }
  ACache.Day = DaysFromCivil(int64_t{local.tm_year} + 1900, local.tm_mon + 1, local.tm_mday) + kUnixDay;
  // A leap second reads as the last second of its minute.
  ACache.SecondOfDay = (local.tm_hour * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59);
  ACache.UtcSecond = AUtcSecond;
  ACache.ZoneNames[0] = tzname[0];
  ACache.ZoneNames[1] = tzname[1];
  return true;
}

}  // namespace

TDateTime ToLocalDateTime(std::chrono::system_clock::time_point ATime) {
  thread_local TLocalSecond cache;
  const int64_t milliseconds = std::chrono::floor<std::chrono::milliseconds>(ATime.time_since_epoch()).count();
  const int64_t seconds = FloorDiv(milliseconds, 1000);
  if (!LocalSecond(seconds, cache)) return ToUtcDateTime(ATime);
  return ComposeDateTime(cache.Day, cache.SecondOfDay * 1000 + (milliseconds - seconds * 1000));
}

std::chrono::system_clock::time_point FromLocalDateTime(TDateTime ALocal) {
  int year, month, day, hour, minute, second, millisecond;
  DecodeDateTime(ALocal, year, month, day, hour, minute, second, millisecond);
  struct tm local {};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;  // the zone decides whether daylight saving time was in force
  return std::chrono::system_clock::from_time_t(::mktime(&local)) + std::chrono::milliseconds(millisecond);
}

TDateTime Now() { return ToLocalDateTime(std::chrono::system_clock::now()); }

TDateTime NowUTC() { return ToUtcDateTime(std::chrono::system_clock::now()); }

std::string FormatDateTime(std::string_view AFormat, TDateTime ADateTime, const TFormatSettings& ASettings) {
  const TDateTimeParts parts = Decompose(ADateTime);
  std::string result;
  TDateTimeWriter(parts, ASettings, result).Write(AFormat.empty() ? std::string_view("c") : AFormat, 0);
  return result;
}

namespace {

bool NamesMilliseconds(std::string_view APattern) noexcept {
  return APattern.find_first_of("zZ") != std::string_view::npos;
}

// Whether two moments of one second always give the same text in APattern with the user's
// settings. Conservative: a "z" anywhere, even quoted, counts as milliseconds.
bool SameTextWithinSecond(std::string_view APattern) {
  static const bool settingsShowMilliseconds = [] {
    const TFormatSettings& settings = FormatSettings();
    return NamesMilliseconds(settings.ShortDateFormat) || NamesMilliseconds(settings.LongDateFormat) ||
           NamesMilliseconds(settings.ShortTimeFormat) || NamesMilliseconds(settings.LongTimeFormat);
  }();
  return !settingsShowMilliseconds && !NamesMilliseconds(APattern);
}

// The text of one second in one pattern, with the moments that certainly fall in that second:
// a margin of a hundredth of a millisecond to each side, far above a double's error there,
// keeps moments that round into a neighbouring second out, so a hit needs two comparisons.
struct TDateTimeText {
  std::string Pattern;
  int64_t Second = -1;
  TDateTimeSpan Holds;
  std::string Text;
};

void Remember(TDateTimeText& ACache, std::string_view APattern, int64_t ASecond, std::string AText) {
  constexpr double kMargin = 0.49;  // milliseconds short of the half that rounds away
  constexpr int64_t kSecondsPerDay = MSecsPerDay / 1000;
  const int64_t day = ASecond / kSecondsPerDay;
  const double first = static_cast<double>((ASecond % kSecondsPerDay) * 1000);
  const auto msPerDay = static_cast<double>(MSecsPerDay);
  ACache.Pattern = APattern;
  ACache.Second = ASecond;
  ACache.Holds.Low = static_cast<double>(day) + (first - kMargin) / msPerDay;
  ACache.Holds.High = static_cast<double>(day) + (first + 999 + kMargin) / msPerDay;
  ACache.Text = std::move(AText);
}

}  // namespace

void AppendFormattedDateTime(std::string& AOutput, std::string_view AFormat, TDateTime ADateTime) {
  TDateTimeSpan holds;
  AppendFormattedDateTime(AOutput, AFormat, ADateTime, holds);
}

void AppendFormattedDateTime(std::string& AOutput, std::string_view AFormat, TDateTime ADateTime,
                             TDateTimeSpan& AHolds) {
  AHolds = {};
  TDateTimeText* cache = TThreadLocalSlot<TDateTimeText>::Get();
  if (!cache) {  // the thread is ending: no cache any more
    AOutput += FormatDateTime(AFormat, ADateTime);
    return;
  }
  const double value = ADateTime;
  if (cache->Holds.Contains(ADateTime) && cache->Pattern == AFormat) {
    AOutput += cache->Text;
    AHolds = cache->Holds;
    return;
  }
  // Before 1899-12-30 the time of day counts backwards from the day's number, so seconds
  // are not ordered by value there; such moments and midnight itself ("c" then omits the
  // time) are formatted every time.
  if (value >= 0 && value < 1e7) {
    double whole;
    const double fraction = std::modf(value, &whole);
    const int64_t milliseconds = std::llround(fraction * static_cast<double>(MSecsPerDay));
    const int64_t second = (static_cast<int64_t>(whole) * MSecsPerDay + milliseconds) / 1000;
    if (milliseconds % MSecsPerDay >= 1000 && SameTextWithinSecond(AFormat)) {
      if (cache->Second != second || cache->Pattern != AFormat)
        Remember(*cache, AFormat, second, FormatDateTime(AFormat, ADateTime));
      AOutput += cache->Text;
      AHolds = cache->Holds;
      return;
    }
  }
  AOutput += FormatDateTime(AFormat, ADateTime);
}

std::string DateTimeToStr(TDateTime ADateTime, const TFormatSettings& ASettings) {
  return FormatDateTime("c", ADateTime, ASettings);
}

std::string DateToStr(TDateTime ADateTime, const TFormatSettings& ASettings) {
  return FormatDateTime("ddddd", ADateTime, ASettings);
}

std::string TimeToStr(TDateTime ADateTime, const TFormatSettings& ASettings) {
  return FormatDateTime("tt", ADateTime, ASettings);
}

}  // namespace didu
