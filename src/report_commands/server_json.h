// Reading the report server's JSON answers, each within a memory budget, and
// writing a document back as compact text.
#ifndef QUORVEL_REPORT_COMMANDS_SERVER_JSON_H_
#define QUORVEL_REPORT_COMMANDS_SERVER_JSON_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/http_types.h"
#include "util/json.h"
#include "util/json_budget.h"
#include "util/result.h"

namespace quorvel {

// Refuses nesting deeper than 512 levels, which the writer could not take:
// "nesting deeper than 512 levels".
Result<void, std::string> check_nesting(std::string_view text);

// Parses `text` as one JSON document, members in the order received (a name
// repeated in one object keeps its first place and its last value). Refused,
// with the parser's message: anything but one document, invalid UTF-8, a
// number beyond the range of a 64-bit float (1e400), nesting deeper than 512
// levels (check_nesting); and, with over_budget_text, a document that would
// take more memory than `budget` gives the text.
Result<Json, std::string> parse_document(std::string_view text, const JsonBudget& budget = {});

// The body stage's failure to read an answer: "error decoding response
// body: " + `cause`.
HttpError decoding_error(std::string cause);

// parse_document for an answer's body; fails as decoding_error.
Result<Json, HttpError> parse_body(const HttpResponse& response, const JsonBudget& budget = {});

// The compact writing: no white space; strings with \" \\ \b \f \n \r \t,
// other control characters as \u00xx, everything else as plain UTF-8;
// integers in plain decimal (integers beyond 64 bits were read as floats);
// other numbers in their shortest round-trip form with ".0" after a whole
// value (85.5, 1000.0, 1.8446744073709552e+19). Fails with the writer's
// message.
Result<std::string, std::string> write_compact(const Json& value);

// The member `key`, or null when `value` is no object or lacks it.
const Json& member(const Json& value, std::string_view key);

// The envelope's success test: `result` is an integer equal to 0.
bool envelope_succeeded(const Json& envelope);
// A refused envelope's text: its `message` when that is a JSON text (an
// empty one included), else `fallback`.
std::string refusal_text(const Json& envelope, std::string_view fallback);

// Integer rule: an integer within 64 bits, cut to its low 32 bits read as
// signed (2^32 + 1 gives 1); anything else (a float such as 2024.0, a text,
// an integer above 2^63 - 1) gives none.
std::optional<int32_t> server_int(const Json& value);
// Text rule: a JSON string unchanged; anything else gives none.
std::optional<std::string> server_text(const Json& value);

}  // namespace quorvel

#endif  // QUORVEL_REPORT_COMMANDS_SERVER_JSON_H_
