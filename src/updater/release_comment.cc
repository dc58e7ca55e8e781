/*
 * Builds the trusted-comment text a release archive must carry and compares a verified comment
 * with it exactly, byte for byte.
 */
#include "updater/release_comment.h"

#include "config/build_config.h"
#include "util/text.h"

namespace quorvel {

std::string release_comment(std::string_view version, std::string_view target) {
  return std::string(build_config::kPackageName) + " " + std::string(version) + " " +
         std::string(target);
}

Result<void, std::string> check_release_comment(std::string_view comment, std::string_view version,
                                                std::string_view target) {
  const std::string wanted = release_comment(version, target);
  if (comment == wanted) return {};
  // The test expects each text to appear inside double quotes in this message.
  return Err("the archive is signed as " + quote_text(comment) + ", not as the offered " +
             quote_text(wanted));
}

}  // namespace quorvel
