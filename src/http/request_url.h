// How the client reads a URL before it sends it, and where a redirect leads:
// as a browser reads them (http_url.h), so that a request reaches the server
// and the path a browser would reach. Any thread.
#ifndef QUORVEL_HTTP_REQUEST_URL_H_
#define QUORVEL_HTTP_REQUEST_URL_H_

#include <optional>
#include <string>
#include <string_view>

#include "http/http_url.h"
#include "util/result.h"

namespace quorvel {

// The URL a request goes to: `url` read as an absolute http or https URL
// (no scheme is ever guessed), or why it cannot be sent: "the URL holds a
// NUL character", "the URL is longer than 8000000 bytes", "relative URL
// without a base", "URL scheme is not allowed: ftp" (UrlError::scheme names
// it), "the URL has no host", "the port is above 65535" and the like.
Result<HttpUrl, UrlError> request_target(std::string_view url);

// `url` normalised as request_target reads it (its href) when it is an
// absolute http or https URL; anything else as it stands. Reading the
// result again gives it unchanged.
std::string normalized_url(std::string_view url);

// The scheme, in lower case, of a text that reads as an absolute URL: "http"
// or "https" for one request_target takes, any other for a URL of another
// scheme ("ftp://h/", "mailto:a@b"); none for a relative reference or an
// http(s) URL that cannot be read.
std::optional<std::string> absolute_url_scheme(const std::string& url);

// Where a redirect's Location leads from `base` (an absolute http or https
// URL): the target's href (its fragment too: "#f" from "http://h/a?x" is
// "http://h/a?x#f"), or what the request's error says: "URL scheme is not
// allowed: ftp" for a target of another scheme, else "the redirect's
// Location cannot be read: " and why ("… the URL has no host").
Result<std::string, std::string> redirect_target(const std::string& base,
                                                 std::string_view location);

// Whether two absolute URLs have the same scheme, host and port (a port left
// out is the scheme's own); false when either cannot be read.
bool same_origin(const std::string& a, const std::string& b);

}  // namespace quorvel

#endif  // QUORVEL_HTTP_REQUEST_URL_H_
