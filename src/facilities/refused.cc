#include "facilities/refused.h"

namespace quorvel {

std::optional<std::string> refused_facility(std::string_view cmd) {
  // A name ending in "|" covers the whole module.
  static constexpr std::pair<std::string_view, std::string_view> kRefused[] = {
      {"plugin:notification|", "notifications are not allowed"},
      {"plugin:shell|execute", "starting programs is not allowed"},
      {"plugin:shell|spawn", "starting programs is not allowed"},
      {"plugin:shell|kill", "starting programs is not allowed"},
      {"plugin:shell|stdin_write", "starting programs is not allowed"},
      {"plugin:process|exit", "ending the program is not allowed"},
      {"plugin:window|", "changing or creating windows is not allowed"},
      {"plugin:webview|", "changing or creating windows is not allowed"},
  };
  for (const auto& [name, why] : kRefused) {
    const bool module = name.ends_with('|');
    if (module ? cmd.starts_with(name) : cmd == name)
      return std::string(why) + " (" + std::string(cmd) + ")";
  }
  return std::nullopt;
}

}  // namespace quorvel
