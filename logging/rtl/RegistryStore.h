// The SQLite database behind TRegistry: opening it (its folder, the busy timeout, the
// schema), the transaction of an update scope, and the rows of keys and values. The
// schema is described in docs/registry.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rtl/Registry.h"
#include "rtl/RegistrySql.h"

namespace didu {

// A key found in the store, with its path from the root in the case it was created with.
struct TResolvedKey {
  int64_t Id;
  std::string Path;
};

struct TRegistry::TValueRow {
  int64_t Type;      // REG_* code
  bool IntegerData;  // the data is stored as an integer
  int64_t Integer;
  std::string Text;
};

// The SQLite database behind the registry. It is opened on first use; a store that does
// not exist yet is created only by a write and reads as an empty tree before that.
class TRegistry::TStore {
 public:
  static constexpr int64_t kRootKeyId = 1;

  explicit TStore(std::string APath) : FPath(std::move(APath)) {}
  ~TStore();
  TStore(const TStore&) = delete;
  TStore& operator=(const TStore&) = delete;

  // True when the database is open; false when it does not exist and ACreate is false.
  // A scope's store is inside the scope's transaction when this answers true.
  bool Ready(bool ACreate);

  // Makes this the store of a scope: every later use runs in one transaction, which takes
  // the write lock at once when AWrite.
  void MarkScoped(bool AWrite) {
    FScope = TScopeState::Pending;
    FScopeWrites = AWrite;
  }

  // Commits the scope's transaction; nothing to do when the store was never used.
  void CommitScope();

  sqlite3* Handle() const { return FDb; }

  // Follows ANames down from ABase, creating the missing keys when ACreate; with
  // ARespellLast the last key takes the spelling of its name in ANames. Runs inside the
  // caller's transaction; answers nothing, with the reason in AReason, when a key is missing.
  std::optional<TResolvedKey> Walk(TResolvedKey ABase, const std::vector<std::string_view>& ANames, bool ACreate,
                                   bool ARespellLast, std::string& AReason);
  std::vector<std::string> ChildNames(int64_t AId);
  bool HasChildren(int64_t AId);
  // Removes the key with every key below it; their values go with them (ON DELETE CASCADE).
  void DeleteTree(int64_t AId);

  std::optional<TValueRow> ReadValue(int64_t AKey, std::string_view AName);
  // A value keeps the spelling of its name from its first write unless ARespell. Writing to
  // a key that has been deleted fails on the foreign key. TData: int64_t or std::string_view.
  template <typename TData>
  void WriteValue(int64_t AKey, std::string_view AName, int64_t AType, const TData& AData, bool ARespell);
  bool DeleteValue(int64_t AKey, std::string_view AName);
  std::vector<std::string> ValueNames(int64_t AKey);

 private:
  enum class TScopeState : uint8_t { None, Pending, Open, Done };

  bool KeyAlive(int64_t AId);
  // The child's id with its own name (in Path).
  std::optional<TResolvedKey> FindChild(int64_t AParent, std::string_view AName);
  TResolvedKey CreateChild(int64_t AParent, std::string_view AName);
  // AName folds like the key's name: only the spelling changes.
  TResolvedKey RenameKey(int64_t AId, std::string_view AName);
  static std::vector<std::string> Names(TSqlStatement& AQuery);

  void EnterScope();
  // SQLite rolls a transaction back by itself after some failures (a full disk, an I/O
  // error). Going on would commit only the writes made after that, so the scope fails.
  void CheckScopeAlive() const;

  void Connect();
  void Configure();
  int SchemaVersion();

  std::string FPath;
  sqlite3* FDb = nullptr;
  TScopeState FScope = TScopeState::None;
  bool FScopeWrites = false;
};

}  // namespace didu
