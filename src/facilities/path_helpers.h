// Path helpers for the page: the three folders of the file-system scope and
// the usual text operations on POSIX paths. The text operations never touch
// the disk and never resolve links.
//
//   resolve_directory {directory: "app" | "document" | "download"} -> path
//   join {paths: [text]} · dirname / basename / extname / normalize {path}
//   basename also takes {ext?}: a suffix to drop.
#ifndef QUORVEL_FACILITIES_PATH_HELPERS_H_
#define QUORVEL_FACILITIES_PATH_HELPERS_H_

#include <string>
#include <string_view>
#include <vector>

#include "dispatch/command_table.h"
#include "facilities/fs_scope.h"

namespace quorvel {

// "/a//b/./c/../d/" -> "/a/b/d"; "" -> "."; a ".." above the root is
// dropped ("/../a" -> "/a"), above a relative start it stays ("../a").
std::string normalize_path(std::string_view path);
// The parts with "/" between them, normalised; empty parts are skipped.
std::string join_paths(const std::vector<std::string>& parts);
// "/a/b.txt" -> "/a"; "/a" -> "/"; "a" -> "."; "/" -> "/".
std::string path_dirname(std::string_view path);
// "/a/b.txt" -> "b.txt" ("b" with `ext` ".txt"); "/" -> "".
std::string path_basename(std::string_view path, std::string_view ext = {});
// The extension without its dot: "a.tar.gz" -> "gz"; "" for ".bashrc",
// "a." and "a".
std::string path_extname(std::string_view path);

void add_path_commands(CommandTable& table, const ScopeFolders& folders);

}  // namespace quorvel

#endif  // QUORVEL_FACILITIES_PATH_HELPERS_H_
