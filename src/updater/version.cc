/*
 * Parses semantic-version text into a Version and orders two Versions. Parsing first validates and
 * drops build metadata after '+', then splits off the pre-release after the first '-', then
 * requires exactly three numeric parts. For example, "4.4.0-beta.2+build.7" drops "build.7", takes
 * "beta.2" and reads 4, 4, 0. The helpers are local to this file.
 */
#include "updater/version.h"

#include <charconv>

namespace quorvel {
namespace {

// Empty text counts as no digits, so empty parts fail wherever this is used.
bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool is_identifier(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool ok =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::optional<uint64_t> number(std::string_view s) {
  // Refuses leading zeros ("04"), but a lone "0" is accepted.
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars fails for values above the uint64 range, so "99999999999999999999" gives none.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Keeps empty pieces: "4..1" gives "4", "" and "1". Empty text gives one empty piece, which
// callers then refuse.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t at = s.find(sep, start);
    parts.push_back(
        s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  std::string_view core = text;
  std::string_view pre;
  // The '+' is cut first, so a '-' inside build metadata ("1.0.0+a-b") is not read as a
  // pre-release.
  if (size_t plus = core.find('+'); plus != std::string_view::npos) {
    for (std::string_view id : split(core.substr(plus + 1), '.'))
      if (!is_identifier(id)) return std::nullopt;
    core = core.substr(0, plus);
  }
  // Takes the first dash. "-1.0.0" leaves an empty core, whose single part fails the count of
  // three.
  if (size_t dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    // Refuses a bare trailing dash, as in "4.3.1-".
    if (pre.empty()) return std::nullopt;
  }
  std::vector<std::string_view> numbers = split(core, '.');
  if (numbers.size() != 3) return std::nullopt;
  Version v;
  auto major = number(numbers[0]), minor = number(numbers[1]), patch = number(numbers[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  if (!pre.empty()) {
    for (std::string_view id : split(pre, '.')) {
      // A numeric identifier with a leading zero ("01") is refused, which keeps the length-based
      // comparison below correct.
      if (!is_identifier(id) || (is_digits(id) && !number(id))) return std::nullopt;
      v.prerelease.emplace_back(id);
    }
  }
  return v;
}

std::strong_ordering compare_versions(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release follows its own pre-releases.
  if (a.prerelease.empty() || b.prerelease.empty())
    return a.prerelease.empty() <=> b.prerelease.empty();
  for (size_t i = 0; i < a.prerelease.size() && i < b.prerelease.size(); ++i) {
    const std::string& x = a.prerelease[i];
    const std::string& y = b.prerelease[i];
    const bool xn = is_digits(x), yn = is_digits(y);
    if (xn && yn) {
      // No leading zeros: the longer number is the greater one.
      if (auto c = x.size() <=> y.size(); c != 0) return c;
      if (auto c = x <=> y; c != 0) return c;
    } else if (xn != yn) {
      // A numeric identifier sorts before a textual one, so "alpha.1" < "alpha.beta".
      return xn ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = x <=> y; c != 0) {
      return c;
    }
  }
  // When all shared identifiers are equal, the longer list is greater: "alpha" < "alpha.1".
  return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace quorvel
