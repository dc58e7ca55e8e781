// The script injected at document start into the built-in page's top frame.
// It defines the page-side API, window.quorvel (docs/page-bridge.md), and
// the globals of page_globals.h.
#ifndef QUORVEL_BRIDGE_BRIDGE_SCRIPT_H_
#define QUORVEL_BRIDGE_BRIDGE_SCRIPT_H_

#include <string>
#include <string_view>

#include "bridge/invoke_key.h"
#include "bridge/page_globals.h"

namespace quorvel {

// The bridge script, carrying `key`.
std::string bridge_script(const InvokeKey& key);

// The script that hands an event to the page's listeners; `payload_json` is
// the payload's compact JSON text.
std::string event_script(std::string_view name, std::string_view payload_json);

// A script that writes `message` to the page's console as an error.
std::string console_error_script(std::string_view message);

}  // namespace quorvel

#endif  // QUORVEL_BRIDGE_BRIDGE_SCRIPT_H_
