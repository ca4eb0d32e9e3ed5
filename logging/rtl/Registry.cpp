/*
 * Implements TRegistry over a TStore. A key path is split into names, and OnKey resolves it inside
 * one store transaction before running a step on the key it finds. Boolean operations record their
 * outcome through Succeed, Fail and FailInStore in FLastErrorMsg and FStoreFailed, while value
 * reads and writes raise ERegistryException. Store() prefers the store of a TRegistryUpdateScope
 * open on this thread for the same path, so that this object's work joins the scope's transaction.
 * A scope registers its TState in TThreadFileScopes on construction and removes it in Commit or
 * its destructor.
 */
#include "rtl/Registry.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>

#include <diduzedido/rtl/Exceptions.h>

#include "rtl/Paths.h"
#include "rtl/PosixFile.h"
#include "rtl/RegistryStore.h"
#include "rtl/ThreadFileScopes.h"

namespace didu {

namespace {

// Value type codes as the system's registry numbers them.
constexpr int64_t kRegSz = 1;
constexpr int64_t kRegExpandSz = 2;
constexpr int64_t kRegBinary = 3;
constexpr int64_t kRegDword = 4;

// A key path split into names. A leading "\\" starts at the root; one trailing "\\" is
// allowed; an empty name between two "\\" makes the path invalid.
struct TKeyPath {
  bool FromRoot = false;
  bool Valid = true;
  std::vector<std::string_view> Names;

  // Examples: "\\A\\B\\" gives FromRoot with the names {A, B}. "\\" gives FromRoot with no names,
  // which is the root itself. "A\\\\B" gives the names {A, "", B} and makes the path invalid.
  explicit TKeyPath(std::string_view AKey) {
    FromRoot = AKey.starts_with('\\');
    if (FromRoot) AKey.remove_prefix(1);
    if (AKey.ends_with('\\')) AKey.remove_suffix(1);
    if (AKey.empty()) return;
    for (size_t start = 0;;) {
      // find answers npos for the last name, and min turns that into the end of the path.
      const size_t end = std::min(AKey.find('\\', start), AKey.size());
      Names.push_back(AKey.substr(start, end - start));
      // Names are still collected after an empty one, but Valid stays false from then on.
      Valid = Valid && end > start;
      if (end == AKey.size()) return;
      start = end + 1;
    }
  }
};

constexpr std::string_view kStoreReadError = "Cannot read the registry store %s";

[[noreturn]] void RaiseForValue(std::string_view ATemplate, std::string_view AName) {
  throw ERegistryException(FormatMessage(ATemplate, {AName}));
}

// The store's own reason behind a message, so that a failure says why.
std::string WithReason(std::string AMessage, std::string_view AReason) { return AMessage.append(". ").append(AReason); }

// Runs a store step; a store failure is recorded in ALastError and raised as AMessage
// followed by the store's reason.
template <typename TStep>
auto RaiseOnStoreError(const std::function<std::string()>& AMessage, std::string& ALastError, TStep&& AStep) {
  // Only TStoreError is turned into ERegistryException; any other exception passes through
  // unchanged. AMessage is a function, so the message is built only when the step fails.
  try {
    return AStep();
  } catch (const TStoreError& error) {
    ALastError = error.what();
    throw ERegistryException(WithReason(AMessage(), ALastError));
  }
}

}  // namespace

TRegistry::TRegistry() : TRegistry(DefaultStorePath()) {}

TRegistry::TRegistry(std::string AStorePath)
    : FStorePath(std::move(AStorePath)), FStore(std::make_unique<TStore>(FStorePath)) {}

TRegistry::~TRegistry() = default;

TRegistry::TStore& TRegistry::Store() {
  // A scope open on this thread for FStorePath wins, so this object's reads and writes run in that
  // scope's transaction.
  if (TStore* scoped = TRegistryUpdateScope::OpenStoreFor(FStorePath)) return *scoped;
  return *FStore;
}

std::string TRegistry::DefaultStorePath() {
  // secure_getenv answers null in set-user-ID programs. An empty value is treated like an unset
  // one.
  if (const char* path = ::secure_getenv("DIDU_REGISTRY_PATH"); path != nullptr && *path != '\0') return path;
  return ConfigHome() + "/diduzedido/registry.sqlite3";
}

void TRegistry::SetRootKey(HKEY ARootKey) {
  if (ARootKey != HKEY_CURRENT_USER)
    throw ERegistryException("Root key " + std::to_string(ARootKey) +
                             " is not available; the only root is HKEY_CURRENT_USER");
}

bool TRegistry::Succeed() {
  FLastErrorMsg.clear();
  FStoreFailed = false;
  return true;
}

// A refusal or a missing key is not the store's own failure, so FStoreFailed is cleared here. This
// keeps CreateKey and OpenKeyReadOnlyOrRaise from treating it as a broken store.
bool TRegistry::Fail(std::string AReason) {
  FLastErrorMsg = std::move(AReason);
  FStoreFailed = false;
  return false;
}

bool TRegistry::FailInStore(const std::exception& AError) {
  FLastErrorMsg = AError.what();
  FStoreFailed = true;
  return false;
}

template <typename TStep>
bool TRegistry::OnKey(std::string_view AKey, bool ACreate, bool AWrite, TStep&& AStep) {
  const TKeyPath path(AKey);
  if (!path.Valid) return Fail("Invalid key path: " + std::string(AKey));
  // A path without a leading "\\" is relative only while a key is open. With no key open (Id 0),
  // it starts at the root.
  const bool relative = !path.FromRoot && FCurrentKey.Id != 0;
  // Only relative writes are refused through a read-only key; an absolute path reaches the store
  // regardless.
  if (AWrite && relative && FCurrentKey.ReadOnly) return Fail("The open key is read-only");
  TResolvedKey base{relative ? FCurrentKey.Id : TStore::kRootKeyId, relative ? FCurrentPath : std::string()};
  try {
    // The root exists before the store does.
    if (base.Id == TStore::kRootKeyId && path.Names.empty() && !AWrite) return AStep(base) && Succeed();
    TStore& store = Store();
    // Ready(false) answers false when there is no store and none may be created, which reads as a
    // missing key.
    if (!store.Ready(ACreate)) return Fail("Key not found: " + std::string(AKey));
    TSqlTransaction transaction(store.Handle(), AWrite);
    const std::optional<TResolvedKey> key =
        store.Walk(std::move(base), path.Names, ACreate, ACreate && FExactNames, FLastErrorMsg);
    if (!key) return Fail(std::move(FLastErrorMsg));
    // Commit is reached only when both the walk and the step succeed. A step that refuses has
    // already set the reason.
    if (!AStep(*key)) return false;
    transaction.Commit();
    return Succeed();
  } catch (const TStoreError& error) {
    return FailInStore(error);
  }
}

bool TRegistry::OpenKey(std::string_view AKey, bool ACanCreate) {
  // The transaction writes only when ACanCreate is true, yet the key opens for writing either way.
  return OnKey(AKey, ACanCreate, ACanCreate, [&](const TResolvedKey& AFound) {
    FCurrentKey = {AFound.Id, false};
    FCurrentPath = AFound.Path;
    return true;
  });
}

bool TRegistry::OpenKeyReadOnly(std::string_view AKey) {
  return OnKey(AKey, false, false, [&](const TResolvedKey& AFound) {
    FCurrentKey = {AFound.Id, true};
    FCurrentPath = AFound.Path;
    return true;
  });
}

bool TRegistry::OpenKeyReadOnlyOrRaise(std::string_view AKey) {
  if (OpenKeyReadOnly(AKey)) return true;
  // Only a store failure raises; a missing key or a missing store answers false.
  if (FStoreFailed) throw ERegistryException(WithReason(FormatMessage(kStoreReadError, {FStorePath}), FLastErrorMsg));
  return false;
}

void TRegistry::CloseKey() noexcept {
  FCurrentKey = {};
  FCurrentPath.clear();
}

bool TRegistry::KeyExists(std::string_view AKey) {
  return OnKey(AKey, false, false, [](const TResolvedKey&) { return true; });
}

bool TRegistry::CreateKey(std::string_view AKey) {
  // CreateKey never answers false. Any failure raises, and the store's reason is added only when
  // the store itself failed.
  if (OnKey(AKey, true, true, [](const TResolvedKey&) { return true; })) return true;
  const std::string message = FormatMessage(messages::SRegCreateFailed, {AKey});
  throw ERegistryException(FStoreFailed ? WithReason(message, FLastErrorMsg) : message);
}

bool TRegistry::DeleteKey(std::string_view AKey) {
  return OnKey(AKey, false, true, [&](const TResolvedKey& AFound) {
    // Fail returns false from the step, so OnKey gives up before Commit and the root stays.
    if (AFound.Id == TStore::kRootKeyId) return Fail("The root key cannot be deleted");
    Store().DeleteTree(AFound.Id);
    return true;
  });
}

template <typename TList>
std::vector<std::string> TRegistry::ListNames(TList&& AList) {
  return RaiseOnStoreError([&] { return FormatMessage(kStoreReadError, {FStorePath}); }, FLastErrorMsg,
                           [&] {
                             // No open key or no store gives an empty list rather than an error.
                             if (FCurrentKey.Id == 0 || !Store().Ready(false)) return std::vector<std::string>();
                             return AList(Store(), FCurrentKey.Id);
                           });
}

std::vector<std::string> TRegistry::GetKeyNames() {
  return ListNames([](TStore& AStore, int64_t AKey) { return AStore.ChildNames(AKey); });
}

std::vector<std::string> TRegistry::GetValueNames() {
  return ListNames([](TStore& AStore, int64_t AKey) { return AStore.ValueNames(AKey); });
}

bool TRegistry::HasSubKeys() {
  try {
    // Succeed is reached only when the key has children. A store failure answers false with
    // FStoreFailed set.
    return FCurrentKey.Id != 0 && Store().Ready(false) && Store().HasChildren(FCurrentKey.Id) && Succeed();
  } catch (const TStoreError& error) {
    return FailInStore(error);
  }
}

std::optional<TRegistry::TValueRow> TRegistry::FindValue(std::string_view AName) {
  return RaiseOnStoreError([&] { return FormatMessage(messages::SRegGetDataFailed, {AName}); }, FLastErrorMsg,
                           [&]() -> std::optional<TValueRow> {
                             if (FCurrentKey.Id == 0 || !Store().Ready(false)) return std::nullopt;
                             return Store().ReadValue(FCurrentKey.Id, AName);
                           });
}

template <typename TData>
void TRegistry::WriteValue(std::string_view AName, int64_t AType, const TData& AData) {
  if (FCurrentKey.Id == 0 || FCurrentKey.ReadOnly) {
    // The reason is recorded before raising, so LastErrorMsg explains the exception.
    FLastErrorMsg = FCurrentKey.Id == 0 ? "No key is open" : "The open key is read-only";
    RaiseForValue(messages::SRegSetDataFailed, AName);
  }
  RaiseOnStoreError([&] { return FormatMessage(messages::SRegSetDataFailed, {AName}); }, FLastErrorMsg,
                    [&] {
                      // The write may be the store's first, so Ready is asked with creation
                      // allowed.
                      Store().Ready(true);
                      Store().WriteValue(FCurrentKey.Id, AName, AType, AData, FExactNames);
                    });
}

bool TRegistry::ValueExists(std::string_view AName) {
  try {
    // A store failure also answers false. RaiseOnStoreError has already put the reason in
    // FLastErrorMsg.
    return FindValue(AName).has_value() && Succeed();
  } catch (const ERegistryException&) {
    return false;  // FindValue has recorded the reason
  }
}

bool TRegistry::DeleteValue(std::string_view AName) {
  if (FCurrentKey.Id == 0 || FCurrentKey.ReadOnly)
    return Fail(FCurrentKey.Id == 0 ? "No key is open" : "The open key is read-only");
  try {
    // A value the store reports as not deleted reads as not found, like a missing store.
    if (!Store().Ready(false) || !Store().DeleteValue(FCurrentKey.Id, AName))
      return Fail("Value not found: " + std::string(AName));
    return Succeed();
  } catch (const TStoreError& error) {
    return FailInStore(error);
  }
}

TRegDataType TRegistry::GetDataType(std::string_view AName) {
  const std::optional<TValueRow> value = FindValue(AName);
  if (!value) return TRegDataType::rdUnknown;
  // Maps the stored system codes to the enum. Any other code, such as 7, gives rdUnknown.
  switch (value->Type) {
    case kRegSz: return TRegDataType::rdString;
    case kRegExpandSz: return TRegDataType::rdExpandString;
    case kRegDword: return TRegDataType::rdInteger;
    case kRegBinary: return TRegDataType::rdBinary;
    default: return TRegDataType::rdUnknown;
  }
}

// A missing string reads as empty; that is what lets a configuration leave a string out.
std::string TRegistry::ReadString(std::string_view AName) {
  const std::optional<TValueRow> value = FindValue(AName);
  if (!value) return {};
  // REG_EXPAND_SZ text is returned as stored, without any expansion.
  if (value->Type != kRegSz && value->Type != kRegExpandSz) RaiseForValue(messages::SInvalidRegType, AName);
  return value->Text;
}

void TRegistry::WriteString(std::string_view AName, std::string_view AValue) { WriteValue(AName, kRegSz, AValue); }

int32_t TRegistry::ReadInteger(std::string_view AName) {
  const std::optional<TValueRow> value = FindValue(AName);
  // Unlike a string, a missing integer raises.
  if (!value) RaiseForValue(messages::SRegGetDataFailed, AName);
  if (value->Type != kRegDword) RaiseForValue(messages::SInvalidRegType, AName);
  // Data that is not a 32-bit pattern was not written by a DWORD write: the store is damaged.
  if (!value->IntegerData || value->Integer < 0 || value->Integer > 0xFFFFFFFF)
    RaiseForValue(messages::SRegGetDataFailed, AName);
  // The unsigned pattern is reinterpreted: a stored 4294967295 reads as -1.
  return static_cast<int32_t>(static_cast<uint32_t>(value->Integer));
}

void TRegistry::WriteInteger(std::string_view AName, int32_t AValue) {
  // Going through uint32_t stores -1 as 4294967295, which keeps stored data within the
  // 0..0xFFFFFFFF range that ReadInteger checks.
  WriteValue(AName, kRegDword, static_cast<int64_t>(static_cast<uint32_t>(AValue)));
}

// A missing value raises, as in ReadInteger.
bool TRegistry::ReadBool(std::string_view AName) { return ReadInteger(AName) != 0; }

void TRegistry::WriteBool(std::string_view AName, bool AValue) { WriteInteger(AName, AValue ? 1 : 0); }

// ---------------------------------------------------------------------------------------
// Update scopes

struct TRegistryUpdateScope::TState {
  std::string FileName;  // the store's path as the scope was opened with it
  std::string Identity;
  // A child forked inside the scope inherits a copy of it, connection included, which
  // SQLite forbids using there: the child neither joins nor touches it.
  pid_t Owner = ::getpid();
  TRegistry::TStore Store;

  // Members initialise in declaration order, so FileName copies AStorePath before Store takes it
  // by move.
  TState(std::string AStorePath, std::string AIdentity, TRegistryScopeKind AKind)
      : FileName(AStorePath), Identity(std::move(AIdentity)), Store(std::move(AStorePath)) {
    // Only an Update scope marks the store as one that writes.
    Store.MarkScoped(AKind == TRegistryScopeKind::Update);
  }
};

namespace {

constexpr std::string_view kStoreWriteError = "Cannot write the registry store %s. %s";

using TOpenScopes = TThreadFileScopes<TRegistryUpdateScope::TState>;

}  // namespace

TRegistry::TStore* TRegistryUpdateScope::OpenStoreFor(const std::string& APath) {
  TState* scope = TOpenScopes::Find(APath);
  return scope != nullptr ? &scope->Store : nullptr;
}

TRegistryUpdateScope::TRegistryUpdateScope(std::string AStorePath, TRegistryScopeKind AKind) {
  // An enclosing scope for this path already exists, so this one joins it. FState stays null,
  // which makes Commit and the destructor do nothing.
  if (TOpenScopes::Find(AStorePath) != nullptr) return;
  // The identity is computed before AStorePath is moved into the state.
  std::string identity = FileIdentity(AStorePath);
  FState = std::make_unique<TState>(std::move(AStorePath), std::move(identity), AKind);
  TOpenScopes::Open(FState.get());
}

TRegistryUpdateScope::~TRegistryUpdateScope() {
  if (!FState) return;
  // Unregisters the scope and then destroys the state without CommitScope.
  TOpenScopes::Close(FState.get());
  // Closing the connection in a forked child could disturb the parent's use of the store.
  if (FState->Owner != ::getpid()) (void)FState.release();
}

void TRegistryUpdateScope::Commit() {
  if (!FState) return;
  // The scope is unregistered before committing, so it is closed even when the commit raises.
  TOpenScopes::Close(FState.get());
  if (FState->Owner != ::getpid()) {
    (void)FState.release();
    return;
  }
  // Moving the state into a local destroys it when Commit leaves, whether it returns or throws.
  // FState is left null for the destructor.
  const std::unique_ptr<TState> state = std::move(FState);
  try {
    state->Store.CommitScope();
  } catch (const TStoreError& error) {
    // The message names the store as the scope was opened with it, followed by the store's reason.
    throw ERegistryException(FormatMessage(kStoreWriteError, {state->FileName, error.what()}));
  }
}

}  // namespace didu
