/*
 * Checks, while the program still runs, that it is an installed copy and that its prefix can take
 * an unpacked update. find_installation accepts a program only as PREFIX/bin/quorvel-pro with the
 * desktop entry under PREFIX. check_replaceable and check_free_space then walk the payload's
 * regular files and map each one to its place under the prefix. They test the nearest existing
 * folder of that place: the first for permission and ownership, the second for free space on each
 * file system. Each returns the first failure as English text.
 */
#include "updater/installation.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

#include "config/build_config.h"
#include "updater/update_texts.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

std::string desktop_entry() {
  return std::string("share/applications/") + build_config::kAppIdentifier + ".desktop";
}

std::string why(int error) { return std::strerror(error); }

// Whether this user may make and rename entries in `folder`.
Result<void, std::string> writable_folder(const fs::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return Err(folder.string() + ": " + why(errno));
  if (!S_ISDIR(st.st_mode)) return Err(folder.string() + " is not a folder");
  // Making and renaming entries needs both write and search permission on the folder; access tests
  // them with the real user and group IDs.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return Err(folder.string() + " is not writable by this user (" + why(errno) + ")");
  }
  struct statvfs vfs {};
  // A failing statvfs is not an error here; only a file system that reports itself read-only is
  // refused.
  if (::statvfs(folder.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0) {
    return Err(folder.string() + " is on a read-only file system");
  }
  return {};
}

// The folder `target` goes into, or the nearest of its parents that exists.
fs::path nearest_folder(const fs::path& target) {
  std::error_code ec;
  fs::path folder = target.parent_path();
  // Climbs while the folder is missing and stops at a root or an empty path, where
  // has_relative_path is false. With only /opt/q present, the target /opt/q/share/new/file gives
  // /opt/q.
  while (!fs::exists(fs::symlink_status(folder, ec)) && folder.has_relative_path()) {
    folder = folder.parent_path();
  }
  return folder;
}

Result<void, std::string> replaceable(const fs::path& target) {
  const std::string cannot = "cannot replace " + target.string() + ": ";
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(target, ec);
  if (fs::is_directory(st)) return Err(cannot + "it is a folder");
  const fs::path folder = nearest_folder(target);
  if (auto ok = writable_folder(folder); !ok) return Err(cannot + ok.error());
  struct stat dir {};
  struct stat file {};
  // The sticky-bit refusal applies only to an existing target that the effective user does not
  // own, and never to root. If stat or lstat fails, the target passes.
  if (fs::exists(st) && ::stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) != 0 &&
      ::lstat(target.c_str(), &file) == 0 && file.st_uid != ::geteuid() && ::geteuid() != 0) {
    return Err(cannot + "another user's file in a folder with the sticky bit");
  }
  return {};
}

}  // namespace

Result<Installation, std::string> find_installation(const fs::path& program) {
  const fs::path bin = program.parent_path();
  const fs::path prefix = bin.parent_path();
  const std::string not_installed =
      "the running program " + program.string() +
      " is not an installed copy (PREFIX/bin/quorvel-pro beside PREFIX/" + desktop_entry() +
      "): only an installed copy updates itself";
  // Only names are compared here: the program must be quorvel-pro inside a folder named bin, and
  // the prefix is that folder's parent.
  if (program.filename() != "quorvel-pro" || bin.filename() != "bin") return Err(not_installed);
  std::error_code ec;
  if (!fs::is_regular_file(prefix / desktop_entry(), ec)) return Err(not_installed);
  return Installation{prefix, program};
}

Result<void, std::string> check_replaceable(const Installation& installation,
                                            const fs::path& payload) {
  std::error_code ec;
  if (!fs::is_regular_file(payload / "bin/quorvel-pro", ec)) {
    return Err(std::string("the update holds no bin/quorvel-pro"));
  }
  fs::recursive_directory_iterator it(payload, ec), end;
  // The loop shares one error code. A listing error ends the walk and is reported after the loop.
  for (; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    // A payload file such as payload/share/x maps to PREFIX/share/x; the first target that cannot
    // be replaced ends the check.
    const fs::path target = installation.prefix / it->path().lexically_relative(payload);
    if (auto ok = replaceable(target); !ok) return ok;
  }
  if (ec) return Err("cannot list the update: " + ec.message());
  return {};
}

Result<void, std::string> check_free_space(const Installation& installation,
                                           const fs::path& payload) {
  struct FileSystem {
    fs::path folder;  // the first target folder met on it
    uint64_t block = 0;
    uint64_t free = 0;
    uint64_t needed = kMinFreeAfterUpdate;
  };
  // Keyed by the device of each target's nearest folder. Files on the same file system add up, and
  // kMinFreeAfterUpdate is counted once per file system.
  std::map<dev_t, FileSystem> file_systems;
  std::error_code ec;
  fs::recursive_directory_iterator it(payload, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const uint64_t size = it->file_size(ec);
    if (ec) return Err("cannot read the update's " + it->path().string() + ": " + ec.message());
    const fs::path folder =
        nearest_folder(installation.prefix / it->path().lexically_relative(payload));
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return Err(folder.string() + ": " + why(errno));
    auto [entry, added] = file_systems.try_emplace(st.st_dev);
    FileSystem& fsys = entry->second;
    if (added) {
      struct statvfs vfs {};
      if (::statvfs(folder.c_str(), &vfs) != 0) {
        return Err("cannot read the free space of " + folder.string() + ": " + why(errno));
      }
      fsys.folder = folder;
      // f_bavail counts fragments of f_frsize bytes. f_bsize is used when f_frsize is 0, and 1
      // when both are 0, so the rounding below never divides by zero.
      fsys.block = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
      if (fsys.block == 0) fsys.block = 1;
      fsys.free = static_cast<uint64_t>(vfs.f_bavail) * fsys.block;
    }
    // Each file is rounded up to whole blocks. With 4096-byte blocks, a 5000-byte file needs 8192
    // bytes and an empty file needs 0.
    fsys.needed += (size + fsys.block - 1) / fsys.block * fsys.block;
  }
  if (ec) return Err("cannot list the update: " + ec.message());
  // This runs only after every file is counted. The first file system short of room, in device
  // order, is named.
  for (const auto& [dev, fsys] : file_systems) {
    if (fsys.needed > fsys.free) {
      return Err("not enough free space for the update on the file system of " +
                 fsys.folder.string() + ": it needs " + byte_size_text(fsys.needed) + ", " +
                 byte_size_text(fsys.free) + " are free");
    }
  }
  return {};
}

}  // namespace quorvel
