/*
 * Opens the SQLite file behind TRegistry and maps registry operations onto two tables: reg_key, a
 * tree linked by parent_id, and reg_value, rows keyed by key id and case-folded name. Ready opens
 * the database lazily, creating its folders only when asked to. It then applies the connection
 * settings and the schema, and enters the scope's transaction if MarkScoped left one pending.
 * Names are matched through their folded form, while the spelling given at creation is kept in
 * name. Each query is a fresh TSqlStatement with bound parameters that runs inside whatever
 * transaction the caller or scope holds.
 */
#include "rtl/RegistryStore.h"

#include <sys/stat.h>

#include <cerrno>

#include <sqlite3.h>

#include <diduzedido/rtl/Exceptions.h>

#include "rtl/CaseFolding.h"
#include "rtl/PosixFile.h"

namespace didu {

namespace {

constexpr int kSchemaVersion = 1;
// Long enough to outwait another process's write of a whole configuration.
constexpr int kBusyTimeoutMs = 10000;
constexpr const char* kDeletedKeyReason = "The open key has been deleted";

// Key id 1 is the root row inserted here, matching kRootKeyId. The unique index makes sibling
// names differ after case folding, and data has no declared type so it can hold integers or text.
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

// Examples: "/home/u/reg.db" gives "/home/u", "/reg.db" gives "/", and "reg.db" gives "", which
// makes Ready skip creating folders.
std::string FolderOf(const std::string& APath) {
  const size_t slash = APath.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : APath.substr(0, slash);
}

// mkdir -p with the XDG mode for per-user folders.
void CreateFolders(const std::string& AFolder) {
  // Starting the search at index 1 passes over a leading slash. For "/a/b" the prefixes are "/a",
  // then "/a/b" on the final npos pass; for the relative "a/b" the first prefix is "a".
  for (size_t slash = AFolder.find('/', 1);; slash = AFolder.find('/', slash + 1)) {
    const std::string prefix = AFolder.substr(0, slash);
    // EEXIST counts as success, so folders that already exist are passed over; mode 0700 applies
    // only to the ones made here.
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
      throw TStoreError("Cannot create folder " + prefix + ": " + SysErrorMessage(errno));
    if (slash == std::string::npos) return;
  }
}

std::string JoinPath(const std::string& APath, const std::string& AName) {
  // Paths in reasons use backslashes: "Software" joined with "App" gives "Software\App", and an
  // empty base gives just the name.
  return APath.empty() ? AName : APath + "\\" + AName;
}

}  // namespace

TRegistry::TStore::~TStore() {
  // Closing with the scope's transaction open rolls it back; saying so keeps that explicit.
  if (FScope == TScopeState::Open) sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close_v2(FDb);
}

bool TRegistry::TStore::Ready(bool ACreate) {
  if (FDb == nullptr) {
    struct stat status {};
    // Only a read checks for the file first, so a missing store answers false instead of being
    // created by the open; a write goes straight on to Connect, which creates it.
    if (!ACreate && ::stat(FPath.c_str(), &status) != 0) {
      if (IsMissingPathError(errno)) return false;
      throw TStoreError(SysErrorMessage(errno));
    }
    // A bare file name has no folder and lands in the working directory.
    if (ACreate && !FolderOf(FPath).empty()) CreateFolders(FolderOf(FPath));
    Connect();
  }
  // Runs on every call, not just the first. A scope marked after the connection opened still
  // starts its transaction, and an open one is checked for an automatic rollback.
  EnterScope();
  return true;
}

void TRegistry::TStore::CommitScope() {
  // None, Pending and Done all return: a scope that never touched the store has nothing to commit,
  // and a second call does nothing.
  if (FScope != TScopeState::Open) return;
  CheckScopeAlive();
  ExecuteSql(FDb, "COMMIT");
  FScope = TScopeState::Done;
}

// ---------------------------------------------------------------------------------------
// Keys and values

std::optional<TResolvedKey> TRegistry::TStore::Walk(TResolvedKey ABase, const std::vector<std::string_view>& ANames,
                                                    bool ACreate, bool ARespellLast, std::string& AReason) {
  // The root is never deleted, so it skips the check; any other base id may name a key removed
  // since it was resolved.
  if (ABase.Id != kRootKeyId && !KeyAlive(ABase.Id)) {
    AReason = kDeletedKeyReason;
    return std::nullopt;
  }
  for (size_t i = 0; i < ANames.size(); ++i) {
    const std::string_view name = ANames[i];
    std::optional<TResolvedKey> child = FindChild(ABase.Id, name);
    // A created key takes AName's spelling, and that spelling comes back as its Path.
    if (!child && ACreate) child = CreateChild(ABase.Id, name);
    if (!child) {
      AReason = "Key not found: " + JoinPath(ABase.Path, std::string(name));
      return std::nullopt;
    }
    // The row is updated only when the stored spelling differs from the one asked for (stored
    // "software", asked "Software"); a key created just now already matches.
    if (ARespellLast && i + 1 == ANames.size() && child->Path != name) child = RenameKey(child->Id, name);
    // child->Path holds only the child's own name, so the full path grows by one segment per step.
    ABase = {child->Id, JoinPath(ABase.Path, child->Path)};
  }
  return ABase;
}

std::vector<std::string> TRegistry::TStore::ChildNames(int64_t AId) {
  // Ordering by the folded name keeps the listing order independent of case.
  TSqlStatement query(FDb, "SELECT name FROM reg_key WHERE parent_id = ?1 ORDER BY name_fold");
  return Names(query.Bind(1, AId));
}

bool TRegistry::TStore::HasChildren(int64_t AId) {
  TSqlStatement query(FDb, "SELECT 1 FROM reg_key WHERE parent_id = ?1 LIMIT 1");
  return query.Bind(1, AId).Step();
}

void TRegistry::TStore::DeleteTree(int64_t AId) {
  // The recursive query collects the key and, step by step, every child of an id already
  // collected, then deletes them all in one statement. The values follow by cascade, which needs
  // the foreign_keys setting from Configure.
  TSqlStatement remove(FDb,
                       "WITH RECURSIVE doomed(id) AS ("
                       "  SELECT ?1 UNION ALL"
                       "  SELECT reg_key.id FROM reg_key JOIN doomed ON reg_key.parent_id = doomed.id)"
                       " DELETE FROM reg_key WHERE id IN doomed");
  remove.Bind(1, AId).Step();
}

std::optional<TRegistry::TValueRow> TRegistry::TStore::ReadValue(int64_t AKey, std::string_view AName) {
  TSqlStatement query(FDb, "SELECT type, data FROM reg_value WHERE key_id = ?1 AND name_fold = ?2");
  if (!query.Bind(1, AKey).Bind(2, FoldNameCase(AName)).Step()) return std::nullopt;
  // Both Integer and Text are read whatever the storage class; IntegerData tells the caller which
  // one holds the data.
  return TValueRow{query.Integer(0), query.ColumnType(1) == SQLITE_INTEGER, query.Integer(1), query.Text(1)};
}

template <typename TData>
void TRegistry::TStore::WriteValue(int64_t AKey, std::string_view AName, int64_t AType, const TData& AData,
                                   bool ARespell) {
  // With ARespell the conflict branch also overwrites name, so an existing value takes the new
  // spelling; without it only type and data change.
  TSqlStatement upsert(FDb, ARespell ? "INSERT INTO reg_value(key_id, name, name_fold, type, data)"
                                       " VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(key_id, name_fold)"
                                       " DO UPDATE SET name = excluded.name, type = excluded.type, data = excluded.data"
                                     : "INSERT INTO reg_value(key_id, name, name_fold, type, data)"
                                       " VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(key_id, name_fold)"
                                       " DO UPDATE SET type = excluded.type, data = excluded.data");
  // Bind(5, AData) resolves to the int64_t or string_view overload, matching the two
  // instantiations below.
  upsert.Bind(1, AKey).Bind(2, AName).Bind(3, FoldNameCase(AName)).Bind(4, AType).Bind(5, AData);
  try {
    upsert.Step();
  } catch (const TStoreError&) {
    // A missing key turns the foreign-key failure into the deleted-key reason; any other failure
    // is rethrown unchanged.
    if (!KeyAlive(AKey)) throw TStoreError(kDeletedKeyReason);
    throw;
  }
}

// Explicit instantiations, because the template body lives only in this file.
template void TRegistry::TStore::WriteValue<int64_t>(int64_t, std::string_view, int64_t, const int64_t&, bool);
template void TRegistry::TStore::WriteValue<std::string_view>(int64_t, std::string_view, int64_t,
                                                              const std::string_view&, bool);

bool TRegistry::TStore::DeleteValue(int64_t AKey, std::string_view AName) {
  TSqlStatement remove(FDb, "DELETE FROM reg_value WHERE key_id = ?1 AND name_fold = ?2");
  remove.Bind(1, AKey).Bind(2, FoldNameCase(AName)).Step();
  // sqlite3_changes counts rows changed by this connection's latest statement, so true means a
  // value of that folded name existed.
  return sqlite3_changes(FDb) > 0;
}

std::vector<std::string> TRegistry::TStore::ValueNames(int64_t AKey) {
  // Listed by rowid rather than by name, so the order is not alphabetical.
  TSqlStatement query(FDb, "SELECT name FROM reg_value WHERE key_id = ?1 ORDER BY rowid");
  return Names(query.Bind(1, AKey));
}

bool TRegistry::TStore::KeyAlive(int64_t AId) {
  TSqlStatement query(FDb, "SELECT 1 FROM reg_key WHERE id = ?1");
  return query.Bind(1, AId).Step();
}

std::optional<TResolvedKey> TRegistry::TStore::FindChild(int64_t AParent, std::string_view AName) {
  TSqlStatement query(FDb, "SELECT id, name FROM reg_key WHERE parent_id = ?1 AND name_fold = ?2");
  if (!query.Bind(1, AParent).Bind(2, FoldNameCase(AName)).Step()) return std::nullopt;
  // Path receives only this child's stored name, not a full path.
  return TResolvedKey{query.Integer(0), query.Text(1)};
}

TResolvedKey TRegistry::TStore::CreateChild(int64_t AParent, std::string_view AName) {
  TSqlStatement insert(FDb, "INSERT INTO reg_key(parent_id, name, name_fold) VALUES (?1, ?2, ?3)");
  insert.Bind(1, AParent).Bind(2, AName).Bind(3, FoldNameCase(AName)).Step();
  // id is an INTEGER PRIMARY KEY, so the last insert rowid is the new key's id.
  return {sqlite3_last_insert_rowid(FDb), std::string(AName)};
}

TResolvedKey TRegistry::TStore::RenameKey(int64_t AId, std::string_view AName) {
  TSqlStatement update(FDb, "UPDATE reg_key SET name = ?2 WHERE id = ?1");
  update.Bind(1, AId).Bind(2, AName).Step();
  return {AId, std::string(AName)};
}

std::vector<std::string> TRegistry::TStore::Names(TSqlStatement& AQuery) {
  std::vector<std::string> names;
  while (AQuery.Step()) names.push_back(AQuery.Text(0));
  return names;
}

// ---------------------------------------------------------------------------------------
// The connection and the scope's transaction

void TRegistry::TStore::EnterScope() {
  // Pending means MarkScoped asked for a transaction that has not begun. Starting it on first use
  // means a scope that never touches the store never locks the database.
  if (FScope == TScopeState::Pending) {
    ExecuteSql(FDb, FScopeWrites ? "BEGIN IMMEDIATE" : "BEGIN");
    FScope = TScopeState::Open;
  } else if (FScope == TScopeState::Open) {
    CheckScopeAlive();
  }
}

void TRegistry::TStore::CheckScopeAlive() const {
  // Autocommit being back on means SQLite has ended the transaction by itself.
  if (sqlite3_get_autocommit(FDb) != 0) throw TStoreError("the store rolled the update back after an earlier failure");
}

void TRegistry::TStore::Connect() {
  // "./" keeps SQLite from reading a relative name such as "file:x" as a URI.
  const std::string name = FPath.starts_with('/') ? FPath : "./" + FPath;
  sqlite3* db = nullptr;
  // SQLITE_OPEN_CREATE makes the open create the file; a read reaches this point only after stat
  // found the file.
  const int result = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (result != SQLITE_OK) {
    // Some failures still return a handle that carries the message and must be closed; without a
    // handle, the result code's generic text is used.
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

void TRegistry::TStore::Configure() {
  sqlite3_busy_timeout(FDb, kBusyTimeoutMs);
  // Required for the cascade from reg_key to reg_value and for the foreign-key failure that
  // WriteValue reports as a deleted key.
  ExecuteSql(FDb, "PRAGMA foreign_keys = ON");
  // Write-ahead logging lets readers and a writer work at once; where the database cannot
  // switch (read-only file, another process holding it), the busy timeout still
  // serialises writers, so a refusal here is not an error.
  sqlite3_exec(FDb, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
  ExecuteSql(FDb, "PRAGMA synchronous = FULL");
  // The common case reads the version without taking any lock.
  if (SchemaVersion() == kSchemaVersion) return;
  TSqlTransaction transaction(FDb, true);
  // Read again under the write lock, because another process may have created the schema between
  // the first read and BEGIN IMMEDIATE.
  const int version = SchemaVersion();
  // Version 0 is a fresh file: the tables, the root key and user_version 1 are written in this one
  // transaction.
  if (version == 0)
    ExecuteSql(FDb, kCreateSchema);
  else if (version != kSchemaVersion)
    throw TStoreError("the store has schema version " + std::to_string(version) + ", this library knows " +
                      std::to_string(kSchemaVersion));
  transaction.Commit();
}

int TRegistry::TStore::SchemaVersion() {
  TSqlStatement query(FDb, "PRAGMA user_version");
  // If no row comes back, the store counts as version 0.
  return query.Step() ? static_cast<int>(query.Integer(0)) : 0;
}

}  // namespace didu
