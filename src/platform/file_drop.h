// File drops onto the web view. A drag that carries local files never
// reaches the web engine, so a dropped file never makes the view navigate
// to it; the page hears the drag as events with the dropped paths instead
// (bridge/file_drop_events.h). Other drags (text, links, the page's own)
// go to the web engine as before. Main thread only.
#ifndef QUORVEL_PLATFORM_FILE_DROP_H_
#define QUORVEL_PLATFORM_FILE_DROP_H_

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "util/json.h"

namespace quorvel {

// Sends one event with its payload to the page.
using PageEventSink = std::function<void(const std::string& name, const Json& payload)>;

// Takes over the file drags of `view` for as long as it lives.
void handle_file_drops(WebKitWebView* view, PageEventSink emit);

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_FILE_DROP_H_
