// A pull reader over JSON text that knows where it is, for readers of typed
// records whose every failure message ends with the place of the fault:
//   missing field `year` at line 12 column 1
// The place is that of the last byte read: lines count from 1, columns are
// bytes within the line from 1 (0 when nothing of the line was read yet).
#ifndef QUORVEL_UTIL_JSON_CURSOR_H_
#define QUORVEL_UTIL_JSON_CURSOR_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/result.h"

namespace quorvel {

// Objects and arrays nest at most this deep, so that reading never runs out
// of stack whatever the text.
inline constexpr int kMaxJsonDepth = 128;

class JsonCursor {
 public:
  // Failures are whole messages, the place included.
  template <typename T>
  using Read = Result<T, std::string>;

  explicit JsonCursor(std::string_view text) : text_(text) {}

  // Skips white space (blank, tab, line feed, carriage return) and shows the
  // next byte without reading it; -1 at the end of the text.
  int peek();
  // Reads the byte that peek() showed.
  void advance() { ++pos_; }

  // Reads a value whole when it is a string, a number, true, false or null.
  // Of an object or an array it reads only the opening bracket and gives an
  // empty one, enough to name the value in an "invalid type" message. A
  // syntax error fails.
  Read<Json> read_head();
  // Reads a string value; the next byte must be '"'.
  Read<std::string> read_string();
  // Reads and drops one whole value of any type.
  Read<void> skip_value();

  // Counts one more level of nesting after an opening bracket was read;
  // fails beyond kMaxJsonDepth. next_key() and next_element() leave it
  // again when they read the closing bracket.
  Read<void> enter();

  // Walks an object whose '{' was read: reads the separating ',' (not before
  // the first member) and the next key, leaving its ':' to read_colon();
  // gives none once the closing '}' is read.
  Read<std::optional<std::string>> next_key(bool first);
  Read<void> read_colon();
  // Walks an array whose '[' was read: reads the separating ',' (not before
  // the first element) and gives true before the next element, or false
  // once the closing ']' is read.
  Read<bool> next_element(bool first);

  // Fails with "trailing characters" unless only white space is left.
  Read<void> expect_end();

  // `message` followed by " at line L column C".
  std::string error(std::string_view message) const;

 private:
  // Reads a number's text, checking its syntax; tells whether it has
  // neither fraction nor exponent.
  Read<void> lex_number(bool& integer);
  Read<Json> read_number();
  Read<Json> read_literal(std::string_view word, Json value);
  // Reads the 4 hex digits of a \u escape.
  Read<unsigned> read_hex4();

  std::string_view text_;
  size_t pos_ = 0;  // bytes read so far
  int depth_ = 0;
};

}  // namespace quorvel

#endif  // QUORVEL_UTIL_JSON_CURSOR_H_
