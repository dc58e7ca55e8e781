// What the store answers about its kept periods.
#ifndef QUORVEL_DATABASE_REPORT_INDEX_H_
#define QUORVEL_DATABASE_REPORT_INDEX_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace quorvel {

// One row of the index table.
struct ReportIndex {
  int64_t id = 0;
  int32_t year = 0;
  int32_t month = 0;
  std::string month_name;
  std::string file_path;  // the file name only, relative to the reports folder
  int64_t file_size = 0;
  std::string synced_at;
  std::optional<std::string> server_version;
  bool is_valid = false;
};

// The summary of the valid rows.
struct StorageInfo {
  int32_t total_reports = 0;
  int64_t total_size_bytes = 0;
  std::string total_size_formatted;
  std::vector<ReportIndex> reports;  // newest period first
};

// Objects with the keys in the order the page reads them.
Json to_json(const ReportIndex& row);
Json to_json(const std::vector<ReportIndex>& rows);
Json to_json(const StorageInfo& info);

}  // namespace quorvel

#endif  // QUORVEL_DATABASE_REPORT_INDEX_H_
