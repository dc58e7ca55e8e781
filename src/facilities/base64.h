// Base64 (RFC 4648, with padding): how bytes cross the page bridge, whose
// messages are JSON texts.
#ifndef QUORVEL_FACILITIES_BASE64_H_
#define QUORVEL_FACILITIES_BASE64_H_

#include <string>
#include <string_view>

#include "util/result.h"

namespace quorvel {

std::string base64_encode(std::string_view bytes);

// Fails with "not Base64 text" on any character outside the alphabet, a
// length that is not a multiple of 4 or padding anywhere but at the end.
Result<std::string, std::string> base64_decode(std::string_view text);

}  // namespace quorvel

#endif  // QUORVEL_FACILITIES_BASE64_H_
