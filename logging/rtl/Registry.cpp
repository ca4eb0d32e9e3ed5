#include "rtl/Registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

#include <sqlite3.h>

#include <diduzedido/rtl/Exceptions.h>

#include "rtl/CaseFolding.h"
#include "rtl/Paths.h"
#include "rtl/PosixFile.h"
#include "rtl/ThreadFileScopes.h"

namespace didu {

namespace {

constexpr int64_t kRootKeyId = 1;
constexpr int kSchemaVersion = 1;
// Long enough to outwait another process's write of a whole configuration.
constexpr int kBusyTimeoutMs = 10000;
constexpr const char* kDeletedKeyReason = "The open key has been deleted";

// Value type codes as the system's registry numbers them.
constexpr int64_t kRegSz = 1;
constexpr int64_t kRegExpandSz = 2;
constexpr int64_t kRegBinary = 3;
constexpr int64_t kRegDword = 4;

// A failure inside the store; TRegistry turns it into its own answers and exceptions.
class TStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One prepared statement. Values only ever reach SQL through its bound parameters.
class TStatement {
 public:
  TStatement(sqlite3* ADb, std::string_view ASql) : FDb(ADb) {
    if (sqlite3_prepare_v2(ADb, ASql.data(), static_cast<int>(ASql.size()), &FHandle, nullptr) != SQLITE_OK)
      throw TStoreError(sqlite3_errmsg(ADb));
  }
  ~TStatement() { sqlite3_finalize(FHandle); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  TStatement& Bind(int AIndex, int64_t AValue) {
    Check(sqlite3_bind_int64(FHandle, AIndex, AValue));
    return *this;
  }
  TStatement& Bind(int AIndex, std::string_view AText) {
    // A null pointer would bind SQL NULL; an empty view must stay an empty text.
    const char* text = AText.data() != nullptr ? AText.data() : "";
    Check(sqlite3_bind_text64(FHandle, AIndex, text, AText.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
  }
  // True while there is a row to read.
  bool Step() {
    const int result = sqlite3_step(FHandle);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    throw TStoreError(sqlite3_errmsg(FDb));
  }
  int ColumnType(int AColumn) const { return sqlite3_column_type(FHandle, AColumn); }
  int64_t Integer(int AColumn) const { return sqlite3_column_int64(FHandle, AColumn); }
  std::string Text(int AColumn) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FHandle, AColumn));
    return text == nullptr ? std::string()
                           : std::string(text, static_cast<size_t>(sqlite3_column_bytes(FHandle, AColumn)));
  }

 private:
  void Check(int AResult) const {
    if (AResult != SQLITE_OK) throw TStoreError(sqlite3_errmsg(FDb));
  }
  sqlite3* FDb;
  sqlite3_stmt* FHandle = nullptr;
};

void Execute(sqlite3* ADb, const char* ASql) {
  char* error = nullptr;
  if (sqlite3_exec(ADb, ASql, nullptr, nullptr, &error) == SQLITE_OK) return;
  const std::string message = error != nullptr ? error : sqlite3_errmsg(ADb);
  sqlite3_free(error);
  throw TStoreError(message);
}

// A transaction that rolls back unless committed. Writers take the write lock at the start
// (BEGIN IMMEDIATE) so that they wait for each other through the busy timeout instead of
// failing when a read turns into a write. Inside a transaction that is already open (an
// update scope's) it is a savepoint, so that a step that fails undoes only itself.
class TTransaction {
 public:
  TTransaction(sqlite3* ADb, bool AWrite) : FDb(ADb), FNested(sqlite3_get_autocommit(ADb) == 0) {
    Execute(ADb, FNested ? "SAVEPOINT registry_step" : AWrite ? "BEGIN IMMEDIATE" : "BEGIN");
  }
  ~TTransaction() {
    if (FDone) return;
    sqlite3_exec(FDb, FNested ? "ROLLBACK TO registry_step; RELEASE registry_step" : "ROLLBACK", nullptr, nullptr,
                 nullptr);
  }
  TTransaction(const TTransaction&) = delete;
  TTransaction& operator=(const TTransaction&) = delete;
  void Commit() {
    Execute(FDb, FNested ? "RELEASE registry_step" : "COMMIT");
    FDone = true;
  }

 private:
  sqlite3* FDb;
  bool FNested;
  bool FDone = false;
};

constexpr const char* kCreateSchema = R"sql(
CREATE TABLE reg_key (
  id        INTEGER PRIMARY KEY,
  parent_id INTEGER REFERENCES reg_key(id),
  name      TEXT NOT NULL,
  name_fold TEXT NOT NULL
);
CREATE UNIQUE INDEX reg_key_by_name ON reg_key(parent_id, name_fold);
CREATE TABLE reg_value (
  key_id    INTEGER NOT NULL REFERENCES reg_key(id) ON DELETE CASCADE,
  name      TEXT NOT NULL,
  name_fold TEXT NOT NULL,
  type      INTEGER NOT NULL,
  data,
  PRIMARY KEY (key_id, name_fold)
);
INSERT INTO reg_key(id, parent_id, name, name_fold) VALUES (1, NULL, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER');
PRAGMA user_version = 1;
)sql";

bool IsMissing(int AErrorCode) { return AErrorCode == ENOENT || AErrorCode == ENOTDIR; }

std::string FolderOf(const std::string& APath) {
  const size_t slash = APath.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : APath.substr(0, slash);
}

// mkdir -p with the XDG mode for per-user folders.
void CreateFolders(const std::string& AFolder) {
  for (size_t slash = AFolder.find('/', 1);; slash = AFolder.find('/', slash + 1)) {
    const std::string prefix = AFolder.substr(0, slash);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
      throw TStoreError("Cannot create folder " + prefix + ": " + SysErrorMessage(errno));
    if (slash == std::string::npos) return;
  }
}

// A key path split into names. A leading "\\" starts at the root; one trailing "\\" is
// allowed; an empty name between two "\\" makes the path invalid.
struct TKeyPath {
  bool FromRoot = false;
  bool Valid = true;
  std::vector<std::string_view> Names;

  explicit TKeyPath(std::string_view AKey) {
    FromRoot = AKey.starts_with('\\');
    if (FromRoot) AKey.remove_prefix(1);
    if (AKey.ends_with('\\')) AKey.remove_suffix(1);
    if (AKey.empty()) return;
    for (size_t start = 0;;) {
      const size_t end = std::min(AKey.find('\\', start), AKey.size());
      Names.push_back(AKey.substr(start, end - start));
      Valid = Valid && end > start;
      if (end == AKey.size()) return;
      start = end + 1;
    }
  }
};

// A key found in the store, with its path from the root in the case it was created with.
struct TResolvedKey {
  int64_t Id;
  std::string Path;
};

std::string JoinPath(const std::string& APath, const std::string& AName) {
  return APath.empty() ? AName : APath + "\\" + AName;
}

}  // namespace

struct TRegistry::TValueRow {
  int64_t Type;  // REG_* code
  int DataType;  // SQLite storage class of the data
  int64_t Integer;
  std::string Text;
};

// The SQLite database behind the registry. It is opened on first use; a store that does
// not exist yet is created only by a write and reads as an empty tree before that.
class TRegistry::TStore {
 public:
  explicit TStore(std::string APath) : FPath(std::move(APath)) {}
  ~TStore() {
    // Closing with the scope's transaction open rolls it back; saying so keeps that explicit.
    if (FScope == TScopeState::Open) sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(FDb);
  }
  TStore(const TStore&) = delete;
  TStore& operator=(const TStore&) = delete;

  // True when the database is open; false when it does not exist and ACreate is false.
  // A scope's store is inside the scope's transaction when this answers true.
  bool Ready(bool ACreate) {
    if (FDb == nullptr) {
      struct stat status {};
      if (!ACreate && ::stat(FPath.c_str(), &status) != 0) {
        if (IsMissing(errno)) return false;
        throw TStoreError(SysErrorMessage(errno));
      }
      if (ACreate && !FolderOf(FPath).empty()) CreateFolders(FolderOf(FPath));
      Connect();
    }
    EnterScope();
    return true;
  }

  // Makes this the store of a scope: every later use runs in one transaction, which takes
  // the write lock at once when AWrite.
  void MarkScoped(bool AWrite) {
    FScope = TScopeState::Pending;
    FScopeWrites = AWrite;
  }

  // Commits the scope's transaction; nothing to do when the store was never used.
  void CommitScope() {
    if (FScope != TScopeState::Open) return;
    CheckScopeAlive();
    Execute(FDb, "COMMIT");
    FScope = TScopeState::Done;
  }

  sqlite3* Handle() const { return FDb; }

  // Follows ANames down from ABase, creating the missing keys when ACreate; with
  // ARespellLast the last key takes the spelling of its name in ANames. Runs inside the
  // caller's transaction; answers nothing, with the reason in AReason, when a key is missing.
  std::optional<TResolvedKey> Walk(TResolvedKey ABase, const std::vector<std::string_view>& ANames, bool ACreate,
                                   bool ARespellLast, std::string& AReason) {
    if (ABase.Id != kRootKeyId && !KeyAlive(ABase.Id)) {
      AReason = kDeletedKeyReason;
      return std::nullopt;
    }
    for (size_t i = 0; i < ANames.size(); ++i) {
      const std::string_view name = ANames[i];
      std::optional<TResolvedKey> child = FindChild(ABase.Id, name);
      if (!child && ACreate) child = CreateChild(ABase.Id, name);
      if (!child) {
        AReason = "Key not found: " + JoinPath(ABase.Path, std::string(name));
        return std::nullopt;
      }
      if (ARespellLast && i + 1 == ANames.size() && child->Path != name) child = RenameKey(child->Id, name);
      ABase = {child->Id, JoinPath(ABase.Path, child->Path)};
    }
    return ABase;
  }

  std::vector<std::string> ChildNames(int64_t AId) {
    TStatement query(FDb, "SELECT name FROM reg_key WHERE parent_id = ?1 ORDER BY name_fold");
    return Names(query.Bind(1, AId));
  }

  bool HasChildren(int64_t AId) {
    TStatement query(FDb, "SELECT 1 FROM reg_key WHERE parent_id = ?1 LIMIT 1");
    return query.Bind(1, AId).Step();
  }

  // Removes the key with every key below it; their values go with them (ON DELETE CASCADE).
  void DeleteTree(int64_t AId) {
    TStatement remove(FDb,
                      "WITH RECURSIVE doomed(id) AS ("
                      "  SELECT ?1 UNION ALL"
                      "  SELECT reg_key.id FROM reg_key JOIN doomed ON reg_key.parent_id = doomed.id)"
                      " DELETE FROM reg_key WHERE id IN doomed");
    remove.Bind(1, AId).Step();
  }

  std::optional<TValueRow> ReadValue(int64_t AKey, std::string_view AName) {
    TStatement query(FDb, "SELECT type, data FROM reg_value WHERE key_id = ?1 AND name_fold = ?2");
    if (!query.Bind(1, AKey).Bind(2, FoldNameCase(AName)).Step()) return std::nullopt;
    return TValueRow{query.Integer(0), query.ColumnType(1), query.Integer(1), query.Text(1)};
  }

  // A value keeps the spelling of its name from its first write unless ARespell. Writing to
  // a key that has been deleted fails on the foreign key.
  template <typename TData>
  void WriteValue(int64_t AKey, std::string_view AName, int64_t AType, const TData& AData, bool ARespell) {
    TStatement upsert(FDb, ARespell ? "INSERT INTO reg_value(key_id, name, name_fold, type, data)"
                                      " VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(key_id, name_fold)"
                                      " DO UPDATE SET name = excluded.name, type = excluded.type, data = excluded.data"
                                    : "INSERT INTO reg_value(key_id, name, name_fold, type, data)"
                                      " VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(key_id, name_fold)"
                                      " DO UPDATE SET type = excluded.type, data = excluded.data");
    upsert.Bind(1, AKey).Bind(2, AName).Bind(3, FoldNameCase(AName)).Bind(4, AType).Bind(5, AData);
    try {
      upsert.Step();
    } catch (const TStoreError&) {
      if (!KeyAlive(AKey)) throw TStoreError(kDeletedKeyReason);
      throw;
    }
  }

  bool DeleteValue(int64_t AKey, std::string_view AName) {
    TStatement remove(FDb, "DELETE FROM reg_value WHERE key_id = ?1 AND name_fold = ?2");
    remove.Bind(1, AKey).Bind(2, FoldNameCase(AName)).Step();
    return sqlite3_changes(FDb) > 0;
  }

  std::vector<std::string> ValueNames(int64_t AKey) {
    TStatement query(FDb, "SELECT name FROM reg_value WHERE key_id = ?1 ORDER BY rowid");
    return Names(query.Bind(1, AKey));
  }

 private:
  bool KeyAlive(int64_t AId) {
    TStatement query(FDb, "SELECT 1 FROM reg_key WHERE id = ?1");
    return query.Bind(1, AId).Step();
  }

  // The child's id with its own name (in Path).
  std::optional<TResolvedKey> FindChild(int64_t AParent, std::string_view AName) {
    TStatement query(FDb, "SELECT id, name FROM reg_key WHERE parent_id = ?1 AND name_fold = ?2");
    if (!query.Bind(1, AParent).Bind(2, FoldNameCase(AName)).Step()) return std::nullopt;
    return TResolvedKey{query.Integer(0), query.Text(1)};
  }

  TResolvedKey CreateChild(int64_t AParent, std::string_view AName) {
    TStatement insert(FDb, "INSERT INTO reg_key(parent_id, name, name_fold) VALUES (?1, ?2, ?3)");
    insert.Bind(1, AParent).Bind(2, AName).Bind(3, FoldNameCase(AName)).Step();
    return {sqlite3_last_insert_rowid(FDb), std::string(AName)};
  }

  // AName folds like the key's name: only the spelling changes.
  TResolvedKey RenameKey(int64_t AId, std::string_view AName) {
    TStatement update(FDb, "UPDATE reg_key SET name = ?2 WHERE id = ?1");
    update.Bind(1, AId).Bind(2, AName).Step();
    return {AId, std::string(AName)};
  }

  static std::vector<std::string> Names(TStatement& AQuery) {
    std::vector<std::string> names;
    while (AQuery.Step()) names.push_back(AQuery.Text(0));
    return names;
  }

  enum class TScopeState : uint8_t { None, Pending, Open, Done };

  void EnterScope() {
    if (FScope == TScopeState::Pending) {
      Execute(FDb, FScopeWrites ? "BEGIN IMMEDIATE" : "BEGIN");
      FScope = TScopeState::Open;
    } else if (FScope == TScopeState::Open) {
      CheckScopeAlive();
    }
  }

  // SQLite rolls a transaction back by itself after some failures (a full disk, an I/O
  // error). Going on would commit only the writes made after that, so the scope fails.
  void CheckScopeAlive() const {
    if (sqlite3_get_autocommit(FDb) != 0)
      throw TStoreError("the store rolled the update back after an earlier failure");
  }

  void Connect() {
    // "./" keeps SQLite from reading a relative name such as "file:x" as a URI.
    const std::string name = FPath.starts_with('/') ? FPath : "./" + FPath;
    sqlite3* db = nullptr;
    const int result = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (result != SQLITE_OK) {
      const std::string reason = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result);
      sqlite3_close_v2(db);
      throw TStoreError(reason);
    }
    FDb = db;
    try {
      Configure();
    } catch (...) {
      sqlite3_close_v2(FDb);
      FDb = nullptr;
      throw;
    }
  }

  void Configure() {
    sqlite3_busy_timeout(FDb, kBusyTimeoutMs);
    Execute(FDb, "PRAGMA foreign_keys = ON");
    // Write-ahead logging lets readers and a writer work at once; where the database cannot
    // switch (read-only file, another process holding it), the busy timeout still
    // serialises writers, so a refusal here is not an error.
    sqlite3_exec(FDb, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    Execute(FDb, "PRAGMA synchronous = FULL");
    if (SchemaVersion() == kSchemaVersion) return;
    TTransaction transaction(FDb, true);
    const int version = SchemaVersion();
    if (version == 0)
      Execute(FDb, kCreateSchema);
    else if (version != kSchemaVersion)
      throw TStoreError("the store has schema version " + std::to_string(version) + ", this library knows " +
                        std::to_string(kSchemaVersion));
    transaction.Commit();
  }

  int SchemaVersion() {
    TStatement query(FDb, "PRAGMA user_version");
    return query.Step() ? static_cast<int>(query.Integer(0)) : 0;
  }

  std::string FPath;
  sqlite3* FDb = nullptr;
  TScopeState FScope = TScopeState::None;
  bool FScopeWrites = false;
};

// ---------------------------------------------------------------------------------------

namespace {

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
  if (TStore* scoped = TRegistryUpdateScope::OpenStoreFor(FStorePath)) return *scoped;
  return *FStore;
}

std::string TRegistry::DefaultStorePath() {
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
  const bool relative = !path.FromRoot && FCurrentKey.Id != 0;
  if (AWrite && relative && FCurrentKey.ReadOnly) return Fail("The open key is read-only");
  TResolvedKey base{relative ? FCurrentKey.Id : kRootKeyId, relative ? FCurrentPath : std::string()};
  try {
    // The root exists before the store does.
    if (base.Id == kRootKeyId && path.Names.empty() && !AWrite) return AStep(base) && Succeed();
    TStore& store = Store();
    if (!store.Ready(ACreate)) return Fail("Key not found: " + std::string(AKey));
    TTransaction transaction(store.Handle(), AWrite);
    const std::optional<TResolvedKey> key =
        store.Walk(std::move(base), path.Names, ACreate, ACreate && FExactNames, FLastErrorMsg);
    if (!key) return Fail(std::move(FLastErrorMsg));
    if (!AStep(*key)) return false;
    transaction.Commit();
    return Succeed();
  } catch (const TStoreError& error) {
    return FailInStore(error);
  }
}

bool TRegistry::OpenKey(std::string_view AKey, bool ACanCreate) {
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
  if (OnKey(AKey, true, true, [](const TResolvedKey&) { return true; })) return true;
  const std::string message = FormatMessage(messages::SRegCreateFailed, {AKey});
  throw ERegistryException(FStoreFailed ? WithReason(message, FLastErrorMsg) : message);
}

bool TRegistry::DeleteKey(std::string_view AKey) {
  return OnKey(AKey, false, true, [&](const TResolvedKey& AFound) {
    if (AFound.Id == kRootKeyId) return Fail("The root key cannot be deleted");
    Store().DeleteTree(AFound.Id);
    return true;
  });
}

template <typename TList>
std::vector<std::string> TRegistry::ListNames(TList&& AList) {
  return RaiseOnStoreError([&] { return FormatMessage(kStoreReadError, {FStorePath}); }, FLastErrorMsg,
                           [&] {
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
    FLastErrorMsg = FCurrentKey.Id == 0 ? "No key is open" : "The open key is read-only";
    RaiseForValue(messages::SRegSetDataFailed, AName);
  }
  RaiseOnStoreError([&] { return FormatMessage(messages::SRegSetDataFailed, {AName}); }, FLastErrorMsg,
                    [&] {
                      Store().Ready(true);
                      Store().WriteValue(FCurrentKey.Id, AName, AType, AData, FExactNames);
                    });
}

bool TRegistry::ValueExists(std::string_view AName) {
  try {
    return FindValue(AName).has_value() && Succeed();
  } catch (const ERegistryException&) {
    return false;  // FindValue has recorded the reason
  }
}

bool TRegistry::DeleteValue(std::string_view AName) {
  if (FCurrentKey.Id == 0 || FCurrentKey.ReadOnly)
    return Fail(FCurrentKey.Id == 0 ? "No key is open" : "The open key is read-only");
  try {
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
  if (value->Type != kRegSz && value->Type != kRegExpandSz) RaiseForValue(messages::SInvalidRegType, AName);
  return value->Text;
}

void TRegistry::WriteString(std::string_view AName, std::string_view AValue) { WriteValue(AName, kRegSz, AValue); }

int32_t TRegistry::ReadInteger(std::string_view AName) {
  const std::optional<TValueRow> value = FindValue(AName);
  if (!value) RaiseForValue(messages::SRegGetDataFailed, AName);
  if (value->Type != kRegDword) RaiseForValue(messages::SInvalidRegType, AName);
  // Data that is not a 32-bit pattern was not written by a DWORD write: the store is damaged.
  if (value->DataType != SQLITE_INTEGER || value->Integer < 0 || value->Integer > 0xFFFFFFFF)
    RaiseForValue(messages::SRegGetDataFailed, AName);
  return static_cast<int32_t>(static_cast<uint32_t>(value->Integer));
}

void TRegistry::WriteInteger(std::string_view AName, int32_t AValue) {
  WriteValue(AName, kRegDword, static_cast<int64_t>(static_cast<uint32_t>(AValue)));
}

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

  TState(std::string AStorePath, std::string AIdentity, TRegistryScopeKind AKind)
      : FileName(AStorePath), Identity(std::move(AIdentity)), Store(std::move(AStorePath)) {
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
  if (TOpenScopes::Find(AStorePath) != nullptr) return;
  std::string identity = FileIdentity(AStorePath);
  FState = std::make_unique<TState>(std::move(AStorePath), std::move(identity), AKind);
  TOpenScopes::Open(FState.get());
}

TRegistryUpdateScope::~TRegistryUpdateScope() {
  if (!FState) return;
  TOpenScopes::Close(FState.get());
  // Closing the connection in a forked child could disturb the parent's use of the store.
  if (FState->Owner != ::getpid()) (void)FState.release();
}

void TRegistryUpdateScope::Commit() {
  if (!FState) return;
  TOpenScopes::Close(FState.get());
  if (FState->Owner != ::getpid()) {
    (void)FState.release();
    return;
  }
  const std::unique_ptr<TState> state = std::move(FState);
  try {
    state->Store.CommitScope();
  } catch (const TStoreError& error) {
    throw ERegistryException(FormatMessage(kStoreWriteError, {state->FileName, error.what()}));
  }
}

}  // namespace didu
