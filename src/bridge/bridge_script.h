// The script injected at document start into the built-in page's top frame.
// It defines the page-side API, window.quorvel (docs/page-bridge.md).
#ifndef QUORVEL_BRIDGE_BRIDGE_SCRIPT_H_
#define QUORVEL_BRIDGE_BRIDGE_SCRIPT_H_

#include <string>
#include <string_view>

#include "bridge/invoke_key.h"

namespace quorvel {

// The script-message handler the bridge posts to.
inline constexpr const char* kMessageHandlerName = "quorvel";

// The page-side object through which the shell delivers events:
// window[kEventDispatcher].dispatch(name, payload).
inline constexpr const char* kEventDispatcher = "__quorvelEvents";

// The bridge script, carrying `key`.
std::string bridge_script(const InvokeKey& key);

// The script that hands an event to the page's listeners; `payload_json` is
// the payload's compact JSON text.
std::string event_script(std::string_view name, std::string_view payload_json);

// A script that writes `message` to the page's console as an error.
std::string console_error_script(std::string_view message);

// `script` with every non-ASCII character written as a \uXXXX escape (two
// for characters beyond U+FFFF; U+FFFD for a byte that is not UTF-8). Valid
// for the scripts above, whose non-ASCII text lies only inside string
// literals, where an escape means the same character. The web engine keeps
// an ASCII script in one byte per character, so big answers go through it
// several times faster.
std::string ascii_script(std::string script);

}  // namespace quorvel

#endif  // QUORVEL_BRIDGE_BRIDGE_SCRIPT_H_
