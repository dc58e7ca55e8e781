/*
 * Reads request and redirect URLs with parse_http_url and derives what a transfer needs from them:
 * the target to send, a normalised text, a scheme, a redirect's resolved href and an origin test.
 * Both the request and the Location path refuse a NUL before parsing.
 */
#include "http/request_url.h"

namespace quorvel {
namespace {

constexpr const char* kUnreadableLocation = "the redirect's Location cannot be read: ";

}  // namespace

Result<HttpUrl, UrlError> request_target(std::string_view url) {
  // A NUL is no part of any URL a caller means: libcurl would cut it there.
  if (url.find('\0') != std::string_view::npos) {
    return Err(UrlError{"the URL holds a NUL character", ""});
  }
  return parse_http_url(url);
}

std::string normalized_url(std::string_view url) {
  auto parsed = request_target(url);
  return parsed ? parsed->href() : std::string(url);
}

std::optional<std::string> absolute_url_scheme(const std::string& url) {
  auto parsed = parse_http_url(url);
  if (parsed) return parsed->scheme;
  // A URL that fails to parse still yields its scheme when the error names one, as it does for a
  // refused scheme such as ftp.
  if (!parsed.error().scheme.empty()) return parsed.error().scheme;
  return std::nullopt;
}

Result<std::string, std::string> redirect_target(const std::string& base,
                                                 std::string_view location) {
  auto from = parse_http_url(base);
  if (!from) return Err("the redirect's base cannot be read: " + from.error().cause);
  if (location.find('\0') != std::string_view::npos) {
    return Err(std::string(kUnreadableLocation) + "the Location holds a NUL character");
  }
  auto target = parse_http_url(location, &*from);
  if (!target) {
    const UrlError& e = target.error();
    // An error that names a scheme keeps its cause bare, so a refused target reads "URL scheme is
    // not allowed: …" with no prefix.
    return Err(e.scheme.empty() ? kUnreadableLocation + e.cause : e.cause);
  }
  return target->href();
}

bool same_origin(const std::string& a, const std::string& b) {
  auto ua = parse_http_url(a);
  auto ub = parse_http_url(b);
  return ua && ub && ua->scheme == ub->scheme && ua->host == ub->host &&
         ua->effective_port() == ub->effective_port();
}

}  // namespace quorvel
