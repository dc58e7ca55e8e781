// What the page hears of files dragged onto the window: the local paths of a
// drag's URI list and the payloads of the drag events (docs/page-bridge.md).
// The GTK side (platform/file_drop.h) feeds these from the view's drag
// signals.
#ifndef QUORVEL_PLATFORM_FILE_DROP_EVENTS_H_
#define QUORVEL_PLATFORM_FILE_DROP_EVENTS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace quorvel {

// The events, shell to page.
inline constexpr const char* kDragEnterEvent = "drag://enter";
inline constexpr const char* kDragOverEvent = "drag://over";
inline constexpr const char* kDragDropEvent = "drag://drop";
inline constexpr const char* kDragLeaveEvent = "drag://leave";

// The local path a "file:" URI names: an empty host or "localhost", then the
// percent-decoded path. None for other URIs, another host, a malformed
// escape, and an escape that would make a NUL byte or a "/" (which would
// change what the path names).
std::optional<std::string> local_path_of_uri(std::string_view uri);

// The local paths of a "text/uri-list" text, in its order: one URI per
// line (CRLF or LF), lines starting with "#" are comments; URIs that name no
// local file are left out.
std::vector<std::string> local_paths_of_uri_list(std::string_view uri_list);

// {"paths": [...], "position": {"x": x, "y": y}}, for enter and drop. A path
// that is not UTF-8 text cannot be told as text, nor changed into another
// path: it goes instead into "notText" (present only then), shown with its
// other bytes as "\xNN", so that the page can say which files it cannot
// take.
Json drag_paths_payload(const std::vector<std::string>& paths, int x, int y);
// {"position": {"x": x, "y": y}}, for over.
Json drag_position_payload(int x, int y);

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_FILE_DROP_EVENTS_H_
