// Where the user's application data lives. The program looks it up once, in
// main, and hands it to the store and the web view; nothing else reads the
// environment for it.
#ifndef QUORVEL_DATABASE_DATA_DIR_H_
#define QUORVEL_DATABASE_DATA_DIR_H_

#include <filesystem>

#include "database/store_error.h"

namespace quorvel {

// The data folder for these values of XDG_DATA_HOME and HOME (null when
// unset): XDG_DATA_HOME when it is set and absolute, else HOME/.local/share
// when HOME is absolute. When neither gives a folder it fails with the
// store's start-up error "Impossible de trouver le répertoire de données".
StoreResult<std::filesystem::path> data_dir_from(const char* xdg_data_home, const char* home);

// data_dir_from the process environment.
StoreResult<std::filesystem::path> find_data_dir();

}  // namespace quorvel

#endif  // QUORVEL_DATABASE_DATA_DIR_H_
