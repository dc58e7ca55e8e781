/*
 * Decides whether an address lies under the page's origin, using a case-insensitive prefix plus a
 * check of the character that follows.
 */
#include "bridge/origin.h"

#include "util/text.h"

namespace quorvel {

bool is_uri_of_origin(std::string_view uri, std::string_view origin) {
  if (!starts_with_ascii_nocase(uri, origin)) return false;
  const std::string_view rest = uri.substr(origin.size());
  // Not "quorvel://localhost.example" nor "quorvel://localhost:81".
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

bool is_builtin_uri(std::string_view uri) { return is_uri_of_origin(uri, kPageOrigin); }

std::string_view page_origin(bool dev_server) {
  return dev_server ? kDevServerOrigin : kPageOrigin;
}

bool is_page_uri(std::string_view uri, bool dev_server) {
  return is_uri_of_origin(uri, page_origin(dev_server));
}

std::string page_script_pattern(bool dev_server) {
  return dev_server ? "http://localhost/*" : std::string(kPageOrigin) + "/*";
}

}  // namespace quorvel
