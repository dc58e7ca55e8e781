// Feeds arbitrary URLs and redirects to the client's URL rules. The input's
// first byte picks a redirect status and a method; the rest is a request URL,
// a line break, and a Location (also read as a header line).
//   - Normalising is idempotent: its output normalised again is the same.
//   - An absolute http(s) URL it gives (and every redirect target of one)
//     holds no raw control character, blank, quote, < or > (a NUL aside,
//     which the client refuses itself), and its host no ` { or } either.
//   - A redirect target is an absolute URL, normalised.
//   - A redirect changes the method and drops the body only as browsers do.
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "http/redirect_rule.h"
#include "http/request_url.h"
#include "testing/fuzz_check.h"

namespace {

constexpr int kStatuses[] = {301, 302, 303, 307, 308, 300, 304, 200};
constexpr const char* kMethods[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "PATCH", "OPTIONS",
                                    "post"};

bool is_http(const std::string& url) {
  const std::optional<std::string> scheme = quorvel::absolute_url_scheme(url);
  return scheme == "http" || scheme == "https";
}

// No byte a browser would have encoded in a path or the client could not send.
bool is_sendable(const std::string& url) {
  for (char c : url) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7f || c == '"' || c == '<' || c == '>') return false;
  }
  auto parsed = quorvel::request_target(url);
  return parsed && parsed->host.find_first_of("`{}") == std::string::npos;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

void check_target(const std::string& target) {
  QUORVEL_FUZZ_CHECK(quorvel::absolute_url_scheme(target).has_value());
  QUORVEL_FUZZ_CHECK(quorvel::normalized_url(target) == target);
  if (is_http(target)) QUORVEL_FUZZ_CHECK(is_sendable(target));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int status = kStatuses[data[0] % std::size(kStatuses)];
  const std::string method = kMethods[(data[0] >> 3) % std::size(kMethods)];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t line_break = rest.find('\n');
  const std::string_view url = rest.substr(0, line_break);
  const std::string_view location =
      line_break == std::string_view::npos ? std::string_view() : rest.substr(line_break + 1);

  const std::string normalized = quorvel::normalized_url(url);
  QUORVEL_FUZZ_CHECK(quorvel::normalized_url(normalized) == normalized);
  const bool has_nul = normalized.find('\0') != std::string::npos;
  const bool http_base = !has_nul && is_http(normalized);
  if (http_base) QUORVEL_FUZZ_CHECK(is_sendable(normalized));

  const std::string base = http_base ? normalized : "https://rapports.example/api/v2/x?year=2025";
  auto target = quorvel::redirect_target(base, location);
  if (target) check_target(*target);

  QUORVEL_FUZZ_CHECK(quorvel::is_redirect_status(status) ==
                     (status == 301 || status == 302 || status == 303 || status == 307 ||
                      status == 308));
  const quorvel::RedirectedMethod next = quorvel::redirected_method(status, method);
  const bool to_get = ((status == 301 || status == 302) && method == "POST") ||
                      (status == 303 && method != "GET" && method != "HEAD");
  QUORVEL_FUZZ_CHECK(next.method == (to_get ? "GET" : method));
  QUORVEL_FUZZ_CHECK(next.keeps_body == !to_get);

  // Header names are read whatever their case; no header is both kinds.
  const bool body = quorvel::is_body_header(location);
  const bool credential = quorvel::is_credential_header(location);
  QUORVEL_FUZZ_CHECK(!(body && credential));
  QUORVEL_FUZZ_CHECK(quorvel::is_body_header(upper(location)) == body);
  QUORVEL_FUZZ_CHECK(quorvel::is_credential_header(upper(location)) == credential);
  return 0;
}
