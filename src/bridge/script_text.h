// How texts go into the scripts the shell runs in the page: JSON values as
// script expressions, and whole scripts as ASCII. Safe on any thread.
#ifndef QUORVEL_BRIDGE_SCRIPT_TEXT_H_
#define QUORVEL_BRIDGE_SCRIPT_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// Objects and arrays whose JSON text is longer than this go through the
// page's JSON parser, which reads big values faster than the script parser.
inline constexpr size_t kDirectJsonLimit = 10240;

// The longest text the web engine's strings hold: a JSON.parse('…') literal
// past it is not written.
inline constexpr size_t kMaxLiteralLength = 1073741821;

// What a literal read by the page's JSON parser is written between.
inline constexpr std::string_view kParseOpen = "JSON.parse('";
inline constexpr std::string_view kParseClose = "')";

// The script expression for a compact JSON text: the text itself, or, for an
// object or array above kDirectJsonLimit bytes, JSON.parse('…') with
// backslashes and single quotes escaped (unless that would pass
// kMaxLiteralLength).
std::string answer_value_expression(std::string_view json_text);

// `script` with every non-ASCII character written as a \uXXXX escape (two
// for characters beyond U+FFFF; U+FFFD for a byte that is not UTF-8). Valid
// for the shell's scripts, whose non-ASCII text lies only inside string
// literals, where an escape means the same character. The web engine keeps
// an ASCII script in one byte per character, so big answers go through it
// several times faster.
std::string ascii_script(std::string script);

}  // namespace quorvel

#endif  // QUORVEL_BRIDGE_SCRIPT_TEXT_H_
