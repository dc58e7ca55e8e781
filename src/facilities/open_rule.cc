#include "facilities/open_rule.h"

#include <algorithm>
#include <regex>

#include "dispatch/arg_reader.h"

namespace quorvel {

bool may_open_with_system(std::string_view text) {
  static const std::regex rule(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  const bool control = std::any_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
  return !control && std::regex_search(text.begin(), text.end(), rule);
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
