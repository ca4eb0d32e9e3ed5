#include "config/HandlerSections.h"

#include <array>
#include <utility>
#include <vector>

#include <diduzedido/rtl/ClassRegistry.h>
#include <diduzedido/rtl/Conversions.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Reflection.h>
#include <diduzedido/rtl/Streams.h>
#include <diduzedido/utils/LoggerUtils.h>

#include "rtl/Registry.h"

namespace didu {

namespace {

constexpr std::string_view kUnmanagedPrefix = "Unmanaged";
constexpr std::string_view kManagedPrefix = "Managed";
constexpr char kPartSeparator = '.';
constexpr char kSetSeparator = ';';
constexpr unsigned kHighestSetOrdinal = 7;

// Classes whose only constructor takes the owner component the host passes to a load.
constexpr std::array<std::string_view, 2> kOwnerTakingClasses = {"TQLXLoggerBrowserOutputHandler",
                                                                 "TQLXLoggerTCPOutputHandler"};

std::vector<std::string_view> Split(std::string_view AText, char ASeparator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t at = AText.find(ASeparator); at != std::string_view::npos; at = AText.find(ASeparator, start)) {
    parts.push_back(AText.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(AText.substr(start));
  return parts;
}

bool HasPrefix(std::string_view AText, std::string_view APrefix) {
  return AText.size() > APrefix.size() && AText.starts_with(APrefix) && AText[APrefix.size()] == kPartSeparator;
}

THandlerSectionKind KindOf(std::string_view ASectionName) {
  if (HasPrefix(ASectionName, kUnmanagedPrefix)) return THandlerSectionKind::Unmanaged;
  if (HasPrefix(ASectionName, kManagedPrefix)) return THandlerSectionKind::Managed;
  return THandlerSectionKind::None;
}

std::string_view PartOrEmpty(const std::vector<std::string_view>& AParts, size_t AIndex) {
  return AIndex < AParts.size() ? AParts[AIndex] : std::string_view{};
}

bool TakesOwner(TQLXLoggerBaseOutputHandlerClass AClass) {
  for (std::string_view name : kOwnerTakingClasses)
    if (AClass->Name() == name) return true;
  return false;
}

// ---- The logger's settings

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
void LoadSet(const TConfigurationValues& AValues, std::string_view AName, TSetter&& ASetter) {
  const TSetDecoding decoding = DecodeSetOrdinals(AValues.ReadString(AName, ""));
  std::forward<TSetter>(ASetter)(TSet<E>::FromBits(decoding.Bits));
  if (decoding.BadElement) RaiseInvalidSetElement(*decoding.BadElement);
}

void SaveHandlerList(const TQLXLoggerOutputHandlers& AHandlers, THandlerSectionKind AKind,
                     const THandlerConfigurationCall& ASave) {
  for (size_t i = 0; i < AHandlers.size(); ++i) ASave(*AHandlers[i], MakeHandlerKey(AKind, i));
}

}  // namespace

THandlerSectionName ParseHandlerSectionName(std::string_view ASectionName) {
  THandlerSectionName result;
  result.Kind = KindOf(ASectionName);
  if (result.Kind == THandlerSectionKind::None) return result;
  const std::vector<std::string_view> parts = Split(ASectionName, kPartSeparator);
  result.HandlerKey.append(PartOrEmpty(parts, 0)).append(1, kPartSeparator).append(PartOrEmpty(parts, 1));
  result.ClassName = PartOrEmpty(parts, 2);
  result.HandlerName = PartOrEmpty(parts, 3);
  return result;
}

std::string MakeHandlerKey(THandlerSectionKind AKind, size_t AIndex) {
  std::string key(AKind == THandlerSectionKind::Managed ? kManagedPrefix : kUnmanagedPrefix);
  key += kPartSeparator;
  key += UIntToStr(AIndex);
  return key;
}

std::string HandlerOwnSectionName(std::string_view AHandlerKey, const TQLXLoggerBaseOutputHandler& AHandler) {
  std::string section(AHandlerKey);
  section += kPartSeparator;
  section += AHandler.ClassName();
  if (!AHandler.Name().empty()) {
    section += kPartSeparator;
    section += AHandler.Name();
  }
  return section;
}

TQLXLoggerBaseOutputHandlerClass ResolveHandlerClass(std::string_view AClassName) {
  if (AClassName.empty()) return nullptr;
  TClass found = GetClass(AClassName);
  if (!found || !found->InheritsFrom(TypeInfoOf<TQLXLoggerBaseOutputHandler>())) return nullptr;
  return found;
}

TQLXLoggerBaseOutputHandler* FindHandlerByName(const TQLXLoggerOutputHandlers& AHandlers, std::string_view AName) {
  for (TQLXLoggerBaseOutputHandler* handler : AHandlers)
    if (handler->Name() == AName) return handler;
  return nullptr;
}

TQLXLoggerBaseOutputHandler* CreateManagedHandler(TQLXCustomLogger& ALogger, TQLXLoggerBaseOutputHandlerClass AClass,
                                                  TComponent* AOwner) {
  if (ALogger.ManagedOutputHandlers().size() >= kMaxConfiguredManagedHandlers)
    throw EArgumentOutOfRangeException(
        FormatMessage(messages::STooManyManagedHandlers, {std::to_string(kMaxConfiguredManagedHandlers)}));
  if (TakesOwner(AClass)) return ALogger.RegisterOutputHandlerClass(AClass, {TValue(AOwner)});
  return ALogger.RegisterOutputHandlerClass(AClass);
}

// ---- Sets

std::string EncodeSetOrdinals(uint8_t ABits) {
  std::string text;
  for (unsigned ordinal = 0; ordinal <= kHighestSetOrdinal; ++ordinal) {
    if ((ABits & (1u << ordinal)) == 0) continue;
    if (!text.empty()) text += kSetSeparator;
    text += UIntToStr(ordinal);
  }
  return text;
}

TSetDecoding DecodeSetOrdinals(std::string_view AText) {
  TSetDecoding result;
  if (AText.empty()) return result;
  for (std::string_view element : Split(AText, kSetSeparator)) {
    int32_t number = 0;
    if (!TryStrToInt(element, number)) {
      result.BadElement = std::string(element);
      return result;
    }
    const auto ordinal = static_cast<uint8_t>(number);
    if (ordinal <= kHighestSetOrdinal) result.Bits = static_cast<uint8_t>(result.Bits | (1u << ordinal));
  }
  return result;
}

void RaiseInvalidSetElement(std::string_view AElement) {
  throw EConvertError(FormatMessage(messages::SInvalidSetElement, {AElement, "Integer"}));
}

// ---- The logger's settings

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
  LoadSet<TQLXLoggerLogLevel>(AValues, "LogLevelFilters",
                              [&](TQLXLoggerLogLevelFilters ASet) { ALogger.SetLogLevelFilters(ASet); });
  LoadSet<TQLXLoggerOutput>(AValues, "Outputs", [&](TQLXLoggerOutputs ASet) { ALogger.SetOutputs(ASet); });
  TFormats& formats = *ALogger.OutputFormats();
  for (const TFormatKey& key : kFormatKeys) (formats.*key.Set)(AValues.ReadString(key.Name, (formats.*key.Get)()));
}

// ---- Handler sections

void SaveHandlerSections(const TQLXCustomLogger& ALogger, const THandlerConfigurationCall& ASave) {
  SaveHandlerList(ALogger.OutputHandlers(), THandlerSectionKind::Unmanaged, ASave);
  TQLXLoggerOutputHandlers managed;
  for (const auto& handler : ALogger.ManagedOutputHandlers()) managed.push_back(handler.get());
  SaveHandlerList(managed, THandlerSectionKind::Managed, ASave);
}

bool LoadHandlerSection(TQLXCustomLogger& ALogger, TComponent* AOwner, std::string_view ASectionName,
                        const THandlerConfigurationCall& ALoad) {
  const THandlerSectionName section = ParseHandlerSectionName(ASectionName);
  if (section.Kind == THandlerSectionKind::None) return false;
  TQLXLoggerBaseOutputHandlerClass handlerClass = ResolveHandlerClass(section.ClassName);
  if (!handlerClass) return false;
  // The class part only has to name a handler class: an unmanaged handler is matched by
  // its name alone, and a new managed handler has no name yet.
  TQLXLoggerBaseOutputHandler* handler = section.Kind == THandlerSectionKind::Unmanaged
                                             ? FindHandlerByName(ALogger.OutputHandlers(), section.HandlerName)
                                             : CreateManagedHandler(ALogger, handlerClass, AOwner);
  if (!handler) return false;
  ALoad(*handler, section.HandlerKey);
  return true;
}

// ---- Files

TAsynchronousSettings AsynchronousSettingsOf(const TQLXLoggerBaseOutputHandler& AHandler) {
  return {AHandler.Asynchronous(), AHandler.QueueCapacity(), static_cast<int32_t>(AHandler.QueueFullPolicy())};
}

void WriteAsynchronousSettings(const TQLXLoggerBaseOutputHandler& AHandler,
                               const std::function<bool(std::string_view AName)>& AExists,
                               const std::function<void(std::string_view AName, int32_t AValue)>& AWrite) {
  const TAsynchronousSettings settings = AsynchronousSettingsOf(AHandler);
  const TAsynchronousSettings defaults;
  const auto write = [&](std::string_view AName, int32_t AValue, int32_t ADefault) {
    if (AValue != ADefault || AExists(AName)) AWrite(AName, AValue);
  };
  write(kHandlerAsynchronousName, settings.Asynchronous ? 1 : 0, defaults.Asynchronous ? 1 : 0);
  write(kHandlerQueueCapacityName, settings.Capacity, defaults.Capacity);
  write(kHandlerQueueFullPolicyName, settings.Policy, defaults.Policy);
}

void ApplyAsynchronousSettings(TQLXLoggerBaseOutputHandler& AHandler, const TAsynchronousSettings& ASettings) {
  AHandler.SetQueueCapacity(ASettings.Capacity >= 1 ? ASettings.Capacity : kDefaultQueueCapacity);
  AHandler.SetQueueFullPolicy(ASettings.Policy == static_cast<int32_t>(TQLXLoggerQueueFullPolicy::qfpDrop)
                                  ? TQLXLoggerQueueFullPolicy::qfpDrop
                                  : TQLXLoggerQueueFullPolicy::qfpWait);
  AHandler.SetAsynchronous(ASettings.Asynchronous);
}

std::string ConfigurationFileName(const std::string& AFile, std::string_view AExtension) {
  if (!AFile.empty()) return AFile;
  return TQLXLoggerUtils::GetDefaultOutputFileName() + std::string(AExtension);
}

std::unique_ptr<TFileStream> OpenStreamConfigurationFile(const std::string& AFileName) {
  auto stream = std::make_unique<TFileStream>(AFileName, fm::fmOpenRead | fm::fmShareDenyNone);
  if (stream->Size() > kMaxStreamFileBytes)
    throw EReadError(
        FormatMessage(messages::SConfigurationFileTooLarge, {AFileName, std::to_string(kMaxStreamFileBytes)}));
  return stream;
}

// ---- Registry keys

std::string ReadRegistryString(TRegistry& ARegistry, std::string_view AName) {
  std::string text = ARegistry.ReadString(AName);
  if (text.size() > kMaxRegistryStringBytes)
    throw ERegistryException(
        FormatMessage(messages::SRegStringTooLong, {AName, std::to_string(kMaxRegistryStringBytes)}));
  return text;
}

void OpenRegistryKeyForSaving(TRegistry& ARegistry, const std::string& AKeyPath) {
  if (ARegistry.OpenKey(AKeyPath, true)) return;
  std::string message = FormatMessage(messages::SRegCreateFailed, {AKeyPath});
  if (!ARegistry.LastErrorMsg().empty()) message.append(". ").append(ARegistry.LastErrorMsg());
  throw ERegistryException(message);
}

}  // namespace didu
