/*
 * Maps a logger's handlers to configuration sections and back. SaveHandlerSections numbers the
 * unmanaged handlers, then the managed ones, into keys such as "Managed.2". HandlerOwnSectionName
 * extends a key with the class and any name, and ParseHandlerSectionName splits such a name back
 * apart. LoadHandlerSection resolves the class, finds an unmanaged handler by name or creates a
 * managed one, and hands it to the load call.
 */
#include "config/HandlerSections.h"

#include <array>
#include <vector>

#include <diduzedido/rtl/ClassRegistry.h>
#include <diduzedido/rtl/Conversions.h>
#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Reflection.h>

#include "rtl/SplitText.h"

namespace didu {

namespace {

constexpr std::string_view kUnmanagedPrefix = "Unmanaged";
constexpr std::string_view kManagedPrefix = "Managed";
constexpr char kPartSeparator = '.';

// Classes whose only constructor takes the owner component the host passes to a load.
constexpr std::array<std::string_view, 2> kOwnerTakingClasses = {"TQLXLoggerBrowserOutputHandler",
                                                                 "TQLXLoggerTCPOutputHandler"};

// True only when a separator follows the prefix: "Managed.0" matches, but "Managed" and
// "ManagedX.0" do not.
bool HasPrefix(std::string_view AText, std::string_view APrefix) {
  return AText.size() > APrefix.size() && AText.starts_with(APrefix) && AText[APrefix.size()] == kPartSeparator;
}

// A name with neither prefix is not a handler section, and the load skips it.
THandlerSectionKind KindOf(std::string_view ASectionName) {
  if (HasPrefix(ASectionName, kUnmanagedPrefix)) return THandlerSectionKind::Unmanaged;
  if (HasPrefix(ASectionName, kManagedPrefix)) return THandlerSectionKind::Managed;
  return THandlerSectionKind::None;
}

// A missing part reads as empty, so a section without a name part gives an empty HandlerName.
std::string_view PartOrEmpty(const std::vector<std::string_view>& AParts, size_t AIndex) {
  return AIndex < AParts.size() ? AParts[AIndex] : std::string_view{};
}

// These classes get the load's owner as their constructor argument; others are built without
// arguments.
bool TakesOwner(TQLXLoggerBaseOutputHandlerClass AClass) {
  for (std::string_view name : kOwnerTakingClasses)
    if (AClass->Name() == name) return true;
  return false;
}

// Indices count from 0 within each list, so unmanaged and managed keys are numbered independently.
void SaveHandlerList(const TQLXLoggerOutputHandlers& AHandlers, THandlerSectionKind AKind,
                     const THandlerConfigurationCall& ASave) {
  for (size_t i = 0; i < AHandlers.size(); ++i) ASave(*AHandlers[i], MakeHandlerKey(AKind, i));
}

}  // namespace

// "Managed.2.TQLXLoggerTCPOutputHandler.Net" gives key "Managed.2", class
// "TQLXLoggerTCPOutputHandler" and name "Net"; without the last part the name is empty.
THandlerSectionName ParseHandlerSectionName(std::string_view ASectionName) {
  THandlerSectionName result;
  result.Kind = KindOf(ASectionName);
  if (result.Kind == THandlerSectionKind::None) return result;
  const std::vector<std::string_view> parts = SplitText(ASectionName, kPartSeparator);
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

// The inverse of the parse: key "Unmanaged.0" and an unnamed handler of class TX give
// "Unmanaged.0.TX", and with name A they give "Unmanaged.0.TX.A".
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

// Returns nullptr for an empty name, an unregistered class, or a class that does not descend from
// the base handler.
TQLXLoggerBaseOutputHandlerClass ResolveHandlerClass(std::string_view AClassName) {
  if (AClassName.empty()) return nullptr;
  TClass found = GetClass(AClassName);
  if (!found || !found->InheritsFrom(TypeInfoOf<TQLXLoggerBaseOutputHandler>())) return nullptr;
  return found;
}

// The first match wins, so an empty name matches the first unnamed handler.
TQLXLoggerBaseOutputHandler* FindHandlerByName(const TQLXLoggerOutputHandlers& AHandlers, std::string_view AName) {
  for (TQLXLoggerBaseOutputHandler* handler : AHandlers)
    if (handler->Name() == AName) return handler;
  return nullptr;
}

TQLXLoggerBaseOutputHandler* CreateManagedHandler(TQLXCustomLogger& ALogger, TQLXLoggerBaseOutputHandlerClass AClass,
                                                  TComponent* AOwner) {
  // The limit is checked before construction, so the first managed section past it raises
  // EArgumentOutOfRangeException.
  if (ALogger.ManagedOutputHandlers().size() >= kMaxConfiguredManagedHandlers)
    throw EArgumentOutOfRangeException(
        FormatMessage(messages::STooManyManagedHandlers, {std::to_string(kMaxConfiguredManagedHandlers)}));
  if (TakesOwner(AClass)) return ALogger.RegisterOutputHandlerClass(AClass, {TValue(AOwner)});
  return ALogger.RegisterOutputHandlerClass(AClass);
}

// ---- Handler sections

void SaveHandlerSections(const TQLXCustomLogger& ALogger, const THandlerConfigurationCall& ASave) {
  SaveHandlerList(ALogger.OutputHandlers(), THandlerSectionKind::Unmanaged, ASave);
  // The managed list holds owning pointers, so plain pointers are gathered here to number those
  // handlers the same way.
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
  // Returns true only after a handler was found or created and then loaded under its key.
  ALoad(*handler, section.HandlerKey);
  return true;
}

}  // namespace didu
