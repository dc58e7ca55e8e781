/*
 * Serialises index rows and the storage summary to JSON objects. The summary's reports go through
 * the list overload, which converts each row with the single-row one, so all three share one row
 * layout.
 */
#include "database/report_index.h"

namespace quorvel {

Json to_json(const ReportIndex& row) {
  Json j = Json::object();
  j["id"] = row.id;
  j["year"] = row.year;
  j["month"] = row.month;
  j["month_name"] = row.month_name;
  j["file_path"] = row.file_path;
  j["file_size"] = row.file_size;
  j["synced_at"] = row.synced_at;
  // server_version is optional, so it goes through optional_json rather than plain assignment.
  j["server_version"] = optional_json(row.server_version);
  j["is_valid"] = row.is_valid;
  return j;
}

Json to_json(const std::vector<ReportIndex>& rows) {
  Json j = Json::array();
  for (const auto& row : rows) j.push_back(to_json(row));
  return j;
}

Json to_json(const StorageInfo& info) {
  Json j = Json::object();
  j["total_reports"] = info.total_reports;
  j["total_size_bytes"] = info.total_size_bytes;
  j["total_size_formatted"] = info.total_size_formatted;
  j["reports"] = to_json(info.reports);
  return j;
}

}  // namespace quorvel
