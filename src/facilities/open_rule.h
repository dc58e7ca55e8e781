// What the program may hand to the system's default handler: web, mail and
// phone addresses, by the one rule
//   ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+
// (case as written). Every road that opens something outside the program
// goes through it: links the page follows, new windows it asks for, and the
// page's own "plugin:shell|open".
#ifndef QUORVEL_FACILITIES_OPEN_RULE_H_
#define QUORVEL_FACILITIES_OPEN_RULE_H_

#include <functional>
#include <string>
#include <string_view>

#include "dispatch/command_table.h"
#include "util/result.h"

namespace quorvel {

// True when `text` matches the rule and holds no control character (a line
// break or a NUL would reach the handler's command line unseen).
bool may_open_with_system(std::string_view text);

// Hands an allowed text to the default handler, from the main thread.
using SystemOpener = std::function<Result<void, std::string>(const std::string& text)>;

// "plugin:shell|open" {path}: null once handed over; a text the rule refuses
// answers "opening with the system is not allowed: " + the text and opens
// nothing.
void add_open_command(CommandTable& table, SystemOpener opener);

}  // namespace quorvel

#endif  // QUORVEL_FACILITIES_OPEN_RULE_H_
