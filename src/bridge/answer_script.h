// The scripts that settle the page's calls. The page-side bridge keeps its
// one-shot callbacks in window[kCallbackRegistry], keyed by their ids.
#ifndef QUORVEL_BRIDGE_ANSWER_SCRIPT_H_
#define QUORVEL_BRIDGE_ANSWER_SCRIPT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/answer_bodies.h"
#include "util/json.h"
#include "util/result.h"

namespace quorvel {

inline constexpr const char* kCallbackRegistry = "__quorvelCallbacks";

// Objects and arrays whose JSON text is longer than this go through the
// page's JSON parser, which reads big values faster than the script parser.
inline constexpr size_t kDirectJsonLimit = 10240;

// The script expression for a compact JSON text: the text itself, or, for an
// object or array above kDirectJsonLimit bytes, JSON.parse('…') with
// backslashes and single quotes escaped (unless that would pass the engine's
// limit on string length).
std::string answer_value_expression(std::string_view json_text);

// Calls the callback `callback_id` with the value; when the page no longer
// has it (reloaded while the command ran) it writes a console warning.
std::string answer_script(uint32_t callback_id, std::string_view json_text);

// Calls the callback `callback_id` with no value and the token of a body
// kept in AnswerBodies, f(undefined, 'TOKEN'): the page's bridge fetches the
// value from kAnswerPath + token. Warns like answer_script without it.
std::string fetched_answer_script(uint32_t callback_id, std::string_view token);

// answer_script, or for a text above kFetchedAnswerLimit, the text (its
// non-ASCII characters as \uXXXX escapes) kept in `bodies` and the
// fetched_answer_script of its token; the text goes inside the script when
// `bodies` cannot keep it.
std::string answer_script(uint32_t callback_id, std::string json_text, AnswerBodies& bodies);

// The script of answer_script, written straight from the value in one pass: a first
// walk measures it, a second writes its compact JSON text (as Json::dump
// writes it, and in the form answer_value_expression chooses) into a buffer
// of that size, with every non-ASCII character as a \uXXXX escape, so the
// script is ASCII throughout (the web engine keeps it in one byte per
// character). A report text of many megabytes is thus read twice and copied
// once. Errs with the JSON writer's message for a value it refuses (a text
// that is not UTF-8). Safe on any thread.
//
// With `bodies`, a value whose JSON text is longer than kFetchedAnswerLimit
// is written once, as its compact JSON text with non-ASCII characters
// escaped, kept in `bodies`, and answered by its fetched_answer_script
// (inside the script as above when `bodies` cannot keep it).
Result<std::string, std::string> value_answer_script(uint32_t callback_id, const Json& value,
                                                     AnswerBodies* bodies = nullptr);

}  // namespace quorvel

#endif  // QUORVEL_BRIDGE_ANSWER_SCRIPT_H_
