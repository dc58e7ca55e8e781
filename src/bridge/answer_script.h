// The scripts that settle the page's calls: each calls one of the page-side
// bridge's callbacks in window[kCallbackRegistry] (page_globals.h).
#ifndef QUORVEL_BRIDGE_ANSWER_SCRIPT_H_
#define QUORVEL_BRIDGE_ANSWER_SCRIPT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/script_text.h"
#include "util/json.h"
#include "util/result.h"

namespace quorvel {

// Calls the callback `callback_id` with the value, written as
// answer_value_expression writes it; when the page no longer has it
// (reloaded while the command ran) it writes a console warning.
std::string answer_script(uint32_t callback_id, std::string_view json_text);

// The script of answer_script, written straight from the value in one pass: a first
// walk measures it, a second writes its compact JSON text (as Json::dump
// writes it, and in the form answer_value_expression chooses) into a buffer
// of that size, with every non-ASCII character as a \uXXXX escape, so the
// script is ASCII throughout (the web engine keeps it in one byte per
// character). A report text of many megabytes is thus read twice and copied
// once. Errs with the JSON writer's message for a value it refuses (a text
// that is not UTF-8). Safe on any thread.
Result<std::string, std::string> value_answer_script(uint32_t callback_id, const Json& value);

// Answers whose JSON text is longer than this are not written into a
// script: the shell calls a function of the page with the text as its
// argument, and the function hands the callback JSON.parse of it. The web
// engine then copies the text once, instead of reading a script literal of
// many megabytes (its tokens, its escapes and its copy of the source).
inline constexpr size_t kArgumentAnswerLimit = 256 * 1024;

// An answer as the shell hands it to the page: a script to evaluate, or,
// with `argument`, the body of a function to call with `argument` as its
// parameter `t` (ASCII text, valid UTF-8 with no NUL).
struct PageAnswer {
  std::string script;
  std::optional<std::string> argument;
};

// The function body that hands the callback `callback_id` JSON.parse(t);
// when the page no longer has it, it warns as answer_script's does.
std::string argument_answer_function(uint32_t callback_id);

// answer_script's, or for a text above kArgumentAnswerLimit, the
// argument_answer_function with the text (its non-ASCII characters as
// \uXXXX escapes, a byte that is not UTF-8 as U+FFFD) as its argument.
PageAnswer text_answer(uint32_t callback_id, std::string json_text);

// value_answer_script's, or for a value whose JSON text is longer than
// kArgumentAnswerLimit, the argument_answer_function with the value's
// compact JSON text, its non-ASCII characters escaped, written once.
Result<PageAnswer, std::string> value_answer(uint32_t callback_id, const Json& value);

}  // namespace quorvel

#endif  // QUORVEL_BRIDGE_ANSWER_SCRIPT_H_
