/*
 * Reads manifest text into PackageManifest and writes it back as JSON. Each record is described by
 * a table of key, required flag and field reader, which read_record applies to a JsonCursor. The
 * reports array has its own reader, which applies the entry table to each element. read_manifest
 * reads the top record and then requires the end of the text; to_json writes the fields in
 * declaration order.
 */
#include "packages/package_manifest.h"

#include "util/json_cursor.h"
#include "util/json_read.h"

namespace quorvel {
namespace {

template <typename T, size_t N>
using Record = JsonRecord<JsonCursor, T, N>;

using Entry = PackageReportInfo;
using Manifest = PackageManifest;

// All eight keys are required. Their order here is the order of values when an entry is written as
// an array.
const Record<Entry, 8> kEntryRecord = {
    "PackageReportInfo",
    {{
        {"year", true, [](JsonCursor& c, Entry& e) { return read_i32(c, e.year); }},
        {"month", true, [](JsonCursor& c, Entry& e) { return read_i32(c, e.month); }},
        {"month_name", true, [](JsonCursor& c, Entry& e) { return read_string(c, e.month_name); }},
        {"file", true, [](JsonCursor& c, Entry& e) { return read_string(c, e.file); }},
        {"size", true, [](JsonCursor& c, Entry& e) { return read_i64(c, e.size); }},
        {"checksum", true, [](JsonCursor& c, Entry& e) { return read_string(c, e.checksum); }},
        {"markets_count", true,
         [](JsonCursor& c, Entry& e) { return read_i32(c, e.markets_count); }},
        {"vendors_count", true,
         [](JsonCursor& c, Entry& e) { return read_i32(c, e.vendors_count); }},
    }}};

// When no '[' comes next, the value ahead is read only to name its type in the error, so a string
// gives "invalid type: string ..., expected a sequence".
JsonRead read_reports(JsonCursor& cur, std::vector<Entry>& out) {
  if (cur.peek() != '[') {
    QUORVEL_ASSIGN_OR_RETURN(Json v, cur.read_head());
    return Err(cur.error(invalid_type(v, "a sequence")));
  }
  cur.advance();
  QUORVEL_TRY(cur.enter());
  out.clear();
  // `first` tells next_element whether it is at the first element; an empty array returns at once
  // with `out` empty.
  for (bool first = true;; first = false) {
    QUORVEL_ASSIGN_OR_RETURN(bool more, cur.next_element(first));
    if (!more) return {};
    Entry entry;
    QUORVEL_TRY(read_record(cur, kEntryRecord, entry));
    out.push_back(std::move(entry));
  }
}

// `signature` is the one optional key; when it is absent, the field stays nullopt.
const Record<Manifest, 9> kManifestRecord = {
    "PackageManifest",
    {{
        {"format_version", true,
         [](JsonCursor& c, Manifest& m) { return read_string(c, m.format_version); }},
        {"app_name", true, [](JsonCursor& c, Manifest& m) { return read_string(c, m.app_name); }},
        {"app_version", true,
         [](JsonCursor& c, Manifest& m) { return read_string(c, m.app_version); }},
        {"created_at", true,
         [](JsonCursor& c, Manifest& m) { return read_string(c, m.created_at); }},
        {"year", true, [](JsonCursor& c, Manifest& m) { return read_i32(c, m.year); }},
        {"reports", true, [](JsonCursor& c, Manifest& m) { return read_reports(c, m.reports); }},
        {"total_reports", true,
         [](JsonCursor& c, Manifest& m) { return read_i32(c, m.total_reports); }},
        {"total_size", true, [](JsonCursor& c, Manifest& m) { return read_i64(c, m.total_size); }},
        {"signature", false,
         [](JsonCursor& c, Manifest& m) { return read_optional_string(c, m.signature); }},
    }}};

// Writes an entry's eight keys in declaration order, the same order the reader's table uses.
Json to_json(const PackageReportInfo& entry) {
  Json j = Json::object();
  j["year"] = entry.year;
  j["month"] = entry.month;
  j["month_name"] = entry.month_name;
  j["file"] = entry.file;
  j["size"] = entry.size;
  j["checksum"] = entry.checksum;
  j["markets_count"] = entry.markets_count;
  j["vendors_count"] = entry.vendors_count;
  return j;
}

}  // namespace

Result<PackageManifest, std::string> read_manifest(std::string_view text) {
  JsonCursor cur(text);
  PackageManifest manifest;
  QUORVEL_TRY(read_record(cur, kManifestRecord, manifest));
  // Fails when anything but white space follows the manifest value.
  QUORVEL_TRY(cur.expect_end());
  return manifest;
}

Json to_json(const PackageManifest& manifest) {
  Json j = Json::object();
  j["format_version"] = manifest.format_version;
  j["app_name"] = manifest.app_name;
  j["app_version"] = manifest.app_version;
  j["created_at"] = manifest.created_at;
  j["year"] = manifest.year;
  Json reports = Json::array();
  for (const PackageReportInfo& entry : manifest.reports) reports.push_back(to_json(entry));
  j["reports"] = std::move(reports);
  j["total_reports"] = manifest.total_reports;
  j["total_size"] = manifest.total_size;
  // A missing signature is written as null, so the `signature` key is always present.
  j["signature"] = optional_json(manifest.signature);
  return j;
}

}  // namespace quorvel
