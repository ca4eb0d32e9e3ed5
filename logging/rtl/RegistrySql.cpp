/*
 * Wraps the SQLite C calls so that each failure becomes a TStoreError carrying the connection's
 * error text. A TSqlStatement is prepared in its constructor, filled by chained Bind calls, read
 * row by row through Step and the column getters, and finalized in its destructor. TSqlTransaction
 * opens a real transaction, or a savepoint when one is already open on the connection. Its
 * destructor undoes whatever Commit did not mark done.
 */
#include "rtl/RegistrySql.h"

#include <sqlite3.h>

namespace didu {

TSqlStatement::TSqlStatement(sqlite3* ADb, std::string_view ASql) : FDb(ADb) {
  // Passing the byte count lets ASql be a view that is not null-terminated.
  if (sqlite3_prepare_v2(ADb, ASql.data(), static_cast<int>(ASql.size()), &FHandle, nullptr) != SQLITE_OK)
    throw TStoreError(sqlite3_errmsg(ADb));
}

TSqlStatement::~TSqlStatement() { sqlite3_finalize(FHandle); }

TSqlStatement& TSqlStatement::Bind(int AIndex, int64_t AValue) {
  Check(sqlite3_bind_int64(FHandle, AIndex, AValue));
  return *this;
}

TSqlStatement& TSqlStatement::Bind(int AIndex, std::string_view AText) {
  // A null pointer would bind SQL NULL; an empty view must stay an empty text.
  const char* text = AText.data() != nullptr ? AText.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end before Step runs.
  Check(sqlite3_bind_text64(FHandle, AIndex, text, AText.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

bool TSqlStatement::Step() {
  const int result = sqlite3_step(FHandle);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  // Any other result, such as busy or a constraint failure, throws with the connection's message.
  throw TStoreError(sqlite3_errmsg(FDb));
}

int TSqlStatement::ColumnType(int AColumn) const { return sqlite3_column_type(FHandle, AColumn); }

int64_t TSqlStatement::Integer(int AColumn) const { return sqlite3_column_int64(FHandle, AColumn); }

std::string TSqlStatement::Text(int AColumn) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FHandle, AColumn));
  return text == nullptr ? std::string()
                         : std::string(text, static_cast<size_t>(sqlite3_column_bytes(FHandle, AColumn)));
}

void TSqlStatement::Check(int AResult) const {
  if (AResult != SQLITE_OK) throw TStoreError(sqlite3_errmsg(FDb));
}

void ExecuteSql(sqlite3* ADb, const char* ASql) {
  char* error = nullptr;
  if (sqlite3_exec(ADb, ASql, nullptr, nullptr, &error) == SQLITE_OK) return;
  const std::string message = error != nullptr ? error : sqlite3_errmsg(ADb);
  sqlite3_free(error);
  throw TStoreError(message);
}

// sqlite3_get_autocommit answers 0 while a transaction is open, so a transaction begun inside one
// becomes the savepoint.
TSqlTransaction::TSqlTransaction(sqlite3* ADb, bool AWrite) : FDb(ADb), FNested(sqlite3_get_autocommit(ADb) == 0) {
  ExecuteSql(ADb, FNested ? "SAVEPOINT registry_step" : AWrite ? "BEGIN IMMEDIATE" : "BEGIN");
}

TSqlTransaction::~TSqlTransaction() {
  if (FDone) return;
  // Errors are ignored because a destructor must not throw. ROLLBACK TO undoes the savepoint's
  // work but leaves it open, so RELEASE is still needed to remove it.
  sqlite3_exec(FDb, FNested ? "ROLLBACK TO registry_step; RELEASE registry_step" : "ROLLBACK", nullptr, nullptr,
               nullptr);
}

void TSqlTransaction::Commit() {
  ExecuteSql(FDb, FNested ? "RELEASE registry_step" : "COMMIT");
  FDone = true;
}

}  // namespace didu
