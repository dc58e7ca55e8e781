#include "bridge/origin.h"

#include <cctype>

#include "util/text.h"

namespace quorvel {
namespace {

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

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

bool is_external_link(std::string_view uri) {
  // ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+
  for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
    if (starts_with_ascii_nocase(uri, prefix)) {
      const std::string_view rest = uri.substr(prefix.size());
      return rest.size() >= 2 && is_word_char(rest[0]);
    }
  }
  return false;
}

}  // namespace quorvel
