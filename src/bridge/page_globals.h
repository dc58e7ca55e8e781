// The names the bridge script defines in the page and the shell's scripts
// use to reach it.
#ifndef QUORVEL_BRIDGE_PAGE_GLOBALS_H_
#define QUORVEL_BRIDGE_PAGE_GLOBALS_H_

namespace quorvel {

// The script-message handler the bridge posts to.
inline constexpr const char* kMessageHandlerName = "quorvel";

// The page-side bridge keeps its one-shot callbacks in
// window[kCallbackRegistry], keyed by their ids.
inline constexpr const char* kCallbackRegistry = "__quorvelCallbacks";

// The page-side object through which the shell delivers events:
// window[kEventDispatcher].dispatch(name, payload).
inline constexpr const char* kEventDispatcher = "__quorvelEvents";

}  // namespace quorvel

#endif  // QUORVEL_BRIDGE_PAGE_GLOBALS_H_
