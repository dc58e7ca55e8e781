// Small text helpers shared by the store, the dispatcher and the packages.
#ifndef QUORVEL_UTIL_TEXT_H_
#define QUORVEL_UTIL_TEXT_H_

#include <string>
#include <string_view>

namespace quorvel {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `bytes` as UTF-8 text for a message: its well-formed sequences as they
// are, every other byte as "\xNN" ("caf\xE9.qvp" for Latin-1 bytes). Only a
// display form: it names another file than `bytes` does.
std::string bytes_as_text(std::string_view bytes);

// True when `text` starts with `lower_prefix`, ASCII letters of `text` taken
// in either case (`lower_prefix` is written in lower case): how URI schemes
// and host names compare.
bool starts_with_ascii_nocase(std::string_view text, std::string_view lower_prefix);

// `text` with its ASCII capitals in lower case; other bytes stay as they are
// (no locale): how header names and URI schemes are compared.
std::string ascii_lower(std::string_view text);

// `text` in double quotes, with backslashes, double quotes and control
// characters escaped: the form in which messages and console lines show a
// string or a path. "C:\a" gives "\"C:\\a\"".
std::string quote_text(std::string_view text);

// The shortest decimal text that reads back as `value`, never in exponent
// form, with ".0" added to whole numbers: 2025.0 gives "2025.0", 0.1 "0.1".
std::string float_text(double value);

}  // namespace quorvel

#endif  // QUORVEL_UTIL_TEXT_H_
