#include "util/json_sax.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using Input = decltype(nlohmann::detail::input_adapter(static_cast<const char*>(nullptr),
                                                       static_cast<const char*>(nullptr)));
using Lexer = nlohmann::detail::lexer<Json, Input>;
using Token = Lexer::token_type;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool starts_anew(char c) { return c == '"' || c == '-' || (c >= '0' && c <= '9'); }

// nlohmann's parser, step for step (its grammar, its events, its messages),
// with the quote of the text read made here from the text itself.
class Parser {
 public:
  Parser(std::string_view text, JsonEvents& events)
      : text_(text),
        lexer_(nlohmann::detail::input_adapter(text.data(), text.data() + text.size()), false),
        events_(events) {
    next();
  }

  bool parse() {
    if (!parse_value()) return false;
    if (next() != Token::end_of_input) return syntax_error(Token::end_of_input, "value");
    return true;
  }

 private:
  // Reads the next token. The lexer keeps the raw text it reads from the
  // start of the last string or number on (from the start before the first),
  // and that is what its messages quote: where it starts anew is followed
  // here, so that the quote can be taken from the text.
  Token next() {
    size_t start = lexer_.get_position().chars_read_total;
    if (start == 0 && text_.substr(0, 3) == "\xEF\xBB\xBF") start = 3;  // the lexer skips a BOM
    while (start < text_.size() && is_blank(text_[start])) ++start;
    last_ = lexer_.scan();
    if (start < text_.size() && starts_anew(text_[start])) kept_from_ = start;
    return last_;
  }

  // What the lexer read since it last started anew, as nlohmann's lexer
  // writes it (control bytes as <U+00XX>), of its last kJsonErrorQuote bytes.
  std::string quote() const {
    const size_t end = std::min(lexer_.get_position().chars_read_total, text_.size());
    size_t from = std::min(kept_from_, end);
    std::string out;
    if (end - from > kJsonErrorQuote) {
      from = end - kJsonErrorQuote;
      // From a character's first byte on.
      for (int i = 0; i < 3 && from < end && (text_[from] & 0xC0) == 0x80; ++i) ++from;
      out = "...";
    }
    for (size_t i = from; i < end; ++i) {
      const auto c = static_cast<unsigned char>(text_[i]);
      if (c <= 0x1F) {
        char escaped[9];
        std::snprintf(escaped, sizeof escaped, "<U+%.4X>", c);
        out += escaped;
      } else {
        out += static_cast<char>(c);
      }
    }
    return out;
  }

  std::string message(Token expected, const std::string& context) const {
    std::string text = "syntax error ";
    if (!context.empty()) text += "while parsing " + context + ' ';
    text += "- ";
    if (last_ == Token::parse_error) {
      text += std::string(lexer_.get_error_message()) + "; last read: '" + quote() + "'";
    } else {
      text += std::string("unexpected ") + Lexer::token_type_name(last_);
    }
    if (expected != Token::uninitialized) {
      text += std::string("; expected ") + Lexer::token_type_name(expected);
    }
    return text;
  }

  bool syntax_error(Token expected, const std::string& context) {
    const auto place = lexer_.get_position();
    return events_.parse_error(
        place.chars_read_total, quote(),
        Json::parse_error::create(101, place, message(expected, context), nullptr));
  }

  // The key of an object member and its ':', the key read last.
  bool key_and_colon() {
    if (last_ != Token::value_string) return syntax_error(Token::value_string, "object key");
    if (!events_.key(lexer_.get_string())) return false;
    if (next() != Token::name_separator) {
      return syntax_error(Token::name_separator, "object separator");
    }
    return true;
  }

  // One value, its first token read; without recursion, so that no nesting
  // runs out of stack.
  bool parse_value() {
    std::vector<bool> open;   // the containers open, innermost last: true for an array
    bool value_read = false;  // a value was read whole: what follows it comes next
    for (;;) {
      if (!value_read) {
        switch (last_) {
          case Token::begin_object:
            if (!events_.start_object(static_cast<size_t>(-1))) return false;
            if (next() == Token::end_object) {
              if (!events_.end_object()) return false;
              break;
            }
            if (!key_and_colon()) return false;
            open.push_back(false);
            next();
            continue;
          case Token::begin_array:
            if (!events_.start_array(static_cast<size_t>(-1))) return false;
            if (next() == Token::end_array) {
              if (!events_.end_array()) return false;
              break;
            }
            open.push_back(true);
            continue;
          case Token::value_float: {
            const double v = lexer_.get_number_float();
            if (!std::isfinite(v)) {
              return events_.parse_error(
                  lexer_.get_position().chars_read_total, quote(),
                  Json::out_of_range::create(406, "number overflow parsing '" + quote() + "'",
                                             nullptr));
            }
            if (!events_.number_float(v, lexer_.get_string())) return false;
            break;
          }
          case Token::literal_false:
            if (!events_.boolean(false)) return false;
            break;
          case Token::literal_null:
            if (!events_.null()) return false;
            break;
          case Token::literal_true:
            if (!events_.boolean(true)) return false;
            break;
          case Token::value_integer:
            if (!events_.number_integer(lexer_.get_number_integer())) return false;
            break;
          case Token::value_string:
            if (!events_.string(lexer_.get_string())) return false;
            break;
          case Token::value_unsigned:
            if (!events_.number_unsigned(lexer_.get_number_unsigned())) return false;
            break;
          case Token::parse_error:
            return syntax_error(Token::uninitialized, "value");
          default:
            return syntax_error(Token::literal_or_value, "value");
        }
      }
      value_read = false;

      if (open.empty()) return true;
      if (open.back()) {
        if (next() == Token::value_separator) {
          next();
          continue;
        }
        if (last_ != Token::end_array) return syntax_error(Token::end_array, "array");
        if (!events_.end_array()) return false;
      } else {
        if (next() == Token::value_separator) {
          next();
          if (!key_and_colon()) return false;
          next();
          continue;
        }
        if (last_ != Token::end_object) return syntax_error(Token::end_object, "object");
        if (!events_.end_object()) return false;
      }
      open.pop_back();
      value_read = true;
    }
  }

  std::string_view text_;
  Lexer lexer_;
  JsonEvents& events_;
  Token last_ = Token::uninitialized;
  size_t kept_from_ = 0;  // where the lexer last started its raw text anew
};

}  // namespace

bool parse_json_events(std::string_view text, JsonEvents& events) {
  return Parser(text, events).parse();
}

}  // namespace quorvel
