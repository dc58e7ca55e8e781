// How the client reads a URL before it sends it.
#ifndef QUORVEL_HTTP_URL_SCHEME_H_
#define QUORVEL_HTTP_URL_SCHEME_H_

#include <optional>
#include <string>

namespace quorvel {

// The scheme of an absolute URL with a host, in lower case ("HTTP://h/" gives
// "http"); none for anything else: a relative URL, a text without a scheme
// (never guessed), a URL without a host. Any thread.
std::optional<std::string> absolute_url_scheme(const std::string& url);

}  // namespace quorvel

#endif  // QUORVEL_HTTP_URL_SCHEME_H_
