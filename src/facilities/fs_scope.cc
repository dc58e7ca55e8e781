#include "facilities/fs_scope.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <string>
#include <system_error>
#include <vector>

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

// 0 when `path` is not `root` nor beneath it, 1 when it is `root`, 2 when
// it lies beneath it.
int relation(const fs::path& path, const fs::path& root) {
  auto [p, r] = std::mismatch(path.begin(), path.end(), root.begin(), root.end());
  if (r != root.end()) return 0;
  return p == path.end() ? 1 : 2;
}

std::string error_text(const std::error_code& ec) { return ec.message(); }

}  // namespace

ScopeFolders scope_folders(fs::path app, fs::path document, fs::path download,
                           const fs::path& home) {
  const fs::path home_dir = home.empty() ? fs::path() : normal_absolute(home);
  auto grantable = [&](fs::path folder, const char* fallback) -> fs::path {
    if (folder.empty()) {
      if (home_dir.empty()) return {};
      folder = home_dir / fallback;
    }
    folder = normal_absolute(folder);
    if (folder == home_dir || folder == folder.root_path()) return {};
    return folder;
  };
  ScopeFolders out;
  out.app = app.empty() ? fs::path() : normal_absolute(app);
  if (out.app == out.app.root_path() || out.app == home_dir) out.app.clear();
  out.document = grantable(std::move(document), "Documents");
  out.download = grantable(std::move(download), "Downloads");
  return out;
}

namespace {

// A descriptor of a folder, closed when it goes.
class Folder {
 public:
  explicit Folder(int fd = -1) : fd_(fd) {}
  Folder(const Folder&) = delete;
  Folder& operator=(Folder&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Folder() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  bool open() const { return fd_ >= 0; }

 private:
  int fd_;
};

Folder open_folder(int at, const char* name) {
  return Folder(::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC));
}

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

}  // namespace

// Each step is one call relative to the folder reached so far, so the walk
// costs the same for every component however deep it lies.
Result<fs::path, std::string> resolve_links(const fs::path& path) {
  std::deque<std::string> todo;
  push_parts(todo, path.relative_path().native(), false);
  std::string done;  // the resolved part, "" for the root; holds no link
  Folder folder = open_folder(AT_FDCWD, "/");
  int links = 0;
  while (!todo.empty()) {
    const std::string part = std::move(todo.front());
    todo.pop_front();
    if (part == "..") {
      // `done` holds no link: this is its real parent.
      done.erase(std::min(done.size(), done.rfind('/')));
      folder = open_folder(AT_FDCWD, done.empty() ? "/" : done.c_str());
      continue;
    }
    struct stat st {};
    // Missing or unreadable parts stay as written, and so does what follows.
    if (!folder.open() || ::fstatat(folder.fd(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      done += "/" + part;
      folder = Folder();
      continue;
    }
    if (!S_ISLNK(st.st_mode)) {
      folder = S_ISDIR(st.st_mode) && !todo.empty() ? open_folder(folder.fd(), part.c_str())
                                                   : Folder();
      done += "/" + part;
      continue;
    }
    const std::string shown = (done.empty() ? "" : done) + "/" + part;
    if (++links > kMaxLinks) return Err("too many levels of links at " + shown);
    char target[PATH_MAX + 1];
    const ssize_t n = ::readlinkat(folder.fd(), part.c_str(), target, PATH_MAX);
    if (n < 0) {
      return Err("cannot read the link " + shown + ": " + error_text(std::error_code(
                                                              errno, std::generic_category())));
    }
    const std::string_view text(target, static_cast<size_t>(n));
    push_parts(todo, text, true);
    if (text.starts_with('/')) {
      done.clear();
      folder = open_folder(AT_FDCWD, "/");
    }
  }
  return fs::path(done.empty() ? "/" : done);
}

FsScope::FsScope(const ScopeFolders& folders) {
  const std::pair<const char*, const fs::path*> named[] = {
      {"$APP", &folders.app}, {"$DOCUMENT", &folders.document}, {"$DOWNLOAD", &folders.download}};
  for (const auto& [name, path] : named) {
    if (path->empty()) continue;
    auto resolved = resolve_links(normal_absolute(*path));
    if (resolved) roots_.push_back({name, std::move(resolved).value()});
  }
}

const FsScope::Root* FsScope::root_of(const fs::path& resolved, RootUse use) const {
  const Root* found = nullptr;
  for (const Root& root : roots_) {
    const int r = relation(resolved, root.path);
    if (r == 2) return &root;
    if (r == 1 && use == RootUse::kAllowed) found = &root;
  }
  return found;
}

Result<CheckedPath, std::string> FsScope::check(std::string_view text, RootUse use) const {
  const std::string refused = "path not allowed: ";
  if (text.find('\0') != std::string_view::npos)
    return Err(refused + "the path holds a NUL byte");
  if (text.empty()) return Err(refused + "the path is empty");
  // The system takes no longer path; refused before any of it is resolved.
  if (text.size() >= PATH_MAX) {
    return Err(refused + "the path is longer than " + std::to_string(PATH_MAX - 1) + " bytes");
  }
  const std::string shown(text);
  const fs::path given(shown);
  for (const fs::path& part : given) {
    if (part == "..") return Err(refused + shown + " (\"..\" is not accepted)");
  }
  std::string scopes;
  for (const Root& root : roots_) scopes += (scopes.empty() ? "" : ", ") + root.name;
  if (scopes.empty()) scopes = "none";
  const std::string outside = ", outside the allowed folders (" + scopes + ")";

  const fs::path p = normal_absolute(given);
  auto folder = resolve_links(p.parent_path());
  if (!folder) return Err(refused + shown + ": " + folder.error());
  CheckedPath out;
  out.entry = p.has_filename() ? *folder / p.filename() : *folder;
  auto target = resolve_links(out.entry);
  if (!target) return Err(refused + shown + ": " + target.error());
  out.target = std::move(target).value();
  // The folder itself, given by its own path or by a link to it.
  const bool is_root = root_of(out.target, RootUse::kAllowed) != nullptr &&
                       root_of(out.target, RootUse::kRefused) == nullptr;
  if (is_root && use == RootUse::kAllowed) return out;
  if (root_of(out.entry, RootUse::kRefused) == nullptr) {
    if (is_root || root_of(out.entry, RootUse::kAllowed) != nullptr)
      return Err(refused + shown + " is an allowed folder itself, not a path inside it");
    return Err(refused + shown + outside);
  }
  if (root_of(out.target, RootUse::kAllowed) == nullptr)
    return Err(refused + shown + " leads to " + out.target.string() + outside);
  return out;
}

}  // namespace quorvel
