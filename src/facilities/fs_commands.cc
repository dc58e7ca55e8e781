#include "facilities/fs_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "database/report_file_io.h"
#include "dispatch/arg_reader.h"
#include "facilities/base64.h"
#include "util/console.h"
#include "util/text.h"

namespace quorvel {
namespace fs = std::filesystem;
namespace {

std::string failed(std::string_view verb, std::string_view path, std::string_view why) {
  return "cannot " + std::string(verb) + " " + std::string(path) + ": " + std::string(why);
}

std::string errno_text(int e) { return std::error_code(e, std::generic_category()).message(); }

// A regular file's whole content, of at most `bound` bytes. Anything else
// (a FIFO would wait for a writer for good, a device may never end) is
// refused before it is opened, and opened without waiting in case it was
// swapped in since.
Result<std::string, std::string> read_whole(const fs::path& path, size_t bound) {
  const auto not_regular = [] {
    return Err(std::string("not a regular file (FIFOs, devices and sockets are not read)"));
  };
  const auto too_large = [bound] {
    return Err("the file is larger than the bound of " + std::to_string(bound) + " bytes");
  };
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Err(errno_text(errno));
  if (S_ISDIR(st.st_mode)) return Err(errno_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return not_regular();
  if (static_cast<uint64_t>(st.st_size) > bound) return too_large();
  std::unique_ptr<FILE, int (*)(FILE*)> file(nullptr, std::fclose);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Err(errno_text(errno));
  file.reset(::fdopen(fd, "rb"));
  if (!file) {
    const int e = errno;
    ::close(fd);
    return Err(errno_text(e));
  }
  if (::fstat(fd, &st) != 0) return Err(errno_text(errno));
  if (!S_ISREG(st.st_mode)) return not_regular();
  std::string out;
  out.reserve(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), bound)));
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    // The file may grow while it is read.
    if (n > bound - out.size()) return too_large();
    out.append(buffer, n);
  }
  if (std::ferror(file.get())) return Err(errno_text(errno));
  return out;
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

// The checked `path` argument.
Result<CheckedPath, std::string> checked(const Scope& scope, const ArgReader& args,
                                         std::string_view key, RootUse use,
                                         std::string* text = nullptr) {
  QUORVEL_ASSIGN_OR_RETURN(auto path, args.text(key));
  if (text) *text = path;
  return scope->check(path, use);
}

CommandResult read_file(const Scope& scope, CommandCall& call) {
  ArgReader args(call);
  std::string shown;
  QUORVEL_ASSIGN_OR_RETURN(auto path, checked(scope, args, "path", RootUse::kAllowed, &shown));
  auto bytes = read_whole(path.target, kMaxFsReadBytes);
  if (!bytes) return Err(failed("read", shown, bytes.error()));
  return Json(base64_encode(*bytes));
}

CommandResult write_file(const Scope& scope, CommandCall& call) {
  ArgReader args(call);
  std::string shown;
  QUORVEL_ASSIGN_OR_RETURN(auto path, checked(scope, args, "path", RootUse::kRefused, &shown));
  QUORVEL_ASSIGN_OR_RETURN(auto data, args.text("data"));
  auto bytes = base64_decode(data);
  if (!bytes) return Err(args.error("data", bytes.error()));
  // A new file beside it, renamed over it: a failed write keeps the old content.
  if (auto written = replace_file(path.target, *bytes); !written)
    return Err(failed("write", shown, written.error()));
  return Json(nullptr);
}

CommandResult exists(const Scope& scope, CommandCall& call) {
  ArgReader args(call);
  QUORVEL_ASSIGN_OR_RETURN(auto path, checked(scope, args, "path", RootUse::kAllowed));
  std::error_code ec;
  return Json(fs::exists(path.target, ec));
}

CommandResult read_dir(const Scope& scope, CommandCall& call) {
  ArgReader args(call);
  std::string shown;
  QUORVEL_ASSIGN_OR_RETURN(auto path, checked(scope, args, "path", RootUse::kAllowed, &shown));
  std::error_code ec;
  if (!fs::is_directory(path.target, ec))
    return Err(failed("list", shown, ec ? ec.message() : errno_text(ENOTDIR)));
  struct Entry {
    std::string name;
    bool dir, file, link;
  };
  std::vector<Entry> entries;
  fs::directory_iterator it(path.target, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    std::string name = it->path().filename().string();
    // A name that is no text cannot reach the page (its answer is JSON):
    // left out, said on the error stream, and the others listed.
    if (!is_valid_utf8(name)) {
      error_line("fs: " + shown + " holds a name that is not UTF-8 text, not listed: " +
                 bytes_as_text(name));
      continue;
    }
    const fs::file_status st = it->status(ignored);  // what a link leads to
    entries.push_back({std::move(name), fs::is_directory(st), fs::is_regular_file(st),
                       it->is_symlink(ignored)});
  }
  if (ec) return Err(failed("list", shown, ec.message()));
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  Json out = Json::array();
  for (const Entry& e : entries)
    out.push_back(
        {{"name", e.name}, {"isDirectory", e.dir}, {"isFile", e.file}, {"isSymlink", e.link}});
  return out;
}

CommandResult make_dir(const Scope& scope, CommandCall& call) {
  ArgReader args(call);
  std::string shown;
  QUORVEL_ASSIGN_OR_RETURN(auto path, checked(scope, args, "path", RootUse::kAllowed, &shown));
  QUORVEL_ASSIGN_OR_RETURN(auto recursive, recursive_option(args));
  std::error_code ec;
  if (recursive) {
    fs::create_directories(path.target, ec);
  } else if (!fs::create_directory(path.target, ec) && !ec) {
    ec = std::make_error_code(std::errc::file_exists);
  }
  if (ec) return Err(failed("create the folder", shown, ec.message()));
  return Json(nullptr);
}

CommandResult remove(const Scope& scope, CommandCall& call) {
  ArgReader args(call);
  std::string shown;
  QUORVEL_ASSIGN_OR_RETURN(auto path, checked(scope, args, "path", RootUse::kRefused, &shown));
  QUORVEL_ASSIGN_OR_RETURN(auto recursive, recursive_option(args));
  std::error_code ec;
  // The entry itself: a link goes, what it leads to stays.
  const fs::file_status st = fs::symlink_status(path.entry, ec);
  if (ec || !fs::exists(st)) return Err(failed("remove", shown, errno_text(ENOENT)));
  if (recursive && fs::is_directory(st)) {
    fs::remove_all(path.entry, ec);  // removes links inside, never follows them
  } else {
    fs::remove(path.entry, ec);
  }
  if (ec) return Err(failed("remove", shown, ec.message()));
  return Json(nullptr);
}

CommandResult rename(const Scope& scope, CommandCall& call) {
  ArgReader args(call);
  std::string from_text;
  QUORVEL_ASSIGN_OR_RETURN(auto from,
                           checked(scope, args, "oldPath", RootUse::kRefused, &from_text));
  QUORVEL_ASSIGN_OR_RETURN(auto to, checked(scope, args, "newPath", RootUse::kRefused));
  std::error_code ec;
  fs::rename(from.entry, to.entry, ec);
  if (ec) return Err(failed("rename", from_text, ec.message()));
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
