#include "facilities/fs_scope.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "facilities/folder_trail.h"

namespace quorvel {
namespace fs = std::filesystem;
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit

// `path` without a trailing separator, made absolute and normal.
fs::path normal_absolute(const fs::path& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  if (ec) p = path;
  p = p.lexically_normal();
  if (!p.has_filename() && p != p.root_path()) p = p.parent_path();
  return p;
}

// True when `path` is `folder` or lies beneath it.
bool within(const fs::path& path, const fs::path& folder) {
  return std::mismatch(path.begin(), path.end(), folder.begin(), folder.end()).second ==
         folder.end();
}

std::string error_text(int e) { return std::error_code(e, std::generic_category()).message(); }

// The components of `text` in order, empty ones and "." left out.
void push_parts(std::deque<std::string>& todo, std::string_view text, bool at_front) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  if (at_front) {
    todo.insert(todo.begin(), parts.begin(), parts.end());
  } else {
    todo.insert(todo.end(), parts.begin(), parts.end());
  }
}

// Set once openat2 answered ENOSYS: this kernel has none.
std::atomic<bool> no_openat2{false};

// openat2(at, path) resolving as `resolve` says; -1 with errno set.
int openat2_fd(int at, const char* path, uint64_t flags, uint64_t resolve) {
  if (no_openat2.load(std::memory_order_relaxed)) {
    errno = ENOSYS;
    return -1;
  }
  open_how how{};
  how.flags = flags;
  how.resolve = resolve;
  const long fd = ::syscall(SYS_openat2, at, path, &how, sizeof how);
  if (fd < 0 && errno == ENOSYS) no_openat2.store(true, std::memory_order_relaxed);
  return static_cast<int>(fd);
}

// The folder at `path` (absolute), with no link anywhere on the way: -1 with
// errno set otherwise.
int open_without_links(const fs::path& path, bool kernel) {
  if (kernel) {
    const int fd = openat2_fd(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC,
                              RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
    if (fd >= 0) return fd;  // on failure the walk below gives the reason
  }
  UniqueFd at(open_folder_at(AT_FDCWD, "/"));
  for (const fs::path& part : path.relative_path()) {
    if (!at.valid()) break;
    if (!part.empty()) at = UniqueFd(open_folder_at(at.get(), part.c_str()));
  }
  return at.release();
}

}  // namespace

ScopeFolders scope_folders(fs::path app, fs::path document, fs::path download,
                           const fs::path& home) {
  const fs::path home_dir = home.empty() ? fs::path() : normal_absolute(home);
  fs::path home_real = home_dir;
  if (auto real = resolve_links(home_dir); real && !home_dir.empty()) home_real = *real;
  auto grantable = [&](fs::path folder, const char* fallback) -> fs::path {
    if (folder.empty()) {
      if (home_dir.empty() || fallback == nullptr) return {};
      folder = home_dir / fallback;
    }
    folder = normal_absolute(folder);
    auto real = resolve_links(folder);
    if (!real) return {};
    // As written and as it is: "/", the home or a folder that holds it
    // grants too much.
    for (const fs::path& p : {folder, *real}) {
      if (p == p.root_path()) return {};
      if (!home_dir.empty() && (within(home_dir, p) || within(home_real, p))) return {};
    }
    return folder;
  };
  ScopeFolders out;
  out.app = grantable(std::move(app), nullptr);
  out.document = grantable(std::move(document), "Documents");
  out.download = grantable(std::move(download), "Downloads");
  return out;
}

// Each step is one call relative to the folder reached so far, so the walk
// costs the same for every component however deep it lies.
Result<fs::path, std::string> resolve_links(const fs::path& path) {
  std::deque<std::string> todo;
  push_parts(todo, path.relative_path().native(), false);
  std::string done;  // the resolved part, "" for the root; holds no link
  UniqueFd folder(open_folder_at(AT_FDCWD, "/"));
  int links = 0;
  while (!todo.empty()) {
    const std::string part = std::move(todo.front());
    todo.pop_front();
    if (part == "..") {
      // `done` holds no link: this is its real parent.
      done.erase(std::min(done.size(), done.rfind('/')));
      folder = UniqueFd(open_folder_at(AT_FDCWD, done.empty() ? "/" : done.c_str()));
      continue;
    }
    struct stat st {};
    // Missing or unreadable parts stay as written, and so does what follows.
    if (!folder.valid() || ::fstatat(folder.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      done += "/" + part;
      folder = UniqueFd();
      continue;
    }
    if (!S_ISLNK(st.st_mode)) {
      folder = UniqueFd(
          S_ISDIR(st.st_mode) && !todo.empty() ? open_folder_at(folder.get(), part.c_str()) : -1);
      done += "/" + part;
      continue;
    }
    const std::string shown = (done.empty() ? "" : done) + "/" + part;
    if (++links > kMaxLinks) return Err("too many levels of links at " + shown);
    char target[PATH_MAX + 1];
    const ssize_t n = ::readlinkat(folder.get(), part.c_str(), target, PATH_MAX);
    if (n < 0) {
      return Err("cannot read the link " + shown + ": " + error_text(errno));
    }
    const std::string_view text(target, static_cast<size_t>(n));
    push_parts(todo, text, true);
    if (text.starts_with('/')) {
      done.clear();
      folder = UniqueFd(open_folder_at(AT_FDCWD, "/"));
    }
  }
  return fs::path(done.empty() ? "/" : done);
}

// One walk of one path: the folder of the scope it is in, the trail of
// folders taken from there, and the components still to take. While the walk
// is outside every folder of the scope (a link led out), it goes on by text
// only, opening nothing, until it comes back into one.
class FsScope::Walk {
 public:
  Walk(const FsScope& scope, const std::string& shown, const Reach& reach)
      : scope_(scope), shown_(shown), reach_(reach) {}

  // openat2's way: the folder part resolved by the kernel beneath the scope's
  // folder; none when it refuses, or at a link at the end, which the
  // component walk then decides on.
  std::optional<ScopedPath> beneath(const fs::path& absolute) {
    std::vector<std::string> parts;
    for (const fs::path& part : absolute.relative_path()) parts.push_back(part.string());
    fs::path at = "/";
    size_t taken = 0;
    const Root* root = nullptr;
    while (root == nullptr && taken < parts.size()) root = root_at(at /= parts[taken++]);
    if (root == nullptr || taken == parts.size()) return std::nullopt;
    UniqueFd folder(open_without_links(root->path, true));
    if (!folder.valid()) return std::nullopt;
    if (taken + 1 < parts.size()) {
      std::string inner = parts[taken];
      for (size_t i = taken + 1; i + 1 < parts.size(); ++i) inner += "/" + parts[i];
      folder = UniqueFd(openat2_fd(folder.get(), inner.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC,
                                   RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS));
      if (!folder.valid()) return std::nullopt;
    }
    const std::string& name = parts.back();
    UniqueFd probe(::openat(folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (probe.valid() ? ::fstat(probe.get(), &st) != 0 || S_ISLNK(st.st_mode) : errno != ENOENT)
      return std::nullopt;
    return ScopedPath{std::move(folder), name};
  }

  Result<ScopedPath, ScopeError> run(const fs::path& absolute) {
    push_parts(todo_, absolute.relative_path().native(), false);
    bool made = false;  // the part at hand was just made
    while (!todo_.empty()) {
      const std::string part = std::move(todo_.front());
      todo_.pop_front();
      const bool last = todo_.empty();
      if (root_ == nullptr) {
        outside_ = part == ".." ? outside_.parent_path() : outside_ / part;
        root_ = root_at(outside_);
        continue;
      }
      if (part == "..") {
        if (trail_ && trail_->up()) continue;
        // Out of the scope's folder: on by text from its parent.
        outside_ = root_->path.parent_path();
        leave();
        root_ = root_at(outside_);
        continue;
      }
      auto at = folder();
      if (!at) return fail(at.error());
      UniqueFd fd(::openat(*at, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      struct stat st {};
      if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        const int e = errno;
        if (made) return fail(e);  // removed again at once: given up
        if (e == ENOENT && !last && reach_.make_folders) {
          if (::mkdirat(*at, part.c_str(), 0777) != 0 && errno != EEXIST) return fail(errno);
          todo_.push_front(part);  // made (by this call or another): taken again
          made = true;
          continue;
        }
        if (last) return place(*at, part);  // missing: the caller's call says so
        return fail(e);
      }
      made = false;
      if (S_ISLNK(st.st_mode)) {
        const std::string link = text_of(part);
        if (++links_ > kMaxLinks) return refuse(": too many levels of links at " + link);
        if (last && reach_.link_itself && !entry_) {
          auto entry = place(*at, part);
          if (!entry) return entry;
          entry_.emplace(std::move(entry).value());
        }
        char target[PATH_MAX + 1];
        const ssize_t n = ::readlinkat(fd.get(), "", target, PATH_MAX);
        if (n < 0) return refuse(": cannot read the link " + link + ": " + error_text(errno));
        const std::string_view text(target, static_cast<size_t>(n));
        push_parts(todo_, text, true);
        if (text.starts_with('/')) {
          outside_ = "/";
          leave();
        }
        continue;
      }
      if (last) return place(*at, part);
      if (!S_ISDIR(st.st_mode)) return fail(ENOTDIR);
      trail_->down(part, std::move(fd));
    }
    return here();
  }

 private:
  // The folder of the scope at `path` by text, as configured or resolved.
  const Root* root_at(const fs::path& path) const {
    for (const Root& root : scope_.roots_)
      if (path == root.given || path == root.path) return &root;
    return nullptr;
  }

  void leave() {
    root_ = nullptr;
    trail_.reset();
  }

  // The folder the walk is in, the scope's own opened first (and made, when
  // folders are to be made): an errno on failure.
  Result<int, int> folder() {
    if (!trail_) {
      const bool kernel = scope_.walker_ == Walker::kKernel;
      UniqueFd fd(open_without_links(root_->path, kernel));
      if (!fd.valid() && errno == ENOENT && reach_.make_folders) {
        UniqueFd parent(open_without_links(root_->path.parent_path(), kernel));
        const std::string name = root_->path.filename().string();
        if (parent.valid() && (::mkdirat(parent.get(), name.c_str(), 0777) == 0 || errno == EEXIST))
          fd = UniqueFd(open_folder_at(parent.get(), name.c_str()));
      }
      if (!fd.valid()) return Err(errno);
      trail_.emplace(std::move(fd));
    }
    const int at = trail_->folder();
    if (at < 0) return Err(errno);
    return at;
  }

  // Where a link or a name met in the walk is, by text, for messages.
  std::string text_of(const std::string& part) const {
    fs::path p = root_->path;
    if (trail_)
      for (const std::string& name : trail_->names()) p /= name;
    return (p / part).string();
  }

  Result<ScopedPath, ScopeError> refuse(const std::string& why) const {
    return Err(ScopeError{"path not allowed: " + shown_ + why});
  }

  // A system error on the way; when a link at the end is to be acted on
  // itself, only where it leads was being looked at, and the link stays.
  Result<ScopedPath, ScopeError> fail(int error) {
    if (entry_) return std::move(*entry_);
    return Err(ScopeError{"", error});
  }

  Result<ScopedPath, ScopeError> place(int folder, const std::string& name) {
    if (entry_) return std::move(*entry_);
    UniqueFd own(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!own.valid()) return Err(ScopeError{"", errno});
    return ScopedPath{std::move(own), name};
  }

  // The walk ended in a folder rather than at a name in one.
  Result<ScopedPath, ScopeError> here() {
    if (root_ == nullptr) {
      std::string scopes;
      for (const Root& root : scope_.roots_) scopes += (scopes.empty() ? "" : ", ") + root.name;
      const std::string outside =
          ", outside the allowed folders (" + (scopes.empty() ? "none" : scopes) + ")";
      if (links_ == 0) return refuse(outside);
      return refuse(" leads to " + outside_.string() + outside);
    }
    if (entry_) return std::move(*entry_);
    if (trail_ && trail_->depth() > 0) {
      const int parent = trail_->parent();
      if (parent < 0) return fail(errno);
      return place(parent, trail_->names().back());
    }
    if (reach_.root == RootUse::kRefused)
      return refuse(" is an allowed folder itself, not a path inside it");
    UniqueFd parent(
        open_without_links(root_->path.parent_path(), scope_.walker_ == Walker::kKernel));
    if (!parent.valid()) return fail(errno);
    return ScopedPath{std::move(parent), root_->path.filename().string(), true};
  }

  const FsScope& scope_;
  const std::string& shown_;
  const Reach reach_;
  const Root* root_ = nullptr;        // the scope's folder the walk is in; none outside
  std::optional<FolderTrail> trail_;  // from that folder, once opened
  fs::path outside_ = "/";            // where the walk is while outside, by text
  std::deque<std::string> todo_;
  int links_ = 0;
  std::optional<ScopedPath> entry_;  // the link at the end, when acted on itself
};

FsScope::FsScope(const ScopeFolders& folders, Walker walker) : walker_(walker) {
  const std::pair<const char*, const fs::path*> named[] = {
      {"$APP", &folders.app}, {"$DOCUMENT", &folders.document}, {"$DOWNLOAD", &folders.download}};
  for (const auto& [name, path] : named) {
    if (path->empty()) continue;
    fs::path given = normal_absolute(*path);
    auto resolved = resolve_links(given);
    // "/" is never granted, whatever leads there.
    if (!resolved || *resolved == resolved->root_path()) continue;
    roots_.push_back({name, std::move(given), std::move(resolved).value()});
  }
}

Result<ScopedPath, ScopeError> FsScope::open(std::string_view text, const Reach& reach) const {
  const std::string refused = "path not allowed: ";
  auto refuse = [&](std::string why) { return Err(ScopeError{refused + std::move(why)}); };
  if (text.find('\0') != std::string_view::npos) return refuse("the path holds a NUL byte");
  if (text.empty()) return refuse("the path is empty");
  // The system takes no longer path; refused before any of it is walked.
  if (text.size() >= PATH_MAX)
    return refuse("the path is longer than " + std::to_string(PATH_MAX - 1) + " bytes");
  const std::string shown(text);
  const fs::path given(shown);
  for (const fs::path& part : given) {
    if (part == "..") return refuse(shown + " (\"..\" is not accepted)");
  }
  const fs::path absolute = normal_absolute(given);
  Walk walk(*this, shown, reach);
  if (walker_ == Walker::kKernel && !no_openat2.load(std::memory_order_relaxed)) {
    if (auto found = walk.beneath(absolute)) return std::move(*found);
  }
  return walk.run(absolute);
}

}  // namespace quorvel
