// Which addresses belong to the built-in page, and which may be handed to
// the user's default browser.
#ifndef QUORVEL_BRIDGE_ORIGIN_H_
#define QUORVEL_BRIDGE_ORIGIN_H_

#include <string_view>

namespace quorvel {

// The application scheme and host that serve the built-in page files.
inline constexpr std::string_view kPageScheme = "quorvel";
inline constexpr std::string_view kPageHost = "localhost";
inline constexpr std::string_view kPageOrigin = "quorvel://localhost";

// True for quorvel://localhost and any path under it.
bool is_builtin_uri(std::string_view uri);

// True for the addresses a link may open outside the program: http and
// https URLs, mailto: and tel: (a letter, digit or underscore first, as the
// link-opening scope says). Other schemes could start local programs.
bool is_external_link(std::string_view uri);

}  // namespace quorvel

#endif  // QUORVEL_BRIDGE_ORIGIN_H_
