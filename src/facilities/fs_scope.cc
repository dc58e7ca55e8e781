#include "facilities/fs_scope.h"

#include <algorithm>
#include <deque>
#include <system_error>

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

Result<fs::path, std::string> resolve_links(const fs::path& path) {
  const fs::path rel = path.relative_path();
  std::deque<fs::path> todo(rel.begin(), rel.end());
  fs::path done = path.root_path();
  int links = 0;
  while (!todo.empty()) {
    fs::path part = std::move(todo.front());
    todo.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      done = done.parent_path();  // `done` holds no link: this is its real parent
      continue;
    }
    fs::path next = done / part;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(next, ec);
    if (ec || !fs::is_symlink(st)) {  // missing or unreadable parts stay as written
      done = std::move(next);
      continue;
    }
    if (++links > kMaxLinks) return Err("too many levels of links at " + next.string());
    fs::path target = fs::read_symlink(next, ec);
    if (ec) return Err("cannot read the link " + next.string() + ": " + error_text(ec));
    const fs::path target_rel = target.relative_path();
    todo.insert(todo.begin(), target_rel.begin(), target_rel.end());
    if (target.is_absolute()) done = target.root_path();
  }
  return done;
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
