#include "facilities/fs_commands.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "database/report_file_io.h"
#include "dispatch/arg_reader.h"
#include "facilities/base64.h"
#include "facilities/folder_trail.h"
#include "util/console.h"
#include "util/text.h"
#include "util/unique_fd.h"

namespace quorvel {
namespace {

std::string failed(std::string_view verb, std::string_view path, std::string_view why) {
  return "cannot " + std::string(verb) + " " + std::string(path) + ": " + std::string(why);
}

std::string errno_text(int e) { return std::error_code(e, std::generic_category()).message(); }

// A regular file's whole content, of at most `bound` bytes. Anything else
// (a FIFO would wait for a writer for good, a device may never end) is
// refused before it is opened, and opened without waiting in case it was
// swapped in since; a link put in its place since the walk is not followed.
Result<std::string, std::string> read_whole(const ScopedPath& file, size_t bound) {
  const auto not_regular = [] {
    return Err(std::string("not a regular file (FIFOs, devices and sockets are not read)"));
  };
  const auto too_large = [bound] {
    return Err("the file is larger than the bound of " + std::to_string(bound) + " bytes");
  };
  struct stat st {};
  if (::fstatat(file.folder.get(), file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return Err(errno_text(errno));
  if (S_ISDIR(st.st_mode)) return Err(errno_text(EISDIR));
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return not_regular();
  if (static_cast<uint64_t>(st.st_size) > bound) return too_large();
  UniqueFd fd(::openat(file.folder.get(), file.name.c_str(),
                       O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return Err(errno_text(errno));
  if (::fstat(fd.get(), &st) != 0) return Err(errno_text(errno));
  if (!S_ISREG(st.st_mode)) return not_regular();
  std::string out;
  out.reserve(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), bound)));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Err(errno_text(errno));
    if (n == 0) return out;
    // The file may grow while it is read.
    if (static_cast<size_t>(n) > bound - out.size()) return too_large();
    out.append(buffer, static_cast<size_t>(n));
  }
}

// The names in the folder `folder` (a descriptor, O_PATH will do), "." and
// ".." left out; an errno on failure.
Result<std::vector<std::string>, int> names_in(int folder) {
  UniqueFd readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!readable.valid()) return Err(errno);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(readable.get()), ::closedir);
  if (!dir) return Err(errno);
  readable.release();
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  if (errno != 0) return Err(errno);
  return names;
}

// Removes the folder `name` of `folder` with everything in it, the links in
// it as links, never following one: the descent keeps to the folders it
// opened (folder_trail.h) and comes back up the way it went down. An errno
// on failure.
Result<void, int> remove_tree(int folder, const std::string& name) {
  UniqueFd base(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  UniqueFd top(open_folder_at(folder, name.c_str()));
  if (!base.valid() || !top.valid()) return Err(errno);
  FolderTrail trail(std::move(base));
  trail.down(name, std::move(top));
  // Removes what is no folder in the trail's folder; gives its folders.
  const auto clear = [&trail]() -> Result<std::vector<std::string>, int> {
    const int at = trail.folder();
    if (at < 0) return Err(errno);
    QUORVEL_ASSIGN_OR_RETURN(auto names, names_in(at));
    std::vector<std::string> folders;
    for (std::string& entry : names) {
      if (::unlinkat(at, entry.c_str(), 0) == 0 || errno == ENOENT) continue;
      if (errno != EISDIR) return Err(errno);
      folders.push_back(std::move(entry));
    }
    return folders;
  };
  std::vector<std::vector<std::string>> pending;  // per level: its folders still to remove
  QUORVEL_ASSIGN_OR_RETURN(auto first, clear());
  pending.push_back(std::move(first));
  while (!pending.empty()) {
    if (!pending.back().empty()) {
      const std::string next = std::move(pending.back().back());
      pending.back().pop_back();
      const int at = trail.folder();
      if (at < 0) return Err(errno);
      UniqueFd sub(open_folder_at(at, next.c_str()));
      if (!sub.valid()) return Err(errno);
      trail.down(next, std::move(sub));
      QUORVEL_ASSIGN_OR_RETURN(auto folders, clear());
      pending.push_back(std::move(folders));
      continue;
    }
    pending.pop_back();
    const std::string emptied = trail.names().back();
    trail.up();
    const int at = trail.folder();
    if (at < 0 || ::unlinkat(at, emptied.c_str(), AT_REMOVEDIR) != 0) return Err(errno);
  }
  return {};
}

// options.recursive, false when absent.
Result<bool, std::string> recursive_option(const ArgReader& args) {
  const Json* options = args.find("options");
  if (options == nullptr || options->is_null()) return false;
  if (!options->is_object()) return Err(args.error("options", invalid_type(*options, "a map")));
  auto r = options->find("recursive");
  if (r == options->end() || r->is_null()) return false;
  if (!r->is_boolean())
    return Err(args.error("options", "recursive: " + invalid_type(*r, "a boolean")));
  return r->get<bool>();
}

using Scope = std::shared_ptr<const FsScope>;

// The walked `key` argument; a system error on the way is the failure to
// `verb` it, said with `shown` (the path given, by default this one).
Result<ScopedPath, std::string> walked(const Scope& scope, const ArgReader& args,
                                       std::string_view key, std::string_view verb,
                                       const Reach& reach, std::string* text = nullptr,
                                       const std::string* shown = nullptr) {
  QUORVEL_ASSIGN_OR_RETURN(auto path, args.text(key));
  if (text) *text = path;
  auto place = scope->open(path, reach);
  if (place) return std::move(place).value();
  const ScopeError& e = place.error();
  if (!e.refused.empty()) return Err(e.refused);
  return Err(failed(verb, shown ? *shown : path, errno_text(e.error)));
}

CommandResult read_file(const Scope& scope, CommandCall& call) {
  ArgReader args(call);
  std::string shown;
  QUORVEL_ASSIGN_OR_RETURN(auto file, walked(scope, args, "path", "read", {}, &shown));
  auto bytes = read_whole(file, kMaxFsReadBytes);
  if (!bytes) return Err(failed("read", shown, bytes.error()));
  return Json(base64_encode(*bytes));
}

CommandResult write_file(const Scope& scope, CommandCall& call) {
  ArgReader args(call);
  std::string shown;
  QUORVEL_ASSIGN_OR_RETURN(
      auto file, walked(scope, args, "path", "write", {.root = RootUse::kRefused}, &shown));
  QUORVEL_ASSIGN_OR_RETURN(auto data, args.text("data"));
  auto bytes = base64_decode(data);
  if (!bytes) return Err(args.error("data", bytes.error()));
  // A new file beside it, renamed over it: a failed write keeps the old content.
  if (auto written = replace_file_at(file.folder.get(), file.name, *bytes); !written)
    return Err(failed("write", shown, written.error()));
  return Json(nullptr);
}

CommandResult exists(const Scope& scope, CommandCall& call) {
  ArgReader args(call);
  QUORVEL_ASSIGN_OR_RETURN(auto path, args.text("path"));
  auto place = scope->open(path, {});
  // A folder missing on the way is a path that does not exist.
  if (!place) {
    if (place.error().refused.empty()) return Json(false);
    return Err(place.error().refused);
  }
  struct stat st {};
  return Json(::fstatat(place->folder.get(), place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0);
}

CommandResult read_dir(const Scope& scope, CommandCall& call) {
  ArgReader args(call);
  std::string shown;
  QUORVEL_ASSIGN_OR_RETURN(auto place, walked(scope, args, "path", "list", {}, &shown));
  UniqueFd folder(::openat(place.folder.get(), place.name.c_str(),
                           O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) return Err(failed("list", shown, errno_text(errno)));
  auto names = names_in(folder.get());
  if (!names) return Err(failed("list", shown, errno_text(names.error())));
  std::sort(names->begin(), names->end());
  Json out = Json::array();
  for (const std::string& name : *names) {
    // A name that is no text cannot reach the page (its answer is JSON):
    // left out, said on the error stream, and the others listed.
    if (!is_valid_utf8(name)) {
      error_line("fs: " + shown +
                 " holds a name that is not UTF-8 text, not listed: " + bytes_as_text(name));
      continue;
    }
    struct stat st {};
    if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
    const bool link = S_ISLNK(st.st_mode);
    // What a link leads to, as far as the scope reaches: one that leads
    // outside is neither file nor folder here.
    if (link) {
      st = {};
      auto target = scope->open(shown + "/" + name, {});
      if (!target ||
          ::fstatat(target->folder.get(), target->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        st = {};
    }
    out.push_back({{"name", name},
                   {"isDirectory", S_ISDIR(st.st_mode)},
                   {"isFile", S_ISREG(st.st_mode)},
                   {"isSymlink", link}});
  }
  return out;
}

CommandResult make_dir(const Scope& scope, CommandCall& call) {
  ArgReader args(call);
  QUORVEL_ASSIGN_OR_RETURN(auto path, args.text("path"));
  QUORVEL_ASSIGN_OR_RETURN(auto recursive, recursive_option(args));
  QUORVEL_ASSIGN_OR_RETURN(
      auto place, walked(scope, args, "path", "create the folder", {.make_folders = recursive}));
  if (::mkdirat(place.folder.get(), place.name.c_str(), 0777) != 0) {
    const int e = errno;
    struct stat st {};
    const bool there =
        recursive && e == EEXIST &&
        ::fstatat(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(st.st_mode);
    if (!there) return Err(failed("create the folder", path, errno_text(e)));
  }
  return Json(nullptr);
}

CommandResult remove(const Scope& scope, CommandCall& call) {
  ArgReader args(call);
  std::string shown;
  // The entry itself: a link goes, what it leads to stays.
  QUORVEL_ASSIGN_OR_RETURN(auto entry,
                           walked(scope, args, "path", "remove",
                                  {.root = RootUse::kRefused, .link_itself = true}, &shown));
  QUORVEL_ASSIGN_OR_RETURN(auto recursive, recursive_option(args));
  const int at = entry.folder.get();
  const char* name = entry.name.c_str();
  struct stat st {};
  if (::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return Err(failed("remove", shown, errno_text(errno)));
  Result<void, int> removed;
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(at, name, 0) != 0) removed = Err(errno);
  } else if (recursive) {
    removed = remove_tree(at, entry.name);
  } else if (::unlinkat(at, name, AT_REMOVEDIR) != 0) {
    removed = Err(errno);
  }
  if (!removed) return Err(failed("remove", shown, errno_text(removed.error())));
  return Json(nullptr);
}

CommandResult rename(const Scope& scope, CommandCall& call) {
  ArgReader args(call);
  std::string from_text;
  const Reach entry{.root = RootUse::kRefused, .link_itself = true};
  QUORVEL_ASSIGN_OR_RETURN(auto from, walked(scope, args, "oldPath", "rename", entry, &from_text));
  QUORVEL_ASSIGN_OR_RETURN(auto to,
                           walked(scope, args, "newPath", "rename", entry, nullptr, &from_text));
  if (::renameat(from.folder.get(), from.name.c_str(), to.folder.get(), to.name.c_str()) != 0)
    return Err(failed("rename", from_text, errno_text(errno)));
  return Json(nullptr);
}

}  // namespace

void add_fs_commands(CommandTable& table, Scope scope) {
  using Body = CommandResult (*)(const Scope&, CommandCall&);
  const std::pair<const char*, Body> commands[] = {
      {"plugin:fs|read_file", read_file}, {"plugin:fs|write_file", write_file},
      {"plugin:fs|exists", exists},       {"plugin:fs|read_dir", read_dir},
      {"plugin:fs|mkdir", make_dir},      {"plugin:fs|remove", remove},
      {"plugin:fs|rename", rename},
  };
  for (const auto& [name, body] : commands) {
    table.add(name, CommandKind::kAsync,
              [scope, body = body](CommandCall& call) { return body(scope, call); });
  }
}

}  // namespace quorvel
