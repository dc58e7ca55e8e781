// Where the page's file-system calls may reach: the application's data
// folder ($APP), the user's documents ($DOCUMENT) and downloads ($DOWNLOAD),
// with everything beneath them, at any depth.
//
// A path is checked as the operating system will see it: made absolute,
// normalised, and with every link along it resolved. A path is refused when
// it holds a NUL byte or a ".." component (a ".." after a link would not mean
// what it reads as), when a link along it or at its end leads outside the
// scope, and when it lies outside the three folders. A refused path touches
// nothing: the check itself only reads link targets.
//
// An FsScope is read-only after construction; workers share one.
#ifndef QUORVEL_FACILITIES_FS_SCOPE_H_
#define QUORVEL_FACILITIES_FS_SCOPE_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace quorvel {

// The three folders; an empty path is a folder the user does not have.
struct ScopeFolders {
  std::filesystem::path app;
  std::filesystem::path document;
  std::filesystem::path download;
};

// The folders a user's environment gives, made safe to grant: a documents or
// downloads folder that is the home folder itself (what a desktop sets for a
// folder the user turned off) would grant the whole home, so it counts as
// absent. `document` and `download` empty mean not configured: they then
// default to "Documents" and "Downloads" in `home`.
ScopeFolders scope_folders(std::filesystem::path app, std::filesystem::path document,
                           std::filesystem::path download, const std::filesystem::path& home);

// A path that passed the check.
struct CheckedPath {
  // The resolved folder it lies in, joined with its own last name: the entry
  // itself, even when it is a link (what remove and rename act on).
  std::filesystem::path entry;
  // With its last name resolved too: what it leads to (what reads, writes
  // and listings act on). Equals `entry` when that is no link.
  std::filesystem::path target;
};

enum class RootUse {
  kRefused,  // the path must lie beneath a folder (write, remove, rename)
  kAllowed,  // the folder itself will do too (exists, list, make)
};

class FsScope {
 public:
  explicit FsScope(const ScopeFolders& folders);

  // Checks `path` (relative paths are taken from the working folder). Fails
  // with "path not allowed: " + the path and the reason.
  Result<CheckedPath, std::string> check(std::string_view path, RootUse root) const;

 private:
  struct Root {
    std::string name;  // "$APP"
    std::filesystem::path path;  // resolved
  };
  const Root* root_of(const std::filesystem::path& resolved, RootUse use) const;
  std::vector<Root> roots_;
};

// `path` (absolute, without "..") with every link along it resolved, the last
// component included; components that do not exist are kept as written.
// Fails after 40 links ("too many levels of links").
Result<std::filesystem::path, std::string> resolve_links(const std::filesystem::path& path);

}  // namespace quorvel

#endif  // QUORVEL_FACILITIES_FS_SCOPE_H_
