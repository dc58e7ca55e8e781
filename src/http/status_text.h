// Standard reason phrases of HTTP status codes.
#ifndef QUORVEL_HTTP_STATUS_TEXT_H_
#define QUORVEL_HTTP_STATUS_TEXT_H_

#include <string>
#include <string_view>

namespace quorvel {

// The registered reason phrase of `code` ("Not Found" for 404); empty for a
// code that has none.
std::string_view reason_phrase(int code);

// "404 Not Found"; a code without a standard phrase shows its number alone
// ("599"), since a phrase the server sent is never shown.
std::string status_text(int code);

}  // namespace quorvel

#endif  // QUORVEL_HTTP_STATUS_TEXT_H_
