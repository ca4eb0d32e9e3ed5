// The handler sections of a configuration store (INI sections, registry subkeys): their
// names and what they select, and the creation and matching of handlers from those names.
// A store plugs in by telling how one handler loads or saves itself below a handler key;
// the order of sections and the rules for each name stay here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <diduzedido/core/Logger.h>

namespace didu {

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

}  // namespace didu
