// Progress lines on standard output. Each line is flushed at once so that it
// shows when the output goes to a file or a pipe.
#ifndef QUORVEL_UTIL_CONSOLE_H_
#define QUORVEL_UTIL_CONSOLE_H_

#include <string_view>

namespace quorvel {

// Writes `line` and a line break to standard output. Never fails the caller.
void console_line(std::string_view line);

// Writes `line` and a line break to the error stream.
void error_line(std::string_view line);

}  // namespace quorvel

#endif  // QUORVEL_UTIL_CONSOLE_H_
