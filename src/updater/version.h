// Semantic versions ("4.3.1", "4.4.0-beta.2+build.7") and their order, which
// decides whether an offered update is newer than the running program.
#ifndef QUORVEL_UPDATER_VERSION_H_
#define QUORVEL_UPDATER_VERSION_H_

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

struct Version {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers, empty for a release
  // Build metadata is read and dropped: it takes no part in the order.
};

// Reads MAJOR.MINOR.PATCH with an optional "-prerelease" and "+build" part.
// Numbers have no leading zeros; identifiers are [0-9A-Za-z-]. Anything else
// (a leading "v", two parts, spaces) gives none.
std::optional<Version> parse_version(std::string_view text);

// Semantic-version precedence: numbers first, then a pre-release sorts
// before its release, and identifiers compare numerically when both are
// numbers, as text otherwise, a numeric one before a textual one.
std::strong_ordering compare_versions(const Version& a, const Version& b);

}  // namespace quorvel

#endif  // QUORVEL_UPDATER_VERSION_H_
