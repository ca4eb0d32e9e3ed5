/*
 * Keeps a process-wide table for looking up classes by name, ignoring ASCII case. RegisterClass
 * adds each class under its upper-cased name. UnRegisterClass removes an entry only when it holds
 * that same class. GetClass and FindClass read under a shared lock, so lookups can run side by
 * side while registration takes the lock exclusively.
 */
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include <diduzedido/rtl/ClassRegistry.h>
#include <diduzedido/rtl/Exceptions.h>

#include "rtl/BuiltInTypes.h"
#include "rtl/Immortal.h"
#include "rtl/Utf16.h"

namespace didu {

namespace {

struct TClassTable {
  std::shared_mutex Lock;
  std::unordered_map<std::string, TClass> ByUpperName;
};

TClassTable& Table() {
  // A function-local static, built on first use, so registrations from other start-up code find
  // the table ready whatever the initialisation order.
  static TImmortal<TClassTable> table;
  return *table;
}

}  // namespace

void RegisterClass(TClass AClass) {
  if (!AClass) throw EArgumentException("RegisterClass needs a class");
  auto& table = Table();
  std::unique_lock lock(table.Lock);
  // Registering the same class twice does nothing; a different class whose name differs only in
  // ASCII case, such as "TFoo" and "TFOO", raises EFilerError.
  auto [position, inserted] = table.ByUpperName.try_emplace(AsciiUpper(AClass->Name()), AClass);
  if (!inserted && position->second != AClass)
    throw EFilerError(FormatMessage(messages::SDuplicateClass, {AClass->Name()}));
}

void RegisterClasses(std::initializer_list<TClass> AClasses) {
  for (TClass aClass : AClasses) RegisterClass(aClass);
}

void UnRegisterClass(TClass AClass) {
  if (!AClass) return;
  auto& table = Table();
  std::unique_lock lock(table.Lock);
  auto found = table.ByUpperName.find(AsciiUpper(AClass->Name()));
  // Erases only when the entry is this very class, so unregistering never removes another class
  // that holds the same name.
  if (found != table.ByUpperName.end() && found->second == AClass) table.ByUpperName.erase(found);
}

TClass GetClass(std::string_view AClassName) {
  // Runs before the lookup so that names from the library's own registrations can be found even on
  // first use.
  detail::EnsureBuiltInTypesDescribed();
  auto& table = Table();
  std::shared_lock lock(table.Lock);
  auto found = table.ByUpperName.find(AsciiUpper(AClassName));
  return found == table.ByUpperName.end() ? nullptr : found->second;
}

TClass FindClass(std::string_view AClassName) {
  TClass found = GetClass(AClassName);
  // The raising form of GetClass: a name with no entry becomes EClassNotFound.
  if (!found) throw EClassNotFound(FormatMessage(messages::SClassNotFound, {AClassName}));
  return found;
}

}  // namespace didu
