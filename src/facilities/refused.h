// Facilities the shell has but refuses to the page: notifications, starting
// programs, ending the process, changing or creating windows. Their calls
// get an error answer and do nothing. The clipboard, global shortcuts and
// system information are not present at all: their calls are unknown.
#ifndef QUORVEL_FACILITIES_REFUSED_H_
#define QUORVEL_FACILITIES_REFUSED_H_

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// The answer to a shell command of a refused facility, such as "notifications
// are not allowed (plugin:notification|notify)"; none for any other name.
std::optional<std::string> refused_facility(std::string_view cmd);

}  // namespace quorvel

#endif  // QUORVEL_FACILITIES_REFUSED_H_
