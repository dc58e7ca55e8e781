// Links leave the program: they open with the user's default handler (the
// browser, the mail program), never in a web view that carries the bridge.
#ifndef QUORVEL_PLATFORM_EXTERNAL_LINK_H_
#define QUORVEL_PLATFORM_EXTERNAL_LINK_H_

#include <string>
#include <string_view>

#include "util/result.h"

namespace quorvel {

// Hands `uri` to the default handler of its scheme when the opening rule
// allows it (facilities/open_rule.h); anything else is refused. Both a
// refusal and a failure to launch write a line to the error stream.
void open_external_link(std::string_view uri);

// Hands `text` to the default handler of its scheme, unchecked: callers
// apply the opening rule first. Fails with "could not open …: " + why.
Result<void, std::string> launch_default_handler(const std::string& text);

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_EXTERNAL_LINK_H_
