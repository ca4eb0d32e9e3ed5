/*
 * Keeps a process-wide table of named byte blocks and reads them as streams. A TResourceRegistrar
 * adds its entry when constructed and removes it when destroyed. FindResource and TResourceStream
 * look names up case-insensitively in ASCII. The table holds spans only, so the bytes must outlive
 * their registration. TResourceStream serves reads from the span and refuses writes and resizing.
 */
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <diduzedido/rtl/Exceptions.h>
#include <diduzedido/rtl/Resources.h>

#include "rtl/ForkSafeMutex.h"
#include "rtl/Immortal.h"
#include "rtl/Utf16.h"

namespace didu {

namespace {

// Registrars run during static initialisation of any module, so the registry is built on
// first use; shared libraries may also be loaded and unloaded from any thread.
class TResourceRegistry {
 public:
  static TResourceRegistry& Instance() {
    // A function-local static is built on first call, so registrars running in any module's static
    // initialisers find it ready.
    static TImmortal<TResourceRegistry> registry;
    return *registry;
  }

  bool Add(std::string_view AName, std::span<const uint8_t> AData) {
    std::lock_guard lock(FMutex);
    // try_emplace keeps the first registration: a later one under the same name, in any letter
    // case, is not added and answers false.
    return FEntries.try_emplace(AsciiUpper(AName), AData).second;
  }

  void Remove(std::string_view AName, std::span<const uint8_t> AData) {
    std::lock_guard lock(FMutex);
    const auto entry = FEntries.find(AsciiUpper(AName));
    // The data pointer must also match, so a registrar whose name lost to an earlier one cannot
    // remove that earlier entry.
    if (entry != FEntries.end() && entry->second.data() == AData.data()) FEntries.erase(entry);
  }

  std::optional<std::span<const uint8_t>> Find(std::string_view AName) {
    std::lock_guard lock(FMutex);
    const auto entry = FEntries.find(AsciiUpper(AName));
    if (entry == FEntries.end()) return std::nullopt;
    // The returned span points at bytes still owned by whoever registered them.
    return entry->second;
  }

 private:
  TForkSafeMutex FMutex;
  std::map<std::string, std::span<const uint8_t>> FEntries;
};

std::span<const uint8_t> AsBytes(const char* AData, size_t ASize) {
  return {reinterpret_cast<const uint8_t*>(AData), ASize};
}

[[noreturn]] void RaiseReadOnlyError() { throw EWriteError(std::string(messages::SWriteError)); }

}  // namespace

bool RegisterResource(std::string_view AName, std::span<const uint8_t> AData) {
  return TResourceRegistry::Instance().Add(AName, AData);
}

void UnregisterResource(std::string_view AName, std::span<const uint8_t> AData) {
  TResourceRegistry::Instance().Remove(AName, AData);
}

std::optional<std::span<const uint8_t>> FindResource(std::string_view AName) {
  return TResourceRegistry::Instance().Find(AName);
}

TResourceRegistrar::TResourceRegistrar(const char* AName, const char* AData, size_t ASize)
    : FName(AName), FData(AsBytes(AData, ASize)) {
  RegisterResource(FName, FData);
}

TResourceRegistrar::~TResourceRegistrar() { UnregisterResource(FName, FData); }

// ---- TResourceStream ----

TResourceStream::TResourceStream(std::string_view AResourceName) {
  const auto data = FindResource(AResourceName);
  // A missing name fails at construction, so every stream that exists has data.
  if (!data) throw EResNotFound(FormatMessage(messages::SResNotFound, {AResourceName}));
  FData = *data;
}

int64_t TResourceStream::Read(void* ABuffer, int64_t ACount) {
  // Reads past the end of the data return 0.
  return ReadFromMemory(FData, FPosition, ABuffer, ACount);
}

int64_t TResourceStream::Write(const void*, int64_t) { RaiseReadOnlyError(); }

void TResourceStream::SetSize(int64_t) { RaiseReadOnlyError(); }

int64_t TResourceStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  // Positions beyond the end are accepted; reads there return nothing.
  FPosition = SeekTarget(AOffset, AOrigin, FPosition);
  return FPosition;
}

}  // namespace didu
