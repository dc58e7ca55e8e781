/*
 * Turns a drag's text/uri-list into local file paths and builds the drag events' JSON payloads.
 * local_paths_of_uri_list splits the list into lines and passes each one to local_path_of_uri,
 * which keeps only file URIs of this machine and percent-decodes them. drag_paths_payload then
 * separates the paths that are valid UTF-8 from those that are not.
 */
#include "bridge/file_drop_events.h"

#include "util/text.h"

namespace quorvel {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && starts_with_ascii_nocase(text, lower);
}

Json position(int x, int y) { return Json{{"x", x}, {"y", y}}; }

}  // namespace

std::optional<std::string> local_path_of_uri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (!starts_with_ascii_nocase(uri, kScheme)) return std::nullopt;
  std::string_view rest = uri.substr(kScheme.size());
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && !equals_ignoring_case(host, "localhost")) return std::nullopt;
  rest = rest.substr(slash);
  // A query or fragment has no place in a file name sent in a drop.
  if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;

  std::string path;
  path.reserve(rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    // Both hex digits must be present: for "a%2", the '%' at i has i+2 equal to the size.
    if (i + 2 >= rest.size()) return std::nullopt;
    const int high = hex_value(rest[i + 1]);
    const int low = hex_value(rest[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // Example: "%C3%A9" gives bytes 0xC3 0xA9, the UTF-8 of é. "%25" gives '%', which is not
    // decoded again.
    const char c = static_cast<char>(high * 16 + low);
    if (c == '\0' || c == '/') return std::nullopt;
    path += c;
    i += 2;
  }
  return path;
}

std::vector<std::string> local_paths_of_uri_list(std::string_view uri_list) {
  std::vector<std::string> paths;
  while (!uri_list.empty()) {
    const size_t end = uri_list.find('\n');
    std::string_view line = uri_list.substr(0, end);
    // A last line with no newline is still read.
    uri_list = end == std::string_view::npos ? std::string_view() : uri_list.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (auto path = local_path_of_uri(line)) paths.push_back(std::move(*path));
  }
  return paths;
}

Json drag_paths_payload(const std::vector<std::string>& paths, int x, int y) {
  Json text = Json::array();
  Json not_text = Json::array();
  for (const std::string& path : paths) {
    if (is_valid_utf8(path)) {
      text.push_back(path);
    } else {
      not_text.push_back(bytes_as_text(path));
    }
  }
  Json payload{{"paths", std::move(text)}, {"position", position(x, y)}};
  if (!not_text.empty()) payload["notText"] = std::move(not_text);
  return payload;
}

Json drag_position_payload(int x, int y) { return Json{{"position", position(x, y)}}; }

}  // namespace quorvel
