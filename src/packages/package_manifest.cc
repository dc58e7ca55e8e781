#include "packages/package_manifest.h"

#include <array>
#include <limits>

#include "dispatch/arg_reader.h"
#include "packages/json_cursor.h"

namespace quorvel {
namespace {

using Read = JsonCursor::Read<void>;

Read read_string(JsonCursor& cur, std::string& out) {
  auto v = cur.read_head();
  if (!v) return Err(std::move(v).error());
  if (!v->is_string()) return Err(cur.error(invalid_type(*v, "a string")));
  out = std::move(v->get_ref<std::string&>());
  return {};
}

Read read_optional_string(JsonCursor& cur, std::optional<std::string>& out) {
  auto v = cur.read_head();
  if (!v) return Err(std::move(v).error());
  if (v->is_null()) {
    out.reset();
    return {};
  }
  if (!v->is_string()) return Err(cur.error(invalid_type(*v, "a string")));
  out = std::move(v->get_ref<std::string&>());
  return {};
}

Read read_i32(JsonCursor& cur, int32_t& out) {
  auto v = cur.read_head();
  if (!v) return Err(std::move(v).error());
  auto n = json_to_i32(*v);
  if (!n) return Err(cur.error(n.error()));
  out = *n;
  return {};
}

Read read_i64(JsonCursor& cur, int64_t& out) {
  auto v = cur.read_head();
  if (!v) return Err(std::move(v).error());
  if (v->is_number_unsigned()) {
    if (v->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return Err(cur.error("invalid value: " + found_text(*v) + ", expected i64"));
    }
    out = static_cast<int64_t>(v->get<uint64_t>());
    return {};
  }
  if (!v->is_number_integer()) return Err(cur.error(invalid_type(*v, "i64")));
  out = v->get<int64_t>();
  return {};
}

// One key of a record: its name, whether an object must hold it, and how its
// value is read into the record.
template <typename T>
struct Field {
  std::string_view key;
  bool required;
  Read (*read)(JsonCursor& cur, T& out);
};

template <typename T, size_t N>
struct Record {
  std::string_view name;  // "PackageManifest"
  std::array<Field<T>, N> fields;
};

// Reads one record in its object or array form; the value must start here.
template <typename T, size_t N>
Read read_record(JsonCursor& cur, const Record<T, N>& record, T& out) {
  const int c = cur.peek();
  if (c != '{' && c != '[') {
    auto v = cur.read_head();
    if (!v) return Err(std::move(v).error());
    return Err(cur.error(invalid_type(*v, "struct " + std::string(record.name))));
  }
  cur.advance();
  if (auto e = cur.enter(); !e) return e;

  if (c == '[') {
    size_t count = 0;
    for (bool first = true;; first = false) {
      auto more = cur.next_element(first);
      if (!more) return Err(std::move(more).error());
      if (!*more) break;
      if (count == N) return Err(cur.error("trailing characters"));
      if (auto r = record.fields[count].read(cur, out); !r) return r;
      ++count;
    }
    if (count < N) {
      return Err(cur.error("invalid length " + std::to_string(count) + ", expected struct " +
                           std::string(record.name) + " with " + std::to_string(N) + " elements"));
    }
    return {};
  }

  std::array<bool, N> seen{};
  for (bool first = true;; first = false) {
    auto key = cur.next_key(first);
    if (!key) return Err(std::move(key).error());
    if (!*key) break;
    size_t index = N;
    for (size_t i = 0; i < N; ++i) {
      if (record.fields[i].key == **key) index = i;
    }
    if (index < N && seen[index]) {
      return Err(cur.error("duplicate field `" + **key + "`"));
    }
    if (auto colon = cur.read_colon(); !colon) return colon;
    if (index == N) {
      if (auto r = cur.skip_value(); !r) return r;
      continue;
    }
    seen[index] = true;
    if (auto r = record.fields[index].read(cur, out); !r) return r;
  }
  for (size_t i = 0; i < N; ++i) {
    if (record.fields[i].required && !seen[i]) {
      return Err(cur.error("missing field `" + std::string(record.fields[i].key) + "`"));
    }
  }
  return {};
}

using Entry = PackageReportInfo;
using Manifest = PackageManifest;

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

Read read_reports(JsonCursor& cur, std::vector<Entry>& out) {
  if (cur.peek() != '[') {
    auto v = cur.read_head();
    if (!v) return Err(std::move(v).error());
    return Err(cur.error(invalid_type(*v, "a sequence")));
  }
  cur.advance();
  if (auto e = cur.enter(); !e) return e;
  out.clear();
  for (bool first = true;; first = false) {
    auto more = cur.next_element(first);
    if (!more) return Err(std::move(more).error());
    if (!*more) return {};
    Entry entry;
    if (auto r = read_record(cur, kEntryRecord, entry); !r) return r;
    out.push_back(std::move(entry));
  }
}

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
  if (auto r = read_record(cur, kManifestRecord, manifest); !r) return Err(std::move(r).error());
  if (auto end = cur.expect_end(); !end) return Err(std::move(end).error());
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
  j["signature"] = manifest.signature ? Json(*manifest.signature) : Json(nullptr);
  return j;
}

}  // namespace quorvel
