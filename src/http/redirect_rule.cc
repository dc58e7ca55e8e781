/*
 * Decides how a request continues after a redirect: which statuses are followed, what method and
 * body the next hop carries, and which header lines go with the body or with a change of origin.
 * Both header tests match a line's name case-insensitively through names_one_of.
 */
#include "http/redirect_rule.h"

#include <algorithm>
#include <initializer_list>

#include "util/text.h"

namespace quorvel {
namespace {

bool names_one_of(std::string_view line, std::initializer_list<std::string_view> names) {
  // The name ends at the first colon or semicolon, so an empty "Content-Type;" line matches too; a
  // line with neither counts as a name whole.
  std::string_view name = line.substr(0, line.find_first_of(":;"));
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  const std::string lower = ascii_lower(name);
  return std::find(names.begin(), names.end(), lower) != names.end();
}

}  // namespace

bool is_redirect_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

RedirectedMethod redirected_method(int status, const std::string& method) {
  const bool to_get = ((status == 301 || status == 302) && method == "POST") ||
                      (status == 303 && method != "GET" && method != "HEAD");
  if (to_get) return {"GET", false};
  return {method, true};
}

bool is_body_header(std::string_view line) {
  return names_one_of(line, {"content-type", "content-length", "content-encoding",
                             "content-language", "content-location"});
}

bool is_credential_header(std::string_view line) {
  return names_one_of(line, {"authorization", "cookie"});
}

}  // namespace quorvel
