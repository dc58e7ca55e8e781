// Reading JSON text from outside within a memory budget. A document costs far
// more than its text (a text of many `{}` takes about 16 times its size once
// parsed, with the parser's per-value and per-container costs), so a text
// under its byte bound could still end the program: every read of such a text
// is given a budget, a small multiple of the text's size, and is refused past
// it with its own message.
#ifndef QUORVEL_UTIL_JSON_BUDGET_H_
#define QUORVEL_UTIL_JSON_BUDGET_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/result.h"

namespace quorvel {

// The memory one read may take: `per_byte` times the text's size plus
// `floor`, never more than `ceiling`. The defaults give 8 times the text
// plus 1 MiB, at most 1 GiB: a month's report takes about 4 times its text
// as a document.
struct JsonBudget {
  size_t floor = size_t{1} << 20;
  size_t per_byte = 8;
  size_t ceiling = size_t{1} << 30;

  size_t bytes_for(size_t text_bytes) const;
};

// What nlohmann's lexer itself holds at most while it reads `text`, besides
// what is built from it: the raw text read since the start of the last text
// or number (all of a run of brackets, commas, blanks and literals: a text
// of many `{}` is kept whole) and the longest text or number read, each in
// a buffer that doubles as it grows, the old one alive while the new one
// fills (3 times what it holds, at worst). Counted into every budget. Its
// error messages cost no more (parse_json_events, json_sax.h).
size_t parser_memory(std::string_view text);

// "{subject} would take more than {bytes} bytes of memory once read".
std::string over_budget_text(size_t bytes, std::string_view subject = "the JSON text");

struct JsonReadError {
  bool over_budget = false;  // else a syntax error
  size_t budget = 0;         // the bytes the text was given
  std::string text;          // over_budget_text, or the parser's message
};

// Parses `text` as one JSON document with nlohmann's lexer and grammar (its
// syntax, its messages, their quote of the text cut short as
// parse_json_events cuts it), members in document order: a name repeated in
// one object keeps its first place and its last value. Refused once the document built so far
// would take more than `budget.bytes_for(text.size())`, counted as its
// containers and values take memory. Repeated names are found in
// O(n log n) for an object of n members, never by a search per member.
Result<Json, JsonReadError> parse_json(std::string_view text, const JsonBudget& budget = {});

}  // namespace quorvel

#endif  // QUORVEL_UTIL_JSON_BUDGET_H_
