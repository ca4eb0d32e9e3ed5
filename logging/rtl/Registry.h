// The per-user registry: a tree of keys holding typed values, stored in an SQLite database
// at $XDG_CONFIG_HOME/diduzedido/registry.sqlite3 (~/.config/diduzedido/... when the
// variable is unset or relative). The environment variable DIDU_REGISTRY_PATH, when set
// and not empty, names another database file; a TRegistry constructed with a path uses that
// path. The folder of the store is created on the first write. docs/registry.md describes
// the schema.
//
// The only root is HKEY_CURRENT_USER. Key and value names are compared without regard to
// case and keep the case they were created with; paths separate keys with "\", a leading
// "\" starts at the root, any other path is relative to the open key. Every write is one
// transaction, and several processes may write the same store at once. A
// TRegistryUpdateScope makes all writes of this thread to one store one transaction.
//
// Errors: operations that answer a Boolean (OpenKey, KeyExists, DeleteKey, ...) answer
// false when the store cannot do what they ask, and LastErrorMsg() says why. Reading a
// missing integer, or a value of the wrong type, raises ERegistryException "Failed to get
// data for '<name>'" / "Invalid data type for '<name>'"; a missing string reads as "".
// A write that fails raises "Failed to set data for '<name>'". When the store itself fails
// (not a database, a newer schema, no permission, a full disk), the exception's message
// goes on with ". " and the store's reason.
//
// One TRegistry belongs to one thread at a time; use one object per thread.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <diduzedido/rtl/Object.h>

namespace didu {

using HKEY = uint32_t;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;

// The registry's value types in the platform's order; the store keeps the system's own type
// codes (REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4).
enum class TRegDataType : uint8_t { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class TRegistry : public TObject {
  friend class TRegistryUpdateScope;

 public:
  // The store named by DIDU_REGISTRY_PATH, else the per-user default.
  TRegistry();
  explicit TRegistry(std::string AStorePath);
  ~TRegistry() override;
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // DIDU_REGISTRY_PATH when set and not empty (ignored in set-user-ID programs), else
  // ConfigHome() + "/diduzedido/registry.sqlite3".
  static std::string DefaultStorePath();
  const std::string& StorePath() const noexcept { return FStorePath; }

  HKEY RootKey() const noexcept { return HKEY_CURRENT_USER; }
  // Only HKEY_CURRENT_USER exists; any other root raises ERegistryException.
  void SetRootKey(HKEY ARootKey);

  // Opens the key for reading and writing, creating it and its missing parents when
  // ACanCreate is true. On failure the previously open key stays open.
  bool OpenKey(std::string_view AKey, bool ACanCreate);
  // Opens an existing key; writes through it fail.
  bool OpenKeyReadOnly(std::string_view AKey);
  // The same, for callers that must not take a broken store for an empty one: false only
  // when the key (or the whole store) does not exist; a store that cannot be opened or read
  // raises ERegistryException "Cannot read the registry store <path>. <reason>".
  bool OpenKeyReadOnlyOrRaise(std::string_view AKey);
  void CloseKey() noexcept;
  // Path of the open key from the root, without a leading "\", in the case the keys were
  // created with; empty for the root or when no key is open.
  const std::string& CurrentPath() const noexcept { return FCurrentPath; }

  // Relative paths in the following start at the open key (at the root when none is open).
  bool KeyExists(std::string_view AKey);
  // Creates the key and its missing parents; raises "Failed to create key <key>" on failure.
  bool CreateKey(std::string_view AKey);
  // Deletes the key with all its subkeys and values. The root cannot be deleted.
  bool DeleteKey(std::string_view AKey);

  // Names of the open key's subkeys, sorted without regard to case.
  std::vector<std::string> GetKeyNames();
  // Names of the open key's values, in the order they were first written.
  std::vector<std::string> GetValueNames();
  bool HasSubKeys();

  bool ValueExists(std::string_view AName);
  bool DeleteValue(std::string_view AName);
  // rdUnknown for a missing value.
  TRegDataType GetDataType(std::string_view AName);

  std::string ReadString(std::string_view AName);
  void WriteString(std::string_view AName, std::string_view AValue);
  // A 32-bit REG_DWORD.
  int32_t ReadInteger(std::string_view AName);
  void WriteInteger(std::string_view AName, int32_t AValue);
  // A REG_DWORD of 1 or 0; any nonzero value reads as true.
  bool ReadBool(std::string_view AName);
  void WriteBool(std::string_view AName, bool AValue);

  // Why the last operation failed; cleared by a Boolean operation that succeeds.
  const std::string& LastErrorMsg() const noexcept { return FLastErrorMsg; }

  // False (the registry's way): an existing key or value keeps the spelling of its first
  // creation. True: OpenKey with ACanCreate and CreateKey give the last key of the path the
  // spelling passed in, and value writes the value's name, for callers that enumerate
  // names and compare them exactly, so that what they save is found.
  bool ExactNames() const noexcept { return FExactNames; }
  void SetExactNames(bool AExactNames) noexcept { FExactNames = AExactNames; }

 private:
  class TStore;
  struct TValueRow;
  struct TOpenKey {
    int64_t Id = 0;  // 0: no key is open
    bool ReadOnly = false;
  };

  // The store this object works on now: the one of an update scope open on this thread for
  // the same database, else its own.
  TStore& Store();
  // Runs AStep on the key AKey names inside one store transaction (a write transaction when
  // AWrite); missing keys on the way are created when ACreate. Answers false, with the
  // reason in LastErrorMsg, when the key is not there, the step refuses or the store fails.
  template <typename TStep>
  bool OnKey(std::string_view AKey, bool ACreate, bool AWrite, TStep&& AStep);
  // The value of the open key; raises ERegistryException when the store fails.
  std::optional<TValueRow> FindValue(std::string_view AName);
  template <typename TData>
  void WriteValue(std::string_view AName, int64_t AType, const TData& AData);
  // The names AList reads for the open key; none when no key is open or no store exists.
  template <typename TList>
  std::vector<std::string> ListNames(TList&& AList);
  bool Succeed();
  bool Fail(std::string AReason);
  // A failure of the store itself, as opposed to a missing key or a refused request.
  bool FailInStore(const std::exception& AError);

  std::string FStorePath;
  std::unique_ptr<TStore> FStore;
  TOpenKey FCurrentKey;
  std::string FCurrentPath;
  std::string FLastErrorMsg;
  bool FStoreFailed = false;  // the last failure was the store's own
  bool FExactNames = false;
};

enum class TRegistryScopeKind : uint8_t {
  Update,    // writes: all of them or none
  Snapshot,  // reads: all of them see one state of the store
};

// Makes every TRegistry on one store, used on this thread while the scope is open, work
// inside one transaction that starts on the first use of the store.
//
// An Update scope takes the store's write lock from then to Commit; Commit makes the
// writes visible at once, and a scope closed without Commit (an exception half way) rolls
// them back: the store holds all of the writes or none. Other connections read the store
// as it was before the scope, and their writes wait (up to the busy timeout of 10
// seconds), so keep the scope short. Inside the scope an operation that fails undoes only
// itself.
//
// A Snapshot scope takes no lock: every read sees the store as it was at the scope's first
// read, whatever other processes commit meanwhile. A write inside it fails with "Failed
// to set data" when another connection has written since.
//
// The store is named as TRegistry names it; any spelling that leads to the same database
// file belongs to the scope. A failed Commit raises ERegistryException "Cannot write the
// registry store <path>. <reason>" and leaves the store as it was. A scope opened while
// another scope on the same store is open on this thread joins it: its own Commit and close
// do nothing. A scope belongs to the thread that opens it; a child process forked inside
// it is not part of it (and waits for an Update scope's write lock like any other process).
class TRegistryUpdateScope {
  friend class TRegistry;

 public:
  explicit TRegistryUpdateScope(std::string AStorePath = TRegistry::DefaultStorePath(),
                                TRegistryScopeKind AKind = TRegistryScopeKind::Update);
  ~TRegistryUpdateScope();
  TRegistryUpdateScope(const TRegistryUpdateScope&) = delete;
  TRegistryUpdateScope& operator=(const TRegistryUpdateScope&) = delete;

  // Commits the writes and closes the scope, also when the commit fails.
  void Commit();

  struct TState;  // the scope's store; opaque

 private:
  // The store of the scope open on this thread for APath, or nullptr.
  static TRegistry::TStore* OpenStoreFor(const std::string& APath);

  std::unique_ptr<TState> FState;  // null when the scope joined an enclosing one
};

}  // namespace didu
