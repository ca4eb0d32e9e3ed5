// What every configuration store (INI file, registry, component stream) shares: the names
// of handler sections and what they select, the creation and matching of handlers from
// those names, the text form of the logger's sets, and the logger's own settings read
// from and written to a store of typed values.
//
// A store plugs in by adapting one section (INI section, registry key) to
// TConfigurationValues and by telling how one handler loads or saves itself below a
// handler key; the order of sections and the rules for each name stay here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <diduzedido/core/Logger.h>
#include <diduzedido/rtl/Set.h>

#include "handlers/AsynchronousWriter.h"

namespace didu {

class TFileStream;
class TRegistry;

// The section that holds the logger's own settings; compared case-sensitively.
inline constexpr std::string_view kGeneralSection = "General";

// The names of a handler's own settings, the same in the INI file and the registry.
inline constexpr std::string_view kHandlerActiveName = "Active";
inline constexpr std::string_view kHandlerApplyOutputParametersName = "ApplyOutputParameters";
inline constexpr std::string_view kHandlerFileNameName = "FileName";
inline constexpr std::string_view kHandlerAsynchronousName = "Asynchronous";
inline constexpr std::string_view kHandlerQueueCapacityName = "QueueCapacity";
inline constexpr std::string_view kHandlerQueueFullPolicyName = "QueueFullPolicy";

// A handler's settings of asynchronous writing as the INI file and the registry hold them:
// the policy as its ordinal.
inline constexpr auto kDefaultQueueCapacity = static_cast<int32_t>(TAsynchronousWriter::kDefaultCapacity);
struct TAsynchronousSettings {
  bool Asynchronous = false;
  int32_t Capacity = kDefaultQueueCapacity;
  int32_t Policy = 0;
};
TAsynchronousSettings AsynchronousSettingsOf(const TQLXLoggerBaseOutputHandler& AHandler);
// Writes AHandler's settings through AWrite (name, value), each where it differs from its
// default or AExists (name) says the store holds it already: the sections of synchronous
// handlers read as they always did, and a stored value is overwritten, never left stale
// nor deleted (a save keeps the keys it does not write).
void WriteAsynchronousSettings(const TQLXLoggerBaseOutputHandler& AHandler,
                               const std::function<bool(std::string_view AName)>& AExists,
                               const std::function<void(std::string_view AName, int32_t AValue)>& AWrite);
// Sets them on AHandler, asynchronous writing last; a capacity below 1 or an unknown
// policy reads as the default, as other unusable stored values do.
void ApplyAsynchronousSettings(TQLXLoggerBaseOutputHandler& AHandler, const TAsynchronousSettings& ASettings);

// AFile, or when it is empty the default output file name followed by AExtension.
std::string ConfigurationFileName(const std::string& AFile, std::string_view AExtension);

// A configuration file is a few kilobytes; a stream file beyond this is refused unread.
inline constexpr int64_t kMaxStreamFileBytes = int64_t{16} << 20;

// Opens an existing stream configuration file for reading: EFOpenError when it cannot be
// opened, EReadError "Configuration file "<name>" is larger than 16777216 bytes" beyond the
// limit.
std::unique_ptr<TFileStream> OpenStreamConfigurationFile(const std::string& AFileName);

enum class THandlerSectionKind : uint8_t { None, Unmanaged, Managed };

// A handler section name "Managed.<n>.<Class>[.<Name>]" or "Unmanaged.<n>.<Class>[.<Name>]"
// taken apart. Parts that are missing are empty; parts past the fourth are ignored, so a
// handler whose Name holds "." can never be matched by its section.
struct THandlerSectionName {
  THandlerSectionKind Kind = THandlerSectionKind::None;
  std::string HandlerKey;  // first part "." second part, e.g. "Unmanaged.0"
  std::string ClassName;
  std::string HandlerName;
};

// Kind is None unless the name starts with "Unmanaged." or "Managed." (case-sensitive).
THandlerSectionName ParseHandlerSectionName(std::string_view ASectionName);

// "Unmanaged.<AIndex>" or "Managed.<AIndex>".
std::string MakeHandlerKey(THandlerSectionKind AKind, size_t AIndex);

// The section a handler reads and writes below AHandlerKey:
// AHandlerKey "." class name, then "." Name when the name is not empty.
std::string HandlerOwnSectionName(std::string_view AHandlerKey, const TQLXLoggerBaseOutputHandler& AHandler);

// The registered class of that name when it is an output handler class, else nullptr.
TQLXLoggerBaseOutputHandlerClass ResolveHandlerClass(std::string_view AClassName);

// The first handler of the list whose Name equals AName exactly, or nullptr.
TQLXLoggerBaseOutputHandler* FindHandlerByName(const TQLXLoggerOutputHandlers& AHandlers, std::string_view AName);

// Loading never removes handlers and every Managed section adds one, so a configuration
// (or loading one repeatedly) could otherwise make a logger hold any number of them.
inline constexpr size_t kMaxConfiguredManagedHandlers = 1024;

// A new managed handler of the class, made through the logger's RegisterOutputHandlerClass:
// without arguments, or with AOwner for the classes that take an owner. nullptr when the
// class has no constructor of that shape. Raises EArgumentOutOfRangeException when the
// logger already holds kMaxConfiguredManagedHandlers managed handlers.
TQLXLoggerBaseOutputHandler* CreateManagedHandler(TQLXCustomLogger& ALogger, TQLXLoggerBaseOutputHandlerClass AClass,
                                                  TComponent* AOwner);

// ---- Sets as text: the members' ordinals ascending, joined by ";" ("" for no member).

std::string EncodeSetOrdinals(uint8_t ABits);

struct TSetDecoding {
  uint8_t Bits = 0;                       // members taken before any bad element
  std::optional<std::string> BadElement;  // the first element that is not an integer
};

// Splits at ";" and reads each element as a 32-bit integer; its low eight bits are an
// ordinal, kept when 0 to 7. Reading stops at the first element that is not an integer
// (an empty one included); an empty text has no elements.
TSetDecoding DecodeSetOrdinals(std::string_view AText);

// EConvertError "'<element>' is not a valid integer value for Integer type".
[[noreturn]] void RaiseInvalidSetElement(std::string_view AElement);

// ---- A store of typed values: one section of a configuration store.

// The defaults passed in are what the INI rules give a missing or unreadable value; a
// store whose own rules differ (the registry fails on a missing number and empties a
// missing string) answers by those rules instead.
class TConfigurationValues {
 public:
  virtual ~TConfigurationValues() = default;
  virtual bool ReadBool(std::string_view AName, bool ADefault) const = 0;
  virtual int32_t ReadInteger(std::string_view AName, int32_t ADefault) const = 0;
  virtual std::string ReadString(std::string_view AName, std::string_view ADefault) const = 0;
  virtual void WriteBool(std::string_view AName, bool AValue) = 0;
  virtual void WriteInteger(std::string_view AName, int32_t AValue) = 0;
  virtual void WriteString(std::string_view AName, std::string_view AValue) = 0;
};

// Writes the logger's eleven settings in their fixed order.
void SaveLoggerSettings(const TQLXCustomLogger& ALogger, TConfigurationValues& AValues);

// Applies the stored settings in the same order. A set element that is not an integer
// stops the load with that set holding the members read before it; what was applied
// earlier stays.
void LoadLoggerSettings(TQLXCustomLogger& ALogger, const TConfigurationValues& AValues);

// How one handler saves or loads itself below a handler key in the store at hand.
using THandlerConfigurationCall =
    std::function<void(TQLXLoggerBaseOutputHandler& AHandler, const std::string& AHandlerKey)>;

// Calls ASave for every registered handler ("Unmanaged.<i>"), then every managed one
// ("Managed.<i>").
void SaveHandlerSections(const TQLXCustomLogger& ALogger, const THandlerConfigurationCall& ASave);

// Acts on one section name: an Unmanaged section configures the first registered handler
// of its name part, a Managed section creates a managed handler of its class and lets it
// load. Names of no handler, of unknown or non-handler classes, or of no matching handler
// are ignored. Answers whether a handler was loaded.
bool LoadHandlerSection(TQLXCustomLogger& ALogger, TComponent* AOwner, std::string_view ASectionName,
                        const THandlerConfigurationCall& ALoad);

// ---- Registry keys

// Opens AKeyPath for writing, creating it when missing. A key that cannot be created raises
// ERegistryException "Failed to create key <path>. <reason>" instead of skipping the save:
// the caller asked for the configuration to be kept and must learn that it was not, and why.
void OpenRegistryKeyForSaving(TRegistry& ARegistry, const std::string& AKeyPath);

// Configuration text is short; a longer registry string is refused rather than handed on.
inline constexpr size_t kMaxRegistryStringBytes = 65536;

// The string value AName of the open key ("" when missing), refused with
// ERegistryException "Value '<name>' is longer than 65536 bytes" beyond the limit.
std::string ReadRegistryString(TRegistry& ARegistry, std::string_view AName);

}  // namespace didu
