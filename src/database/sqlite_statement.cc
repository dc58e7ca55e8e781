/*
 * Wraps one prepared SQLite statement: prepare compiles it, the bind calls fill numbered
 * parameters, step or run execute it, and the column readers check each value's storage class
 * before converting it. Each failure becomes an SQLite-kind StoreError. The object owns its
 * sqlite3_stmt and finalises it when destroyed; a move leaves the source with a null handle, which
 * its destructor skips.
 */
#include "database/sqlite_statement.h"

#include <limits>

#include "util/text.h"

namespace quorvel {
namespace {

// Names the storage class for column_error; any unlisted code, SQLITE_NULL among them, reads as
// NULL.
const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "INTEGER";
    case SQLITE_FLOAT:
      return "REAL";
    case SQLITE_TEXT:
      return "TEXT";
    case SQLITE_BLOB:
      return "BLOB";
    default:
      return "NULL";
  }
}

StoreError column_error(int col, const char* wanted, int found) {
  return StoreError::sqlite("invalid column type at index " + std::to_string(col) + ": expected " +
                            wanted + ", found " + storage_class_name(found));
}

}  // namespace

StoreResult<Statement> Statement::prepare(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), 0, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    // Finalising a null handle is a no-op in SQLite, so this runs whether or not a handle was
    // made.
    sqlite3_finalize(stmt);
    return Err(StoreError::sqlite(sqlite3_errmsg(db)));
  }
  // SQL holding only whitespace or comments compiles to no statement with SQLITE_OK; refusing it
  // here means a freshly prepared Statement always holds a handle.
  if (stmt == nullptr) return Err(StoreError::sqlite("empty statement"));
  return Statement(db, stmt);
}

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
  other.stmt_ = nullptr;
}

Statement::~Statement() {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

StoreError Statement::last_error() const { return StoreError::sqlite(sqlite3_errmsg(db_)); }

StoreResult<void> Statement::bind_int(int index, int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) return Err(last_error());
  return {};
}

StoreResult<void> Statement::bind_text(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end before the statement is
  // stepped.
  if (sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8) != SQLITE_OK) {
    return Err(last_error());
  }
  return {};
}

StoreResult<void> Statement::bind_null(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) return Err(last_error());
  return {};
}

StoreResult<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The message is taken before sqlite3_reset so the reset cannot change what is reported; the
  // reset readies the statement to be stepped again.
  StoreError error = last_error();
  sqlite3_reset(stmt_);
  return Err(std::move(error));
}

StoreResult<void> Statement::run() {
  // A statement that unexpectedly gives rows is stepped to its end.
  for (;;) {
    QUORVEL_ASSIGN_OR_RETURN(bool has_row, step());
    if (!has_row) return {};
  }
}

StoreResult<int64_t> Statement::column_int64(int col) {
  int type = sqlite3_column_type(stmt_, col);
  if (type != SQLITE_INTEGER) return Err(column_error(col, "INTEGER", type));
  return static_cast<int64_t>(sqlite3_column_int64(stmt_, col));
}

StoreResult<int32_t> Statement::column_int32(int col) {
  QUORVEL_ASSIGN_OR_RETURN(auto v, column_int64(col));
  // Example: 3000000000 fails here rather than wrapping to a negative int32.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
    return Err(StoreError::sqlite("integer " + std::to_string(v) + " out of range at index " +
                                  std::to_string(col)));
  }
  return static_cast<int32_t>(v);
}

StoreResult<std::string> Statement::column_text(int col) {
  int type = sqlite3_column_type(stmt_, col);
  if (type != SQLITE_TEXT) return Err(column_error(col, "TEXT", type));
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  // The length comes from sqlite3_column_bytes, called after sqlite3_column_text as SQLite
  // requires, so embedded NUL bytes are kept.
  std::string text(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, col)));
  if (!is_valid_utf8(text)) {
    return Err(StoreError::sqlite("invalid UTF-8 text at index " + std::to_string(col)));
  }
  return text;
}

StoreResult<std::optional<std::string>> Statement::column_optional_text(int col) {
  if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::optional<std::string>();
  QUORVEL_ASSIGN_OR_RETURN(auto text, column_text(col));
  return std::optional<std::string>(std::move(text));
}

}  // namespace quorvel
