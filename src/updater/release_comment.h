// What the signature of an update archive must say of it. scripts/package
// signs each archive with the trusted comment "quorvel-pro VERSION TARGET";
// the global signature proves that text, so once it verifies the comment
// tells which release and which build the archive is. An offer that names
// another version, or an archive of another program or target, is refused:
// whoever controls the endpoint's answer could otherwise offer any archive
// ever signed (an older release, a build that cannot start here).
#ifndef QUORVEL_UPDATER_RELEASE_COMMENT_H_
#define QUORVEL_UPDATER_RELEASE_COMMENT_H_

#include <string>
#include <string_view>

#include "util/result.h"

namespace quorvel {

// "quorvel-pro 4.3.2 linux-x86_64".
std::string release_comment(std::string_view version, std::string_view target);

// Succeeds when `comment` is exactly release_comment(version, target).
Result<void, std::string> check_release_comment(std::string_view comment, std::string_view version,
                                                std::string_view target);

}  // namespace quorvel

#endif  // QUORVEL_UPDATER_RELEASE_COMMENT_H_
