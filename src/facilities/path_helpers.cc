#include "facilities/path_helpers.h"

#include "dispatch/arg_reader.h"

namespace quorvel {
namespace {

// The name parts of `path`, without empty ones.
std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    if (end > at) parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

// `path` without its trailing separators ("/" stays).
std::string_view trim_end(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::string normalize_path(std::string_view path) {
  const bool absolute = !path.empty() && path.front() == '/';
  std::vector<std::string_view> kept;
  for (std::string_view part : split(path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);
      }
      continue;
    }
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  return out.empty() ? "." : out;
}

std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize_path(joined);
}

std::string path_dirname(std::string_view path) {
  path = trim_end(path);
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  std::string_view dir = trim_end(path.substr(0, slash));
  return dir.empty() ? "/" : std::string(dir);
}

std::string path_basename(std::string_view path, std::string_view ext) {
  path = trim_end(path);
  if (path == "/") return "";
  const size_t slash = path.rfind('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext))
    base.remove_suffix(ext.size());
  return std::string(base);
}

std::string path_extname(std::string_view path) {
  const std::string base = path_basename(path);
  const size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return base.substr(dot + 1);
}

void add_path_commands(CommandTable& table, const ScopeFolders& folders) {
  table.add("plugin:path|resolve_directory", CommandKind::kSync,
            [folders](CommandCall& call) -> CommandResult {
              ArgReader args(call);
              QUORVEL_ASSIGN_OR_RETURN(auto which, args.text("directory"));
              const std::filesystem::path* folder = which == "app"        ? &folders.app
                                                    : which == "document" ? &folders.document
                                                    : which == "download" ? &folders.download
                                                                          : nullptr;
              if (folder == nullptr)
                return Err(args.error("directory", "unknown folder \"" + which +
                                                       "\", expected app, document or download"));
              if (folder->empty()) return Err("the " + which + " folder is not available");
              return Json(folder->string());
            });
  table.add("plugin:path|join", CommandKind::kSync, [](CommandCall& call) -> CommandResult {
    ArgReader args(call);
    const Json* paths = args.find("paths");
    if (paths == nullptr) return Err(args.missing("paths"));
    if (!paths->is_array()) return Err(args.error("paths", invalid_type(*paths, "a sequence")));
    std::vector<std::string> parts;
    for (const Json& p : *paths) {
      if (!p.is_string()) return Err(args.error("paths", invalid_type(p, "a string")));
      parts.push_back(p.get<std::string>());
    }
    return Json(join_paths(parts));
  });
  using Helper = std::string (*)(std::string_view);
  const std::pair<const char*, Helper> one_path[] = {
      {"plugin:path|dirname", path_dirname},
      {"plugin:path|extname", path_extname},
      {"plugin:path|normalize", normalize_path},
  };
  for (const auto& [name, helper] : one_path) {
    table.add(name, CommandKind::kSync, [helper = helper](CommandCall& call) -> CommandResult {
      QUORVEL_ASSIGN_OR_RETURN(auto path, ArgReader(call).text("path"));
      return Json(helper(path));
    });
  }
  table.add("plugin:path|basename", CommandKind::kSync, [](CommandCall& call) -> CommandResult {
    ArgReader args(call);
    QUORVEL_ASSIGN_OR_RETURN(auto path, args.text("path"));
    std::string ext;
    if (const Json* e = args.find("ext"); e != nullptr && !e->is_null()) {
      if (!e->is_string()) return Err(args.error("ext", invalid_type(*e, "a string")));
      ext = e->get<std::string>();
    }
    return Json(path_basename(path, ext));
  });
}

}  // namespace quorvel
