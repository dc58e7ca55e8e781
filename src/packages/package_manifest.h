// The manifest of a report package ("manifest.json") and its report
// entries, the rules by which its JSON text is read, and the JSON form in
// which it is answered to the page.
#ifndef QUORVEL_PACKAGES_PACKAGE_MANIFEST_H_
#define QUORVEL_PACKAGES_PACKAGE_MANIFEST_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"
#include "util/result.h"

namespace quorvel {

// One month of the package.
struct PackageReportInfo {
  int32_t year = 0;
  int32_t month = 0;
  std::string month_name;
  std::string file;  // the member's exact name in the archive
  int64_t size = 0;
  std::string checksum;  // kept as the report's server version on import
  int32_t markets_count = 0;
  int32_t vendors_count = 0;
};

struct PackageManifest {
  std::string format_version;
  std::string app_name;
  std::string app_version;
  std::string created_at;
  int32_t year = 0;
  std::vector<PackageReportInfo> reports;  // in file order
  int32_t total_reports = 0;
  int64_t total_size = 0;
  std::optional<std::string> signature;  // carried, never verified
};

// Reads a manifest from its whole text. Each record is a JSON object (keys
// exact, other keys skipped with their values, no key twice, `signature`
// optional) or an array of its values in key order (`signature` included,
// as null when none). Nothing but white space may follow the value.
// Integers take no fraction or exponent and must fit their width. Fails as
// a whole with a message that ends with the place of the fault, such as
// "missing field `year` at line 3 column 1" or
// "invalid type: string \"2025\", expected i32 at line 2 column 17".
Result<PackageManifest, std::string> read_manifest(std::string_view text);

// The nine keys (entries with their eight) in declaration order; no
// `signature` is written as null.
Json to_json(const PackageManifest& manifest);

}  // namespace quorvel

#endif  // QUORVEL_PACKAGES_PACKAGE_MANIFEST_H_
