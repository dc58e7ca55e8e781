// The version stamp that sync_report keeps with a downloaded report.
#ifndef QUORVEL_REPORT_COMMANDS_VERSION_STAMP_H_
#define QUORVEL_REPORT_COMMANDS_VERSION_STAMP_H_

#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace quorvel {

// MD5 of `bytes` as 32 lower-case hexadecimal digits (OpenSSL's EVP digest).
std::string md5_hex(std::string_view bytes);

// md5_hex of `document.meta.generated_at` when that is a JSON text (its
// value, escapes resolved); none otherwise.
std::optional<std::string> version_stamp(const Json& document);

}  // namespace quorvel

#endif  // QUORVEL_REPORT_COMMANDS_VERSION_STAMP_H_
