// An http or https URL read as a browser reads it (the URL standard's parser
// for these two schemes, relative references included), so that the client
// reaches the server and path a browser would reach, and sends libcurl only
// the one normalised text of each URL. Any thread.
#ifndef QUORVEL_HTTP_HTTP_URL_H_
#define QUORVEL_HTTP_HTTP_URL_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace quorvel {

// The longest URL read, before and after it is normalised (libcurl takes no
// longer one).
inline constexpr size_t kMaxUrlBytes = 8'000'000;

struct HttpUrl {
  std::string scheme;    // "http" or "https"
  std::string username;  // percent-encoded, maybe empty
  std::string password;  // percent-encoded, maybe empty
  std::string host;      // as parse_url_host gives it: a lower-case name, an IPv4 or "[IPv6]"
  std::optional<uint16_t> port;         // none for the scheme's own (80, 443)
  std::string path;                     // "/…", percent-encoded, without "." or ".." segments
  std::optional<std::string> query;     // after "?", percent-encoded
  std::optional<std::string> fragment;  // after "#", percent-encoded

  uint16_t effective_port() const;
  // scheme "://" [username [":" password] "@"] host [":" port] path ["?" query] ["#" fragment]
  std::string href() const;
  // The same without the fragment: what is requested.
  std::string request_href() const;
};

struct UrlError {
  // Why the text is no http or https URL: "relative URL without a base", "the
  // URL has no host", "the port is above 65535", "URL scheme is not allowed:
  // ftp"…
  std::string cause;
  // The scheme, in lower case, of an absolute URL that is neither http nor
  // https; empty for any other error.
  std::string scheme;
};

// Reads `input` as an absolute URL, or as a reference relative to `base`
// when there is one: blanks and control characters around it dropped, tabs
// and line breaks inside it removed, "\" read as "/", the scheme and host in
// lower case, the host percent-decoded and checked (url_host.h), a port that
// is the scheme's own dropped, "." and ".." segments (written "%2e" too)
// resolved, and the characters the standard encodes in each part
// percent-encoded (UTF-8 bytes as they are; "%" stays, so a normalised URL
// reads the same). Only http and https are read: any other scheme is an
// error that names it. One pass, linear in the length of `input`.
Result<HttpUrl, UrlError> parse_http_url(std::string_view input, const HttpUrl* base = nullptr);

}  // namespace quorvel

#endif  // QUORVEL_HTTP_HTTP_URL_H_
