#include "config/LoggerSettings.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include <diduzedido/core/Logger.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "config/SetOrdinals.h"

namespace didu {

namespace {

// The only modes the logger knows; a stored number outside them would leave the logger in
// a state no format and no store can represent.
constexpr unsigned kHighestTimeStampMode = static_cast<unsigned>(TQLXLoggerTimeStampOutputMode::tsomTicksDelta);
constexpr int32_t kDefaultTimeStampMode = static_cast<int32_t>(TQLXLoggerTimeStampOutputMode::tsomDateTime);

TQLXLoggerTimeStampOutputMode StoredTimeStampMode(int32_t AStored) {
  const auto ordinal = static_cast<uint8_t>(AStored);
  if (ordinal > kHighestTimeStampMode) return TQLXLoggerTimeStampOutputMode::tsomDateTime;
  return static_cast<TQLXLoggerTimeStampOutputMode>(ordinal);
}

using TFormats = TQLXLoggerOutputFormats;

struct TFormatKey {
  std::string_view Name;
  std::string (TFormats::*Get)() const;
  void (TFormats::*Set)(const std::string&);
};

// The five formats a configuration holds, in the order they are written and read.
constexpr std::array<TFormatKey, 5> kFormatKeys = {{
    {"TimeStampFormat", &TFormats::TimeStampFormat, &TFormats::SetTimeStampFormat},
    {"LogLevelFormat", &TFormats::LogLevelFormat, &TFormats::SetLogLevelFormat},
    {"NameFormat", &TFormats::NameFormat, &TFormats::SetNameFormat},
    {"ValueFormat", &TFormats::ValueFormat, &TFormats::SetValueFormat},
    {"TypeFormat", &TFormats::TypeFormat, &TFormats::SetTypeFormat},
}};

// The set takes the members read before a bad element, then the load stops.
template <class E, class TSetter>
void LoadSet(const TConfigurationValues& AValues, std::string_view AName, TSetter&& ASetter,
             const TRttiType* AMembers = nullptr) {
  const TSetDecoding decoding = DecodeSetOrdinals(AValues.ReadString(AName, ""), AMembers);
  std::forward<TSetter>(ASetter)(TSet<E>::FromBits(decoding.Bits));
  if (decoding.BadElement) RaiseInvalidSetElement(*decoding.BadElement);
}

}  // namespace

void SaveLoggerSettings(const TQLXCustomLogger& ALogger, TConfigurationValues& AValues) {
  AValues.WriteBool("Active", ALogger.Active());
  AValues.WriteBool("ExceptionHandling", ALogger.ExceptionHandling());
  AValues.WriteInteger("TimeStampOutputMode", static_cast<int32_t>(ALogger.TimeStampOutputMode()));
  AValues.WriteString("Filters", EncodeSetOrdinals(ALogger.Filters().Bits()));
  AValues.WriteString("LogLevelFilters", EncodeSetOrdinals(ALogger.LogLevelFilters().Bits()));
  AValues.WriteString("Outputs", EncodeSetOrdinals(ALogger.Outputs().Bits()));
  const TFormats& formats = *ALogger.OutputFormats();
  for (const TFormatKey& key : kFormatKeys) AValues.WriteString(key.Name, (formats.*key.Get)());
}

void LoadLoggerSettings(TQLXCustomLogger& ALogger, const TConfigurationValues& AValues) {
  ALogger.SetActive(AValues.ReadBool("Active", true));
  ALogger.SetExceptionHandling(AValues.ReadBool("ExceptionHandling", false));
  // The mode's setter installs the mode's own time-stamp format; a format stored below
  // is read afterwards and so wins over it.
  ALogger.SetTimeStampOutputMode(
      StoredTimeStampMode(AValues.ReadInteger("TimeStampOutputMode", kDefaultTimeStampMode)));
  LoadSet<TQLXLoggerFilter>(AValues, "Filters", [&](TQLXLoggerFilters ASet) { ALogger.SetFilters(ASet); });
  LoadSet<TQLXLoggerLogLevel>(
      AValues, "LogLevelFilters", [&](TQLXLoggerLogLevelFilters ASet) { ALogger.SetLogLevelFilters(ASet); },
      TypeInfoOf<TQLXLoggerLogLevel>());
  LoadSet<TQLXLoggerOutput>(AValues, "Outputs", [&](TQLXLoggerOutputs ASet) { ALogger.SetOutputs(ASet); });
  TFormats& formats = *ALogger.OutputFormats();
  for (const TFormatKey& key : kFormatKeys) (formats.*key.Set)(AValues.ReadString(key.Name, (formats.*key.Get)()));
}

std::string ConfigurationFileName(const std::string& AFile, std::string_view AExtension) {
  if (!AFile.empty()) return AFile;
  return TQLXLoggerUtils::GetDefaultOutputFileName() + std::string(AExtension);
}

}  // namespace didu
