#include "facilities/open_rule.h"

#include <algorithm>

#include "dispatch/arg_reader.h"

namespace quorvel {
namespace {

// \w of the rule: an ASCII letter, digit or underscore.
bool is_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

// The rule read once, without a matcher (a backtracking one recurses per
// character and ends the program on a long text): after one of the
// prefixes, "\w+" needs one word character, and ".+" one more character of
// any kind but a line break, which the control test refuses anyway. One pass
// over the text, whatever its length.
bool may_open_with_system(std::string_view text) {
  const bool control = std::any_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
  if (control) return false;
  for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
    if (text.starts_with(prefix) && text.size() >= prefix.size() + 2 &&
        is_word(text[prefix.size()])) {
      return true;
    }
  }
  return false;
}

void add_open_command(CommandTable& table, SystemOpener opener) {
  table.add("plugin:shell|open", CommandKind::kSync,
            [opener = std::move(opener)](CommandCall& call) -> CommandResult {
              QUORVEL_ASSIGN_OR_RETURN(auto text, ArgReader(call).text("path"));
              if (!may_open_with_system(text))
                return Err("opening with the system is not allowed: " + text);
              if (auto opened = opener(text); !opened) return Err(opened.error());
              return Json(nullptr);
            });
}

}  // namespace quorvel
