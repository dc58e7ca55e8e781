// Where the user's application data lives.
#ifndef QUORVEL_DATABASE_DATA_DIR_H_
#define QUORVEL_DATABASE_DATA_DIR_H_

#include <filesystem>
#include <optional>

namespace quorvel {

// The user's data folder: $XDG_DATA_HOME when it is set and absolute, else
// $HOME/.local/share when HOME is absolute; none when neither gives a folder.
std::optional<std::filesystem::path> user_data_dir();

}  // namespace quorvel

#endif  // QUORVEL_DATABASE_DATA_DIR_H_
