#include <time.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include <diduzedido/handlers/JsonOutputHandler.h>
#include <diduzedido/rtl/CodePage.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Reflection.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "rtl/BuiltInTypes.h"
#include "utils/JsonWriter.h"
#include "utils/PictureMarkers.h"

namespace didu {

namespace {

constexpr int64_t kMicrosecondsPerDay = int64_t{86400} * 1000000;

struct TCivilDate {
  int64_t Year;
  unsigned Month, Day;
};

// The proleptic Gregorian date of a day count from 1970-01-01 (H. Hinnant's algorithm).
TCivilDate CivilFromDays(int64_t ADays) noexcept {
  const int64_t z = ADays + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// The UTC offset in seconds of a local wall-clock time. Asking the time zone costs far
// more than an entry, and offsets change only at quarter hours, so each thread keeps the
// answer for the quarter hour it last asked about.
long UtcOffsetOf(const TCivilDate& ADate, int64_t ASecondOfDay, int64_t ADayNumber) {
  thread_local int64_t cachedQuarter = INT64_MIN;
  thread_local long cachedOffset = 0;
  const int64_t quarter = ADayNumber * 96 + ASecondOfDay / 900;
  if (quarter == cachedQuarter) return cachedOffset;
  struct tm local {};
  local.tm_year = static_cast<int>(ADate.Year - 1900);
  local.tm_mon = static_cast<int>(ADate.Month) - 1;
  local.tm_mday = static_cast<int>(ADate.Day);
  local.tm_hour = static_cast<int>(ASecondOfDay / 3600);
  local.tm_min = static_cast<int>(ASecondOfDay / 60 % 60);
  local.tm_sec = static_cast<int>(ASecondOfDay % 60);
  local.tm_isdst = -1;
  const time_t instant = ::mktime(&local);
  struct tm resolved {};
  if (instant == static_cast<time_t>(-1) || ::localtime_r(&instant, &resolved) == nullptr) return 0;
  cachedQuarter = quarter;
  cachedOffset = resolved.tm_gmtoff;
  return cachedOffset;
}

// Writes AValue as AWidth decimal digits at AOut; returns the end.
char* PutDigits(char* AOut, int64_t AValue, int AWidth) noexcept {
  for (int i = AWidth - 1; i >= 0; --i, AValue /= 10) AOut[i] = static_cast<char>('0' + AValue % 10);
  return AOut + AWidth;
}

// "2026-12-16T23:46:12." and "+01:00" of one second of local time. Entries come many to a
// second, so each thread keeps the text of the last second it wrote.
struct TSecondText {
  int64_t Day = INT64_MIN;
  int64_t Second = -1;
  char Head[20];
  char Offset[6];

  void Fill(int64_t ADay, int64_t ASecond) {
    const TCivilDate date = CivilFromDays(ADay);
    const long offset = UtcOffsetOf(date, ASecond, ADay);
    const long offsetMinutes = (offset < 0 ? -offset : offset) / 60;
    char* out = PutDigits(Head, date.Year, 4);
    *out++ = '-';
    out = PutDigits(out, date.Month, 2);
    *out++ = '-';
    out = PutDigits(out, date.Day, 2);
    *out++ = 'T';
    out = PutDigits(out, ASecond / 3600, 2);
    *out++ = ':';
    out = PutDigits(out, ASecond / 60 % 60, 2);
    *out++ = ':';
    out = PutDigits(out, ASecond % 60, 2);
    *out = '.';
    Offset[0] = offset < 0 ? '-' : '+';
    PutDigits(Offset + 1, offsetMinutes / 60, 2);
    Offset[3] = ':';
    PutDigits(Offset + 4, offsetMinutes % 60, 2);
    Day = ADay;
    Second = ASecond;
  }
};

// "2026-12-16T23:46:12.123456+01:00"; null for a time outside the years 1 to 9999. As
// everywhere in the logger, the integral part of a negative time is its date and the
// absolute fraction its time of day.
void WriteTime(TJsonWriter& AWriter, TDateTime ATime) {
  const double value = ATime;
  if (!std::isfinite(value) || value < MinDateTime || value >= MaxDateTime + 1e-8) return AWriter.Null();
  const double whole = std::trunc(value);
  int64_t micros = std::llround(std::fabs(value - whole) * static_cast<double>(kMicrosecondsPerDay));
  // A fraction that rounds to midnight stays on its own day rather than moving the date.
  if (micros >= kMicrosecondsPerDay) micros = kMicrosecondsPerDay - 1;
  const auto day = static_cast<int64_t>(whole) - static_cast<int64_t>(UnixDateDelta);
  const int64_t second = micros / 1000000;
  thread_local TSecondText cached;
  if (cached.Day != day || cached.Second != second) cached.Fill(day, second);
  char text[sizeof(cached.Head) + 6 + sizeof(cached.Offset)];
  std::memcpy(text, cached.Head, sizeof(cached.Head));
  PutDigits(text + sizeof(cached.Head), micros % 1000000, 6);
  std::memcpy(text + sizeof(cached.Head) + 6, cached.Offset, sizeof(cached.Offset));
  AWriter.Verbatim(std::string_view(text, sizeof(text)));
}

// The bytes of the picture in the entry's value text (between its markers), or false when
// there is none: hexadecimal text when the format asks for it, else 8-bit text carried as
// UTF-8.
bool PictureBytes(const TQLXLoggerOutputInformation& AEntry, TBytes& ABytes) {
  if (AEntry.ValueOutput.find(kBeginPicture) == std::string::npos) return false;
  const std::string picture = TQLXLoggerUtils::ExtractPicture(AEntry.ValueOutput);
  if (picture.empty()) return false;
  std::string format = AEntry.Format;
  for (char& c : format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (format.find("HEX") == std::string::npos) {
    const std::string eightBit = Utf8ToAnsi(picture);
    ABytes.assign(eightBit.begin(), eightBit.end());
    return true;
  }
  try {
    ABytes = TQLXLoggerUtils::HexStrToBytes(picture, 2);
  } catch (const EConvertError&) {
    return false;  // not a picture after all: the value is written as the text it is
  }
  return true;
}

void WriteValue(TJsonWriter& AWriter, const TValue& AValue) {
  if (AValue.IsEmpty()) return AWriter.Null();
  const TRttiType* type = AValue.TypeInfo();
  if (const std::string* text = AValue.HeldString(); text && type == TypeInfoOf<std::string>())
    return AWriter.String(*text);
  if (AValue.Kind() == TTypeKind::tkEnumeration && type->IsBoolean()) return AWriter.Boolean(AValue.AsOrdinal() != 0);
  if (AValue.Kind() == TTypeKind::tkInteger || AValue.Kind() == TTypeKind::tkInt64) {
    if (type->OrdType() == TOrdType::otUQWord) return AWriter.Unsigned(static_cast<uint64_t>(AValue.AsOrdinal()));
    return AWriter.Integer(AValue.AsOrdinal());
  }
  // A date-time is a float underneath, but its reader wants the date, as the line shows it.
  if (AValue.Kind() == TTypeKind::tkFloat && !type->IsDateTime()) return AWriter.Float(AValue.AsExtended());
  if (AValue.IsString()) return AWriter.String(AValue.AsString());
  if (const auto* exception = AValue.IsObject() ? dynamic_cast<const Exception*>(AValue.AsObject()) : nullptr)
    return AWriter.String(exception->Message());
  AWriter.String(AValue.ToString());
}

void WriteValues(TJsonWriter& AWriter, const TQLXLoggerOutputInformation& AEntry) {
  AWriter.Key("value");
  if (TBytes bytes; PictureBytes(AEntry, bytes)) {
    AWriter.String(TQLXLoggerUtils::Encode64Bytes(bytes));
    AWriter.Key("picture");
    return AWriter.Boolean(true);
  }
  if (AEntry.Values.size() == 1) return WriteValue(AWriter, AEntry.Values.front());
  AWriter.BeginArray();
  for (const TValue& value : AEntry.Values) WriteValue(AWriter, value);
  AWriter.EndArray();
}

void WriteTextOrNull(TJsonWriter& AWriter, std::string_view AText) {
  if (AText.empty()) return AWriter.Null();
  AWriter.String(AText);
}

std::string_view ParentOf(std::string_view AID) {
  const size_t dot = AID.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : AID.substr(0, dot);
}

}  // namespace

TQLXLoggerJsonOutputHandler::TQLXLoggerJsonOutputHandler() { SetStripHtml(true); }

TQLXLoggerJsonOutputHandler::TQLXLoggerJsonOutputHandler(std::string AFileName)
    : TQLXLoggerCustomFileOutputHandler(std::move(AFileName)) {
  SetStripHtml(true);
}

std::string TQLXLoggerJsonOutputHandler::GetOutputExtension() const { return ".jsonl"; }

TEncoding TQLXLoggerJsonOutputHandler::GetOutputEncoding() const { return TEncoding::UTF8; }

std::string TQLXLoggerJsonOutputHandler::GetOutputText(const TQLXLoggerOutputInformation& AOutputInformation) {
  const TQLXLoggerOutputInformation& entry = AOutputInformation;
  TQLXLoggerUtils::AssembleLogLine(FMessage, entry, false, u'\0');
  const std::string_view message = StrippedLine(FMessage, FStripped);
  const std::string* text = entry.Values.size() == 1 ? entry.Values.front().HeldString() : nullptr;
  std::string line;
  // Room for the fixed members and for the text twice (value and message), so the
  // common entry is built without growing the buffer.
  line.reserve(256 + message.size() + (text ? text->size() : 0) + entry.ID.size() * 2 + entry.Host.size());
  WriteObject(entry, message, line);
  line += '\n';
  return line;
}

void TQLXLoggerJsonOutputHandler::WriteObject(const TQLXLoggerOutputInformation& AEntry, std::string_view AMessage,
                                              std::string& ALine) const {
  TJsonWriter writer(ALine);
  writer.BeginObject();
  writer.Key("time");
  WriteTime(writer, AEntry.TimeStamp);
  writer.Key("level");
  writer.Verbatim(ToString(AEntry.LogLevel));
  writer.Key("id");
  writer.String(AEntry.ID);
  writer.Key("parent");
  WriteTextOrNull(writer, ParentOf(AEntry.ID));
  writer.Key("indent");
  writer.Integer(AEntry.Indent);
  writer.Key("name");
  WriteTextOrNull(writer, AEntry.ValueNames.empty() ? std::string_view() : AEntry.ValueNames.front());
  writer.Key("type");
  if (AEntry.Values.size() == 1)
    WriteTextOrNull(writer, AEntry.Values.front().TypeName());
  else
    writer.Null();
  WriteValues(writer, AEntry);
  if (!AEntry.Format.empty()) {
    writer.Key("format");
    writer.String(AEntry.Format);
  }
  writer.Key("message");
  writer.String(AMessage);
  writer.Key("pid");
  writer.Unsigned(AEntry.ProcessID);
  writer.Key("tid");
  writer.Unsigned(AEntry.ThreadID);
  writer.Key("memory");
  writer.Unsigned(AEntry.MemoryUsage);
  writer.Key("host");
  writer.String(AEntry.Host);
  if (AEntry.Location.Known()) {
    writer.Key("file");
    writer.String(AEntry.Location.file_name());
    writer.Key("line");
    writer.Unsigned(AEntry.Location.line());
    writer.Key("function");
    writer.String(AEntry.Location.function_name());
  }
  if (AEntry.OutputParameters.Color != 0 && ApplyOutputParameters()) {
    writer.Key("color");
    writer.String(TQLXLoggerUtils::ColorToHTML(AEntry.OutputParameters.Color));
  }
  writer.EndObject();
}

}  // namespace didu

DIDU_REFLECT_BUILT_IN(JsonOutputHandler) {
  using namespace didu;
  using THandler = TQLXLoggerJsonOutputHandler;
  ReflectClass<THandler, TQLXLoggerCustomFileOutputHandler>("TQLXLoggerJsonOutputHandler")
      .Constructor<>()
      .Constructor<std::string>();
  RegisterClass(TypeInfoOf<THandler>());
}
