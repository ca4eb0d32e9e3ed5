// The SQLite plumbing beneath the registry store: prepared statements, statements run
// whole, and transactions, each failure raised as TStoreError with SQLite's reason.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace didu {

// A failure inside the store; TRegistry turns it into its own answers and exceptions.
class TStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One prepared statement. Values only ever reach SQL through its bound parameters.
class TSqlStatement {
 public:
  TSqlStatement(sqlite3* ADb, std::string_view ASql);
  ~TSqlStatement();
  TSqlStatement(const TSqlStatement&) = delete;
  TSqlStatement& operator=(const TSqlStatement&) = delete;

  TSqlStatement& Bind(int AIndex, int64_t AValue);
  TSqlStatement& Bind(int AIndex, std::string_view AText);
  // True while there is a row to read.
  bool Step();
  // The column's SQLite storage class (SQLITE_INTEGER, ...).
  int ColumnType(int AColumn) const;
  int64_t Integer(int AColumn) const;
  std::string Text(int AColumn) const;

 private:
  void Check(int AResult) const;
  sqlite3* FDb;
  sqlite3_stmt* FHandle = nullptr;
};

// Runs statements that answer no rows.
void ExecuteSql(sqlite3* ADb, const char* ASql);

// A transaction that rolls back unless committed. Writers take the write lock at the start
// (BEGIN IMMEDIATE) so that they wait for each other through the busy timeout instead of
// failing when a read turns into a write. Inside a transaction that is already open (an
// update scope's) it is a savepoint, so that a step that fails undoes only itself.
class TSqlTransaction {
 public:
  TSqlTransaction(sqlite3* ADb, bool AWrite);
  ~TSqlTransaction();
  TSqlTransaction(const TSqlTransaction&) = delete;
  TSqlTransaction& operator=(const TSqlTransaction&) = delete;
  void Commit();

 private:
  sqlite3* FDb;
  bool FNested;
  bool FDone = false;
};

}  // namespace didu
