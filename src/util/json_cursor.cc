/*
 * Reads JSON text one token at a time for callers that walk a record by hand. peek() skips white
 * space, read_head() takes a scalar whole or only an opening bracket, and next_key(), read_colon()
 * and next_element() walk a container the caller has entered with enter(). The only state is the
 * text, pos_ and depth_, which enter() raises and a closing bracket lowers. Each failure goes
 * through error(), which turns pos_ into a line and column, so a bad byte is consumed before the
 * failure to place the message on it.
 */
#include "util/json_cursor.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace quorvel {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Encodes a code point as 1 to 4 UTF-8 bytes by its range: U+00E9 gives 0xC0 | (0xE9 >> 6) = 0xC3,
// then 0x80 | (0xE9 & 0x3F) = 0xA9. read_string() passes at most 0x10FFFF.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string JsonCursor::error(std::string_view message) const {
  size_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < pos_ && i < text_.size(); ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return std::string(message) + " at line " + std::to_string(line) + " column " +
         std::to_string(pos_ - line_start);
}

int JsonCursor::peek() {
  while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
  if (pos_ == text_.size()) return -1;
  // Widened through unsigned char so that bytes from 0x80 up stay positive and never equal the -1
  // of the end.
  return static_cast<unsigned char>(text_[pos_]);
}

JsonCursor::Read<void> JsonCursor::enter() {
  // Checked before depth_ rises, so at most kMaxJsonDepth containers are open at once.
  if (depth_ == kMaxJsonDepth) {
    return Err(error("nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels"));
  }
  ++depth_;
  return {};
}

JsonCursor::Read<void> JsonCursor::expect_end() {
  if (peek() == -1) return {};
  advance();
  return Err(error("trailing characters"));
}

JsonCursor::Read<Json> JsonCursor::read_head() {
  const int c = peek();
  switch (c) {
    case -1:
      return Err(error("end of text while reading a value"));
    // Only the bracket is read: depth_ is not raised here, so the caller must call enter() before
    // walking the members.
    case '{':
      advance();
      return Json::object();
    case '[':
      advance();
      return Json::array();
    case '"': {
      QUORVEL_ASSIGN_OR_RETURN(auto s, read_string());
      return Json(std::move(s));
    }
    case 't':
      return read_literal("true", Json(true));
    case 'f':
      return read_literal("false", Json(false));
    case 'n':
      return read_literal("null", Json(nullptr));
    default:
      if (c == '-' || is_digit(c)) return read_number();
      // The bad byte is consumed so that the place points at it.
      advance();
      return Err(error("expected a value"));
  }
}

JsonCursor::Read<Json> JsonCursor::read_literal(std::string_view word, Json value) {
  // Fails at the first byte that differs, so `trux` fails at the `x`. Bytes after the word are
  // left to the caller, so `truex` reads true and leaves the `x`.
  for (char expected : word) {
    if (pos_ == text_.size()) return Err(error("end of text while reading a value"));
    advance();
    if (text_[pos_ - 1] != expected) return Err(error("expected a value"));
  }
  return value;
}

JsonCursor::Read<void> JsonCursor::lex_number(bool& integer) {
  auto next_is_digit = [&] { return pos_ < text_.size() && is_digit(text_[pos_]); };
  // Reads one byte that must be a digit.
  auto digit = [&]() -> Read<void> {
    if (pos_ == text_.size()) return Err(error("end of text while reading a number"));
    advance();
    if (!is_digit(text_[pos_ - 1])) return Err(error("invalid number"));
    return {};
  };
  integer = true;
  if (text_[pos_] == '-') advance();
  QUORVEL_TRY(digit());
  // A leading 0 ends the integer part, so `01` lexes only `0` and leaves the `1` to the caller.
  if (text_[pos_ - 1] != '0') {
    while (next_is_digit()) advance();
  }
  // A fraction needs at least one digit, and so does an exponent, so `1.` and `1e+` fail through
  // digit().
  if (pos_ < text_.size() && text_[pos_] == '.') {
    integer = false;
    advance();
    QUORVEL_TRY(digit());
    while (next_is_digit()) advance();
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    integer = false;
    advance();
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) advance();
    QUORVEL_TRY(digit());
    while (next_is_digit()) advance();
  }
  return {};
}

JsonCursor::Read<Json> JsonCursor::read_number() {
  const size_t start = pos_;
  bool integer = true;
  QUORVEL_TRY(lex_number(integer));
  const char* first = text_.data() + start;
  const char* last = text_.data() + pos_;
  if (integer) {
    // Integers beyond 64 bits are read as floating-point numbers, as
    // elsewhere in the program's JSON.
    if (*first == '-') {
      // Below INT64_MIN, as in -9223372036854775809, from_chars reports out of range and the
      // number falls through to double.
      int64_t v = 0;
      if (auto [p, ec] = std::from_chars(first, last, v); ec == std::errc() && p == last) {
        return Json(v);
      }
    } else {
      uint64_t v = 0;
      if (auto [p, ec] = std::from_chars(first, last, v); ec == std::errc() && p == last) {
        // Non-negative integers stay signed when they fit and are unsigned only from 2^63 to
        // 2^64-1. 18446744073709551616 overflows and becomes a double.
        if (v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
          return Json(static_cast<int64_t>(v));
        }
        return Json(v);
      }
    }
  }
  double v = 0;
  auto [p, ec] = std::from_chars(first, last, v);
  // Only a double beyond range, such as 1e400, fails here. It is placed at the number's last byte.
  if (ec != std::errc() || p != last) return Err(error("number out of range"));
  return Json(v);
}

JsonCursor::Read<unsigned> JsonCursor::read_hex4() {
  unsigned value = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos_ == text_.size()) return Err(error("end of text inside a string"));
    const char c = text_[pos_++];
    // Each digit fills the next 4 bits, so `00e9` gives 0xE9. pos_ is already past a bad digit, so
    // the error names it.
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value |= static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value |= static_cast<unsigned>(c - 'A' + 10);
    } else {
      return Err(error("invalid \\u escape"));
    }
  }
  return value;
}

JsonCursor::Read<std::string> JsonCursor::read_string() {
  advance();  // the opening quote
  std::string out;
  for (;;) {
    // Copy the plain run up to the next quote, backslash or control byte.
    size_t run = pos_;
    while (run < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[run]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++run;
    }
    out.append(text_.substr(pos_, run - pos_));
    pos_ = run;
    if (pos_ == text_.size()) return Err(error("end of text inside a string"));
    const char c = text_[pos_++];
    if (c == '"') return out;
    if (c != '\\') return Err(error("control character inside a string"));
    if (pos_ == text_.size()) return Err(error("end of text inside a string"));
    switch (text_[pos_++]) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '/':
        out += '/';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        QUORVEL_ASSIGN_OR_RETURN(auto unit, read_hex4());
        uint32_t cp = unit;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return Err(error("unpaired surrogate in \\u escape"));
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (text_.substr(pos_, 2) != "\\u") {
            return Err(error("unpaired surrogate in \\u escape"));
          }
          pos_ += 2;
          QUORVEL_ASSIGN_OR_RETURN(auto low, read_hex4());
          if (low < 0xDC00 || low > 0xDFFF) {
            return Err(error("unpaired surrogate in \\u escape"));
          }
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, cp);
        break;
      }
      default:
        return Err(error("invalid escape"));
    }
  }
}

JsonCursor::Read<std::optional<std::string>> JsonCursor::next_key(bool first) {
  int c = peek();
  // A '}' closes the object after a member as well as at the start, and undoes the enter() of its
  // '{'.
  if (c == '}') {
    advance();
    --depth_;
    return std::optional<std::string>();
  }
  if (!first) {
    if (c == -1) return Err(error("end of text inside an object"));
    advance();
    if (c != ',') return Err(error("expected `,` or `}`"));
    // The key must follow the comma, so {"a":1,} fails with "expected a string key" at the `}`.
    c = peek();
  }
  if (c != '"') {
    if (c == -1) return Err(error("end of text inside an object"));
    advance();
    return Err(error("expected a string key"));
  }
  QUORVEL_ASSIGN_OR_RETURN(auto key, read_string());
  return std::optional<std::string>(std::move(key));
}

JsonCursor::Read<void> JsonCursor::read_colon() {
  const int c = peek();
  if (c == -1) return Err(error("end of text inside an object"));
  advance();
  if (c != ':') return Err(error("expected `:`"));
  return {};
}

JsonCursor::Read<bool> JsonCursor::next_element(bool first) {
  const int c = peek();
  if (c == ']') {
    advance();
    --depth_;
    return false;
  }
  if (!first) {
    if (c == -1) return Err(error("end of text inside an array"));
    advance();
    // The element after the comma is left to the caller, so in [1,] its read_head() fails on the
    // `]`.
    if (c != ',') return Err(error("expected `,` or `]`"));
  }
  return true;
}

JsonCursor::Read<void> JsonCursor::skip_value() {
  // A skipped number is only checked: any size is fine where no type is.
  if (const int c = peek(); c == '-' || is_digit(c)) {
    bool integer = true;
    return lex_number(integer);
  }
  QUORVEL_ASSIGN_OR_RETURN(auto head, read_head());
  if (!head.is_object() && !head.is_array()) return {};
  // Each nested container passes enter(), so this recursion is at most kMaxJsonDepth calls deep.
  QUORVEL_TRY(enter());
  if (head.is_object()) {
    for (bool first = true;; first = false) {
      QUORVEL_ASSIGN_OR_RETURN(auto key, next_key(first));
      if (!key) return {};
      QUORVEL_TRY(read_colon());
      QUORVEL_TRY(skip_value());
    }
  }
  // Reached only for arrays: the object loop returns at its closing brace.
  for (bool first = true;; first = false) {
    QUORVEL_ASSIGN_OR_RETURN(auto more, next_element(first));
    if (!more) return {};
    QUORVEL_TRY(skip_value());
  }
}

}  // namespace quorvel
