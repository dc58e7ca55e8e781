#include "database/data_dir.h"

#include <cstdlib>

namespace quorvel {

std::optional<std::filesystem::path> user_data_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    std::filesystem::path p(xdg);
    if (p.is_absolute()) return p;
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    std::filesystem::path p(home);
    if (p.is_absolute()) return p / ".local" / "share";
  }
  return std::nullopt;
}

}  // namespace quorvel
