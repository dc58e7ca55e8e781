// Links leave the program: they open in the user's default browser, never in
// a web view that carries the bridge.
#ifndef QUORVEL_PLATFORM_EXTERNAL_LINK_H_
#define QUORVEL_PLATFORM_EXTERNAL_LINK_H_

#include <string_view>

namespace quorvel {

// Hands `uri` to the default handler of its scheme when it is an external
// link (http, https, mailto, tel); anything else is refused. Both a refusal
// and a failure to launch write a line to the error stream.
void open_external_link(std::string_view uri);

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_EXTERNAL_LINK_H_
