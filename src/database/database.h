// The local report store: one JSON file per kept period in the reports folder
// and the index database "index.db" beside it, both in the application folder
// "quorvel-pro" of the user's data folder (data_dir.h finds it).
//
// A Database is not safe for concurrent use and takes no lock itself: every
// caller holds AppState's `db` mutex around each call. Each method prepares,
// runs and finalises its own statements; nothing is cached between calls.
#ifndef QUORVEL_DATABASE_DATABASE_H_
#define QUORVEL_DATABASE_DATABASE_H_

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/report_index.h"
#include "database/store_error.h"

namespace quorvel {

class Database {
 public:
  // Creates the folder "quorvel-pro" in `data_dir` and "reports" in it where
  // missing, opens "index.db" and creates its tables and index where
  // missing. Writes the two start-up console lines.
  static StoreResult<Database> open(const std::filesystem::path& data_dir);

  Database(Database&& other) noexcept;
  Database& operator=(Database&&) = delete;
  Database(const Database&) = delete;
  ~Database();

  // The text of the period's valid report file, or none. A valid row whose
  // file has gone is marked invalid and gives none.
  StoreResult<std::optional<std::string>> read_report(int32_t year, int32_t month);
  // True when the period has a valid row.
  StoreResult<bool> has_report(int32_t year, int32_t month);
  StoreResult<std::optional<ReportIndex>> get_report_index(int32_t year, int32_t month);
  StoreResult<std::optional<std::string>> get_server_version(int32_t year, int32_t month);
  // The valid rows, latest year first and within a year latest month first.
  StoreResult<std::vector<ReportIndex>> list_reports();
  StoreResult<StorageInfo> storage_info();

  // Writes the period's report file, then upserts its row. A failed write
  // leaves the old file and the row as they were.
  StoreResult<void> save_report(int32_t year, int32_t month, std::string_view text,
                                std::optional<std::string_view> server_version);
  // Removes the period's file (when present) and its row, valid or not.
  // True when a row was deleted.
  StoreResult<bool> delete_report(int32_t year, int32_t month);
  // Removes the files of the valid rows, then every row. Gives the number of
  // valid rows listed.
  StoreResult<int32_t> delete_all_reports();

  StoreResult<std::optional<std::string>> get_setting(std::string_view key);
  StoreResult<void> set_setting(std::string_view key, std::string_view value);

  const std::filesystem::path& app_dir() const { return app_dir_; }
  const std::filesystem::path& reports_dir() const { return reports_dir_; }

 private:
  Database(std::filesystem::path app_dir, std::filesystem::path reports_dir, sqlite3* conn)
      : app_dir_(std::move(app_dir)), reports_dir_(std::move(reports_dir)), conn_(conn) {}

  std::filesystem::path app_dir_;
  std::filesystem::path reports_dir_;
  sqlite3* conn_;
};

}  // namespace quorvel

#endif  // QUORVEL_DATABASE_DATABASE_H_
