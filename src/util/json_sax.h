// Reading JSON text as a stream of events (nlohmann's SAX interface) whose
// syntax errors cost little. nlohmann's own parser quotes in its error text
// everything its lexer read since the last string or number, each control
// byte as "<U+000A>" (8 bytes): a run of blanks and one bad byte make a text
// 8 times the input, copied several times over while it is made. This reader
// keeps nlohmann's lexer, grammar, events and messages, place included (the
// line and column in the text, the byte in the exception), but quotes only
// the last kJsonErrorQuote bytes read, after "...":
//   [json.exception.parse_error.101] parse error at line 1, column 4001:
//   syntax error while parsing value - invalid literal; last read:
//   '...<U+0009><U+0009><U+0009>?'
// (32 bytes are quoted; shortened here). A run no longer than that is quoted
// whole, so that the text is then that of Json::parse.
#ifndef QUORVEL_UTIL_JSON_SAX_H_
#define QUORVEL_UTIL_JSON_SAX_H_

#include <cstddef>
#include <string_view>

#include "util/json.h"

namespace quorvel {

// The most bytes of the text an error message quotes.
inline constexpr size_t kJsonErrorQuote = 32;

using JsonEvents = nlohmann::json_sax<Json>;

// Reads `text` as one JSON document (nothing but white space after it, up to
// the end or a NUL byte, as nlohmann reads it), calling `events` as
// Json::sax_parse would. Returns false once an event
// returned false or a syntax error went to events.parse_error() (whose
// `last_token` is the same short quote), else true. What an event throws
// goes through.
bool parse_json_events(std::string_view text, JsonEvents& events);

}  // namespace quorvel

#endif  // QUORVEL_UTIL_JSON_SAX_H_
