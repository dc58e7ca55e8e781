// One prepared SQLite statement, finalised when it goes out of scope. The
// store prepares every statement anew for each call: nothing is cached.
#ifndef QUORVEL_DATABASE_SQLITE_STATEMENT_H_
#define QUORVEL_DATABASE_SQLITE_STATEMENT_H_

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "database/store_error.h"

namespace quorvel {

class Statement {
 public:
  // Prepares exactly one statement with sqlite3_prepare_v3 and no flags.
  static StoreResult<Statement> prepare(sqlite3* db, std::string_view sql);

  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  // Numbered parameters, starting at 1.
  StoreResult<void> bind_int(int index, int64_t value);
  StoreResult<void> bind_text(int index, std::string_view value);
  StoreResult<void> bind_null(int index);

  // Steps once: true when a row is ready, false when the statement is done.
  StoreResult<bool> step();
  // Steps a statement that gives no rows to its end.
  StoreResult<void> run();

  // Column readers: each checks the column's storage class (and range) and
  // fails as an SQLite error that names the column otherwise.
  StoreResult<int64_t> column_int64(int col);
  StoreResult<int32_t> column_int32(int col);
  StoreResult<std::string> column_text(int col);
  StoreResult<std::optional<std::string>> column_optional_text(int col);

 private:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  StoreError last_error() const;

  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

}  // namespace quorvel

#endif  // QUORVEL_DATABASE_SQLITE_STATEMENT_H_
