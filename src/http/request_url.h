// How the client reads a URL before it sends it, and where a redirect leads.
#ifndef QUORVEL_HTTP_REQUEST_URL_H_
#define QUORVEL_HTTP_REQUEST_URL_H_

#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace quorvel {

// `url` as a browser reads a typed or scripted one (the URL standard): the
// blanks and control characters around it are dropped, tabs and line breaks
// inside it removed, and in its path, query and fragment every other control
// character, every blank and non-ASCII byte, and the few characters the
// standard encodes there (path: " < > ` { }, query: " < > ', fragment:
// " < > `) are percent-encoded with capital hex digits. "%" stays as it is,
// so an encoded URL reads the same. The scheme and the authority (user,
// host, port) are left to the URL parser. A NUL is kept, for the caller to
// refuse. A relative reference is read the same way. One pass, linear in the
// length. Any thread.
std::string normalized_url(std::string_view url);

// The scheme of an absolute URL with a host, in lower case ("HTTP://h/" gives
// "http"); none for anything else: a relative URL, a text without a scheme
// (never guessed), a URL without a host. `url` is read as it is, not
// normalised. Any thread.
std::optional<std::string> absolute_url_scheme(const std::string& url);

// Where a redirect's Location leads from `base` (an absolute URL): an
// absolute URL, normalised as above, or the URL parser's reason why not.
Result<std::string, std::string> redirect_target(const std::string& base,
                                                 std::string_view location);

// Whether two absolute URLs have the same scheme, host and port (a port left
// out is the scheme's own); false when either cannot be read.
bool same_origin(const std::string& a, const std::string& b);

}  // namespace quorvel

#endif  // QUORVEL_HTTP_REQUEST_URL_H_
