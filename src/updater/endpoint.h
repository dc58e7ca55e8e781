// The update endpoint: a URL template whose last two path segments are the
// placeholders {{target}} and {{current_version}}, kept with their braces
// percent-encoded ("%7B%7Btarget%7D%7D") as the build configuration stores it.
#ifndef QUORVEL_UPDATER_ENDPOINT_H_
#define QUORVEL_UPDATER_ENDPOINT_H_

#include <string>
#include <string_view>

namespace quorvel {

// The platform this program is built for, as it names its updates:
// "linux-x86_64", "linux-aarch64", "linux-armv7l", … (updater/build_target.h).
std::string platform_target();

// Replaces every {{target}} and {{current_version}} of `url_template`, its
// braces written plainly or percent-encoded (either case of hex digit), by
// `target` and `version`, each percent-encoded as one path segment. Anything
// else of the template is kept as written.
std::string fill_endpoint(std::string_view url_template, std::string_view target,
                          std::string_view version);

}  // namespace quorvel

#endif  // QUORVEL_UPDATER_ENDPOINT_H_
