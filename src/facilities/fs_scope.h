// Where the page's file-system calls may reach: the application's data
// folder ($APP), the user's documents ($DOCUMENT) and downloads ($DOWNLOAD),
// with everything beneath them, at any depth.
//
// A path is made absolute and normal, and taken in the folder of the scope
// that it names on the way (by its path as configured or with its links
// resolved). From there it is walked on descriptors only: the scope's folder
// is opened following no link, then each component relative to the folder
// reached so far, following no link by itself. A link met on the way is read
// and its target walked in turn: one that leads into a folder of the scope
// (the same or another) is followed, one that leads anywhere else is
// refused, and a ".." in a target goes back up the way the walk came down.
// Where the kernel has openat2, the folder part of the path is first
// resolved by it beneath the scope's folder (RESOLVE_BENEATH,
// RESOLVE_NO_MAGICLINKS), and what it refuses (a link out of that folder) is
// walked as above, which gives the verdict and the reason.
//
// The walk ends in descriptors, the folder that holds the place and the
// place's name there, and the caller acts on those with the *at calls and
// O_NOFOLLOW: nothing is looked up by path again, so no rename or link made
// between the check and the use, nor during the walk, can take a call
// outside the scope.
//
// Refused, with "path not allowed: " and the reason, touching nothing: a NUL
// byte, a ".." component in the path (after a link, ".." does not mean what
// it reads as), a path outside the three folders, a link along the path or
// at its end that leads outside them, more than 40 links.
//
// An FsScope is read-only after construction; workers share one.
#ifndef QUORVEL_FACILITIES_FS_SCOPE_H_
#define QUORVEL_FACILITIES_FS_SCOPE_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"
#include "util/unique_fd.h"

namespace quorvel {

// The three folders; an empty path is a folder the user does not have.
struct ScopeFolders {
  std::filesystem::path app;
  std::filesystem::path document;
  std::filesystem::path download;
};

// The folders a user's environment gives, made safe to grant. A folder that,
// with its links resolved, is the home folder, holds it (as "/" does) or is
// "/", would grant the whole home or more, so it counts as absent: a desktop
// sets the home itself for a folder the user turned off, and a link such as
// ~/Documents -> / would otherwise grant every file. `document` and
// `download` empty mean not configured: they then default to "Documents" and
// "Downloads" in `home`. The folders keep their path as given.
ScopeFolders scope_folders(std::filesystem::path app, std::filesystem::path document,
                           std::filesystem::path download, const std::filesystem::path& home);

// A place the walk reached, held by descriptors.
struct ScopedPath {
  // The folder that holds the place, opened by the walk (O_PATH: use it as
  // the folder of *at calls).
  UniqueFd folder;
  // The place's name in `folder`. It was no link when the walk left it
  // unless the walk was asked for the link itself; act on it with
  // O_NOFOLLOW, so that a link put there since is not followed.
  std::string name;
  // The place is one of the scope's folders itself; `folder` is then the
  // folder that holds it, outside the scope, for that one name only.
  bool is_root = false;
};

// Why a path was not walked: a refusal, or the system's error on the way.
struct ScopeError {
  std::string refused;  // "path not allowed: …"; empty for a system error
  int error = 0;        // such as ENOENT for a missing folder on the way
};

enum class RootUse {
  kRefused,  // the path must lie beneath a folder (write, remove, rename)
  kAllowed,  // the folder itself will do too (exists, list, make)
};

// What the walk is for.
struct Reach {
  RootUse root = RootUse::kAllowed;
  // Remove and rename act on a link at the end itself, which must still lead
  // inside the scope; everything else acts on what it leads to.
  bool link_itself = false;
  // Making folders with their parents: the folders missing on the way, the
  // scope's folder included, are made.
  bool make_folders = false;
};

class FsScope {
 public:
  // kKernel uses openat2 where the kernel has it; kComponents always walks
  // component by component, as on a kernel without it.
  enum class Walker { kKernel, kComponents };

  explicit FsScope(const ScopeFolders& folders, Walker walker = Walker::kKernel);

  // Walks `path` (relative paths are taken from the working folder).
  Result<ScopedPath, ScopeError> open(std::string_view path, const Reach& reach) const;

 private:
  class Walk;
  struct Root {
    std::string name;             // "$APP"
    std::filesystem::path given;  // as configured, made absolute and normal
    std::filesystem::path path;   // with its links resolved: a link on it is refused
  };
  std::vector<Root> roots_;
  Walker walker_;
};

// `path` (absolute, without "..") with every link along it resolved, the last
// component included; components that do not exist are kept as written.
// Fails after 40 links ("too many levels of links"). By name: for the
// configured folders, at start, never for a path the page gives.
Result<std::filesystem::path, std::string> resolve_links(const std::filesystem::path& path);

}  // namespace quorvel

#endif  // QUORVEL_FACILITIES_FS_SCOPE_H_
