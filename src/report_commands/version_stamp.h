// The version stamp that sync_report keeps with a downloaded report.
#ifndef QUORVEL_REPORT_COMMANDS_VERSION_STAMP_H_
#define QUORVEL_REPORT_COMMANDS_VERSION_STAMP_H_

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// MD5 of `bytes` as 32 lower-case hexadecimal digits (OpenSSL's EVP digest).
std::string md5_hex(std::string_view bytes);

// md5_hex of a document's `meta.generated_at` (DataAnswer::generated_at: its
// value as parsed, escapes resolved), none without one.
std::optional<std::string> version_stamp(const std::optional<std::string>& generated_at);

}  // namespace quorvel

#endif  // QUORVEL_REPORT_COMMANDS_VERSION_STAMP_H_
