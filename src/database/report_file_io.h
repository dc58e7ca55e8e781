// The file operations of the store, with the operating system's message as
// the error text.
#ifndef QUORVEL_DATABASE_REPORT_FILE_IO_H_
#define QUORVEL_DATABASE_REPORT_FILE_IO_H_

#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.h"

namespace quorvel {

// A path with a NUL byte names no file: the system would see only the part
// before it, another file. Every function below treats such a path as a
// missing file: path_exists is false and the others fail with ENOENT's text,
// touching nothing.

// True when the path's metadata can be read (links are followed).
bool path_exists(const std::filesystem::path& path);

// Creates the folder and its missing parents; existing folders are fine.
Result<void, std::string> create_folders(const std::filesystem::path& path);

// Replaces the whole content of `path` with `bytes` so that a reader sees the
// old content or the new one, never a part: the bytes go to a temporary file
// in the same folder, which is flushed to disk and renamed over `path`, and
// the folder is flushed last. On failure the old file stays as it was and no
// temporary file is left behind. A new file gets mode 0666 less the process
// umask, as any file a program creates; a replaced file keeps its mode.
Result<void, std::string> replace_file(const std::filesystem::path& path, std::string_view bytes);
// The same for the entry `name` of the folder open as `folder` (a descriptor,
// O_PATH will do): nothing is looked up by path, and a link named `name` is
// replaced by the file, never written through.
Result<void, std::string> replace_file_at(int folder, const std::string& name,
                                          std::string_view bytes);

// The whole file as text; content that is not valid UTF-8 is an error.
Result<std::string, std::string> read_utf8_file(const std::filesystem::path& path);

// Removes a file; a folder at that path is not removed and is an error.
Result<void, std::string> remove_file(const std::filesystem::path& path);

}  // namespace quorvel

#endif  // QUORVEL_DATABASE_REPORT_FILE_IO_H_
