// Which addresses belong to the built-in page, and which may be handed to
// the user's default browser.
#ifndef QUORVEL_BRIDGE_ORIGIN_H_
#define QUORVEL_BRIDGE_ORIGIN_H_

#include <string>
#include <string_view>

namespace quorvel {

// The application scheme and host that serve the built-in page files.
inline constexpr std::string_view kPageScheme = "quorvel";
inline constexpr std::string_view kPageHost = "localhost";
inline constexpr std::string_view kPageOrigin = "quorvel://localhost";

// The development server that serves the page in development builds
// (`npm run dev` in web/, started by scripts/dev).
inline constexpr std::string_view kDevServerOrigin = "http://localhost:5173";

// True for `origin` itself and any path, query or fragment under it, with
// the scheme and host in any case; never for another host or port that
// merely starts the same.
bool is_uri_of_origin(std::string_view uri, std::string_view origin);

// True for quorvel://localhost and any path under it.
bool is_builtin_uri(std::string_view uri);

// The origin the window's page comes from: the built-in files, or the
// development server in a development build (build_config::kDevServer). The
// bridge answers only pages of this origin, and navigation stays on it.
std::string_view page_origin(bool dev_server);
bool is_page_uri(std::string_view uri, bool dev_server);
// The web engine's allow-list pattern for the scripts injected into the
// page. Its patterns match a host without its port, so the development
// server's is "http://localhost/*"; the bridge's own check of the page's
// address (is_page_uri) holds the port.
std::string page_script_pattern(bool dev_server);

}  // namespace quorvel

#endif  // QUORVEL_BRIDGE_ORIGIN_H_
