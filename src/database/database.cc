/*
 * Implements the report store over one SQLite connection and a reports folder. open creates the
 * folders and schema and hands the connection to a Database, which closes it on destruction. Each
 * query prepares its own statement, binds the year as ?1 and the month as ?2 through bind_period,
 * and, where it reads whole rows, maps them with map_row in the column order of kSelectRow. A
 * row's file_path is joined to reports_dir_ on every read or delete. read_report,
 * get_report_index, get_server_version and get_setting turn bind, step and column failures into an
 * empty result, while has_report and list_reports pass them up as errors.
 */
#include "database/database.h"

#include <chrono>

#include "database/report_file_io.h"
#include "database/report_files.h"
#include "database/size_text.h"
#include "database/sqlite_statement.h"
#include "database/utc_time.h"
#include "util/console.h"
#include "util/text.h"

namespace quorvel {
namespace {

// The schema, created when missing. An existing database is used unchanged.
constexpr const char* kSchema[] = {
    R"sql(CREATE TABLE IF NOT EXISTS reports_index (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        year INTEGER NOT NULL,
        month INTEGER NOT NULL,
        month_name TEXT NOT NULL,
        file_path TEXT NOT NULL,
        file_size INTEGER DEFAULT 0,
        synced_at TEXT NOT NULL,
        server_version TEXT,
        is_valid INTEGER DEFAULT 1,
        created_at TEXT DEFAULT CURRENT_TIMESTAMP,
        updated_at TEXT DEFAULT CURRENT_TIMESTAMP,
        UNIQUE(year, month)
    ))sql",
    R"sql(CREATE INDEX IF NOT EXISTS idx_reports_period ON reports_index(year, month))sql",
    R"sql(CREATE TABLE IF NOT EXISTS settings (
        key TEXT PRIMARY KEY,
        value TEXT NOT NULL,
        updated_at TEXT DEFAULT CURRENT_TIMESTAMP
    ))sql",
};

// Read-write, created when missing, URI names accepted. NOMUTEX gives the connection no mutex of
// its own, so two threads must never use it at once.
constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

// map_row reads by index 0 to 8, so the column order here must match it; callers append their own
// WHERE and ORDER BY.
constexpr const char* kSelectRow =
    "SELECT id, year, month, month_name, file_path, file_size, synced_at, server_version, "
    "is_valid FROM reports_index";

// Console lines show paths through quote_text; the tests expect them inside double quotes.
std::string shown(const std::filesystem::path& path) { return quote_text(path.string()); }

// Binds ?1 the year and ?2 the month.
StoreResult<void> bind_period(Statement& stmt, int32_t year, int32_t month) {
  // QUORVEL_TRY returns on the first failed bind, so ?2 is only bound once ?1 succeeded.
  QUORVEL_TRY(stmt.bind_int(1, year));
  return stmt.bind_int(2, month);
}

// Maps the nine columns of kSelectRow to a ReportIndex.
StoreResult<ReportIndex> map_row(Statement& stmt) {
  // Every column is read before the row is filled, so a type mismatch (the tests use a NULL
  // file_size) returns the error with no partial row. Only server_version may be NULL.
  ReportIndex row;
  QUORVEL_ASSIGN_OR_RETURN(auto id, stmt.column_int64(0));
  QUORVEL_ASSIGN_OR_RETURN(auto year, stmt.column_int32(1));
  QUORVEL_ASSIGN_OR_RETURN(auto month, stmt.column_int32(2));
  QUORVEL_ASSIGN_OR_RETURN(auto name, stmt.column_text(3));
  QUORVEL_ASSIGN_OR_RETURN(auto file, stmt.column_text(4));
  QUORVEL_ASSIGN_OR_RETURN(auto size, stmt.column_int64(5));
  QUORVEL_ASSIGN_OR_RETURN(auto synced, stmt.column_text(6));
  QUORVEL_ASSIGN_OR_RETURN(auto version, stmt.column_optional_text(7));
  QUORVEL_ASSIGN_OR_RETURN(auto valid, stmt.column_int32(8));
  row.id = id;
  row.year = year;
  row.month = month;
  row.month_name = std::move(name);
  row.file_path = std::move(file);
  row.file_size = size;
  row.synced_at = std::move(synced);
  row.server_version = std::move(version);
  // Any stored value other than 1 counts as invalid.
  row.is_valid = valid == 1;
  return row;
}

}  // namespace

StoreResult<Database> Database::open(const std::filesystem::path& data_dir) {
  std::filesystem::path app_dir = data_dir / "quorvel-pro";
  std::filesystem::path reports_dir = app_dir / "reports";
  // Creating the reports folder also creates app_dir, which the database file below needs.
  if (auto r = create_folders(reports_dir); !r) {
    return Err(StoreError::file_system(std::move(r).error()));
  }

  std::filesystem::path db_path = app_dir / "index.db";
  sqlite3* conn = nullptr;
  // On failure SQLite may still hand back a connection, which must be closed; when it leaves conn
  // null there is no message to read. sqlite3_close accepts null.
  if (sqlite3_open_v2(db_path.c_str(), &conn, kOpenFlags, nullptr) != SQLITE_OK) {
    StoreError error = StoreError::sqlite(conn ? sqlite3_errmsg(conn) : "out of memory");
    sqlite3_close(conn);
    return Err(std::move(error));
  }
  // A statement that meets another connection's lock retries for up to 5000 ms before failing with
  // SQLITE_BUSY.
  sqlite3_extended_result_codes(conn, 1);
  sqlite3_busy_timeout(conn, 5000);

  // IF NOT EXISTS makes a reopen leave tables and rows as they are. SQLite reads the file lazily,
  // so a file that is not a database fails here, not at open. No Database owns conn yet, so it is
  // closed by hand.
  for (const char* sql : kSchema) {
    auto result = [&]() -> StoreResult<void> {
      QUORVEL_ASSIGN_OR_RETURN(auto stmt, Statement::prepare(conn, sql));
      return stmt.run();
    }();
    if (!result) {
      sqlite3_close(conn);
      return Err(std::move(result).error());
    }
  }

  console_line("📦 Database initialisée: " + shown(db_path));
  console_line("📁 Reports directory: " + shown(reports_dir));
  // Both lines are printed on every successful open, not only the first.
  return Database(std::move(app_dir), std::move(reports_dir), conn);
}

Database::Database(Database&& other) noexcept
    : app_dir_(std::move(other.app_dir_)),
      reports_dir_(std::move(other.reports_dir_)),
      conn_(other.conn_) {
  // Only the moved-to object closes the connection; move assignment is deleted, so this is the
  // only transfer.
  other.conn_ = nullptr;
}

Database::~Database() {
  if (conn_ != nullptr) sqlite3_close(conn_);
}

StoreResult<std::optional<std::string>> Database::read_report(int32_t year, int32_t month) {
  using Text = std::optional<std::string>;
  // The lookup sits in its own block so its statement is finalised before the UPDATE below. No
  // row, a failed bind or step, a NULL path or an is_valid other than 1 all give none.
  std::string file_path;
  {
    QUORVEL_ASSIGN_OR_RETURN(
        auto stmt,
        Statement::prepare(
            conn_, "SELECT file_path, is_valid FROM reports_index WHERE year = ?1 AND month = ?2"));
    if (!bind_period(stmt, year, month)) return Text();
    auto has_row = stmt.step();
    if (!has_row || !*has_row) return Text();
    auto path = stmt.column_text(0);
    auto valid = stmt.column_int32(1);
    if (!path || !valid || *valid != 1) return Text();
    file_path = std::move(*path);
  }

  // A path that does not exist, which in the tests includes a stored name holding a NUL byte,
  // marks the row invalid. The valid-only queries then skip it until save_report sets is_valid
  // back to 1.
  std::filesystem::path path = reports_dir_ / file_path;
  if (!path_exists(path)) {
    QUORVEL_ASSIGN_OR_RETURN(
        auto stmt,
        Statement::prepare(conn_,
                           "UPDATE reports_index SET is_valid = 0 WHERE year = ?1 AND month = ?2"));
    QUORVEL_TRY(bind_period(stmt, year, month));
    QUORVEL_TRY(stmt.run());
    return Text();
  }

  auto text = read_utf8_file(path);
  // A read failure, such as text that is not UTF-8, is a file-system error and leaves is_valid as
  // it was.
  if (!text) return Err(StoreError::file_system(std::move(text).error()));
  return Text(std::move(*text));
}

// COUNT(*) always yields one row, so no row at all is treated as a SQLite error. UNIQUE(year,
// month) keeps the count at 0 or 1.
StoreResult<bool> Database::has_report(int32_t year, int32_t month) {
  QUORVEL_ASSIGN_OR_RETURN(
      auto stmt,
      Statement::prepare(
          conn_,
          "SELECT COUNT(*) FROM reports_index WHERE year = ?1 AND month = ?2 AND is_valid = 1"));
  QUORVEL_TRY(bind_period(stmt, year, month));
  QUORVEL_ASSIGN_OR_RETURN(auto has_row, stmt.step());
  if (!has_row) return Err(StoreError::sqlite("query returned no rows"));
  QUORVEL_ASSIGN_OR_RETURN(auto count, stmt.column_int32(0));
  return count > 0;
}

StoreResult<std::optional<ReportIndex>> Database::get_report_index(int32_t year, int32_t month) {
  using Row = std::optional<ReportIndex>;
  QUORVEL_ASSIGN_OR_RETURN(
      auto stmt, Statement::prepare(conn_, std::string(kSelectRow) +
                                               " WHERE year = ?1 AND month = ?2 AND is_valid = 1"));
  if (!bind_period(stmt, year, month)) return Row();
  auto has_row = stmt.step();
  if (!has_row || !*has_row) return Row();
  auto row = map_row(stmt);
  // A row map_row cannot read is treated as absent here, while list_reports fails on the same row.
  if (!row) return Row();
  return Row(std::move(*row));
}

StoreResult<std::optional<std::string>> Database::get_server_version(int32_t year, int32_t month) {
  using Text = std::optional<std::string>;
  QUORVEL_ASSIGN_OR_RETURN(auto stmt,
                           Statement::prepare(conn_,
                                              "SELECT server_version FROM reports_index WHERE year "
                                              "= ?1 AND month = ?2 AND is_valid = 1"));
  if (!bind_period(stmt, year, month)) return Text();
  auto has_row = stmt.step();
  if (!has_row || !*has_row) return Text();
  // A valid row with a NULL server_version gives none, just as a missing row does.
  auto version = stmt.column_optional_text(0);
  if (!version) return Text();
  return std::move(*version);
}

StoreResult<std::vector<ReportIndex>> Database::list_reports() {
  QUORVEL_ASSIGN_OR_RETURN(
      auto stmt,
      Statement::prepare(
          conn_, std::string(kSelectRow) + " WHERE is_valid = 1 ORDER BY year DESC, month DESC"));
  std::vector<ReportIndex> rows;
  // The first step or mapping error aborts the whole list.
  for (;;) {
    QUORVEL_ASSIGN_OR_RETURN(auto has_row, stmt.step());
    if (!has_row) break;
    QUORVEL_ASSIGN_OR_RETURN(auto row, map_row(stmt));
    rows.push_back(std::move(row));
  }
  return rows;
}

StoreResult<StorageInfo> Database::storage_info() {
  QUORVEL_ASSIGN_OR_RETURN(auto rows, list_reports());
  StorageInfo info;
  // Sums the byte counts stored at save time, not the files' current sizes; 1000 + 536 gives 1536,
  // shown as "1.50 Ko".
  for (const auto& row : rows) info.total_size_bytes += row.file_size;
  info.total_reports = static_cast<int32_t>(rows.size());
  info.total_size_formatted = size_text(info.total_size_bytes);
  info.reports = std::move(rows);
  return info;
}

StoreResult<void> Database::save_report(int32_t year, int32_t month, std::string_view text,
                                        std::optional<std::string_view> server_version) {
  // Months outside 1–12 give an empty name. The file name pads to two digits: month 3 gives
  // "2025_03.json", 123 gives "2025_123.json", -1 gives "2025_-1.json".
  const std::string name = month_name(month);
  const std::string file_name = report_file_name(year, month);
  const std::filesystem::path path = reports_dir_ / file_name;

  // The file is written before the row is touched, so a failed write returns with the old file and
  // row unchanged.
  if (auto r = replace_file(path, text); !r) {
    return Err(StoreError::file_system(std::move(r).error()));
  }
  // Bytes, not characters: {"name":"é"} logs 13.
  console_line("✅ Fichier écrit: " + shown(path) + " (" + std::to_string(text.size()) + " bytes)");

  // UTC time; the tests expect a "+00:00" offset.
  const std::string synced_at = rfc3339_utc(std::chrono::system_clock::now());
  // The upsert updates the existing row in place, keeping its id. month_name is only set on
  // insert, and a missing server version overwrites a stored one with NULL.
  QUORVEL_ASSIGN_OR_RETURN(
      auto stmt,
      Statement::prepare(
          conn_,
          "INSERT INTO reports_index (year, month, month_name, file_path, file_size, synced_at, "
          "server_version, is_valid, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1, "
          "CURRENT_TIMESTAMP) ON CONFLICT(year, month) DO UPDATE SET file_path = ?4, "
          "file_size = ?5, synced_at = ?6, server_version = ?7, is_valid = 1, "
          "updated_at = CURRENT_TIMESTAMP"));
  // Each bind runs only while the previous ones succeeded; the first failure is returned.
  StoreResult<void> bound = bind_period(stmt, year, month);
  if (bound) bound = stmt.bind_text(3, name);
  if (bound) bound = stmt.bind_text(4, file_name);
  if (bound) bound = stmt.bind_int(5, static_cast<int64_t>(text.size()));
  if (bound) bound = stmt.bind_text(6, synced_at);
  if (bound) bound = server_version ? stmt.bind_text(7, *server_version) : stmt.bind_null(7);
  if (!bound) return bound;
  return stmt.run();
}

StoreResult<bool> Database::delete_report(int32_t year, int32_t month) {
  {
    // Any row, valid or not, names the file to remove. A failed lookup only skips the file step. A
    // failed removal returns before the DELETE, so the row stays.
    QUORVEL_ASSIGN_OR_RETURN(
        auto stmt,
        Statement::prepare(conn_,
                           "SELECT file_path FROM reports_index WHERE year = ?1 AND month = ?2"));
    std::optional<std::string> file_path;
    if (bind_period(stmt, year, month)) {
      auto has_row = stmt.step();
      if (has_row && *has_row) {
        if (auto p = stmt.column_text(0)) file_path = std::move(*p);
      }
    }
    if (file_path) {
      std::filesystem::path path = reports_dir_ / *file_path;
      if (path_exists(path)) {
        if (auto r = remove_file(path); !r)
          return Err(StoreError::file_system(std::move(r).error()));
        console_line("🗑️ Fichier supprimé: " + shown(path));
      }
    }
  }
  QUORVEL_ASSIGN_OR_RETURN(
      auto stmt,
      Statement::prepare(conn_, "DELETE FROM reports_index WHERE year = ?1 AND month = ?2"));
  QUORVEL_TRY(bind_period(stmt, year, month));
  QUORVEL_TRY(stmt.run());
  // Counts the rows changed by this DELETE, 0 or 1 under UNIQUE(year, month).
  return sqlite3_changes64(conn_) > 0;
}

StoreResult<int32_t> Database::delete_all_reports() {
  // Only the files of valid rows are looked for, newest period first. The first removal that fails
  // returns with every row kept and the earlier files already gone. The DELETE then also drops
  // invalid rows, which the returned count leaves out.
  QUORVEL_ASSIGN_OR_RETURN(auto rows, list_reports());
  const auto count = static_cast<int32_t>(rows.size());
  for (const auto& row : rows) {
    std::filesystem::path path = reports_dir_ / row.file_path;
    if (!path_exists(path)) continue;
    if (auto r = remove_file(path); !r) return Err(StoreError::file_system(std::move(r).error()));
  }
  QUORVEL_ASSIGN_OR_RETURN(auto stmt, Statement::prepare(conn_, "DELETE FROM reports_index"));
  QUORVEL_TRY(stmt.run());
  console_line("🗑️ " + std::to_string(count) + " rapports supprimés");
  return count;
}

StoreResult<std::optional<std::string>> Database::get_setting(std::string_view key) {
  using Text = std::optional<std::string>;
  QUORVEL_ASSIGN_OR_RETURN(auto stmt,
                           Statement::prepare(conn_, "SELECT value FROM settings WHERE key = ?1"));
  // Any bind, step or column failure reads as an absent key.
  if (!stmt.bind_text(1, key)) return Text();
  auto has_row = stmt.step();
  if (!has_row || !*has_row) return Text();
  auto value = stmt.column_text(0);
  if (!value) return Text();
  return Text(std::move(*value));
}

StoreResult<void> Database::set_setting(std::string_view key, std::string_view value) {
  // The key is the primary key, so a later set replaces the value.
  QUORVEL_ASSIGN_OR_RETURN(
      auto stmt,
      Statement::prepare(
          conn_,
          "INSERT INTO settings (key, value, updated_at) VALUES (?1, ?2, CURRENT_TIMESTAMP) "
          "ON CONFLICT(key) DO UPDATE SET value = ?2, updated_at = CURRENT_TIMESTAMP"));
  QUORVEL_TRY(stmt.bind_text(1, key));
  QUORVEL_TRY(stmt.bind_text(2, value));
  return stmt.run();
}

}  // namespace quorvel
