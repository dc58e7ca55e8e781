/*
 * Picks the data folder: a non-empty absolute XDG_DATA_HOME wins, else HOME/.local/share for a
 * non-empty absolute HOME, else a message error.
 */
#include "database/data_dir.h"

#include <cstdlib>

namespace quorvel {

StoreResult<std::filesystem::path> data_dir_from(const char* xdg_data_home, const char* home) {
  if (xdg_data_home && *xdg_data_home) {
    std::filesystem::path p(xdg_data_home);
    // A relative value is ignored and falls through to HOME, as an empty one does.
    if (p.is_absolute()) return p;
  }
  if (home && *home) {
    std::filesystem::path p(home);
    if (p.is_absolute()) return p / ".local" / "share";
  }
  return Err(StoreError::message_text("Impossible de trouver le répertoire de données"));
}

StoreResult<std::filesystem::path> find_data_dir() {
  return data_dir_from(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

}  // namespace quorvel
