/*
 * Unpacks an update archive into a fresh folder under a parent. It refuses links, special files,
 * unsafe names, names with control characters, repeated names, and archives over the entry, file
 * or total byte limits. unpack_update creates the folder and runs an Unpacker over the archive.
 * Unpacker::run walks the entries with libarchive, making folders with make_folders and files with
 * write_file, while total_ carries the byte count across files. On failure the folder is removed,
 * so a caller gets either the finished unpacking with its single top-level .run installer, or an
 * error.
 */
#include "updater/safe_unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "util/fd_write.h"
#include "util/unique_fd.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

struct ReaderCloser {
  void operator()(struct archive* a) const { archive_read_free(a); }
};

std::string reader_error(struct archive* a) {
  const char* text = archive_error_string(a);
  return std::string("the update archive cannot be read: ") + (text ? text : "unknown error");
}

// The entry's name as a relative path of plain components, or none when it
// is absolute, climbs out or is empty. "./" components are dropped.
std::optional<fs::path> safe_name(std::string_view name) {
  // For example, "./a//b/" gives the parts ".", "a", "", "b" and a trailing empty part, which
  // yield a/b. "a/../b" is refused at its "..". "." alone gives an empty path, which the caller
  // handles per entry type.
  if (name.empty() || name.front() == '/') return std::nullopt;
  fs::path out;
  size_t start = 0;
  // The <= lets the last part after the final slash be seen; the empty part left by a trailing
  // slash is dropped.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") out /= std::string(part);
    start = end + 1;
  }
  return out;
}

// A name with a control character (a line break, an escape): the installer
// lists the payload one name a line, and logs show names as they are.
bool has_control_character(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// The name for an error text, each control character written as \xHH.
std::string shown_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      out += c;
      continue;
    }
    // Four characters plus the terminating zero, so a line feed is written as \x0a.
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    out += escaped;
  }
  return out;
}

// What an unpacked file's mode keeps of the archive's: the permissions, less
// the set-id and sticky bits and group or other write. The folder around the
// unpacking is private, and the installer copies these modes into the
// installation: 0755 for programs, 0644 for data.
mode_t kept_mode(mode_t archived) { return archived & 0755; }

// Creates each folder of relative under root in turn. An existing folder is accepted, so one
// folder may be named by several entries, but an existing file of that name is refused.
Result<void, std::string> make_folders(const fs::path& root, const fs::path& relative) {
  fs::path at = root;
  for (const fs::path& part : relative) {
    at /= part;
    if (::mkdir(at.c_str(), 0755) != 0 && errno != EEXIST)
      return Err("cannot create " + at.string() + ": " + std::strerror(errno));
    struct stat st {};
    // Only folders made here can exist: nothing else is ever a link.
    if (::lstat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return Err("the update archive repeats the name " + relative.string());
  }
  return {};
}

// Holds the target folder and limits for one archive. total_ is never reset, so it counts the
// bytes of every file one Unpacker writes.
class Unpacker {
 public:
  Unpacker(const fs::path& folder, const UnpackLimits& limits) : folder_(folder), limits_(limits) {}

  Result<fs::path, std::string> run(const fs::path& archive) {
    std::unique_ptr<struct archive, ReaderCloser> reader(archive_read_new());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_zip(reader.get());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_filter_xz(reader.get());
    archive_read_support_filter_zstd(reader.get());
    // The archive is read in 64 KiB blocks; libarchive detects which enabled format and filter
    // apply from the data.
    if (archive_read_open_filename(reader.get(), archive.c_str(), 1 << 16) != ARCHIVE_OK)
      return Err(reader_error(reader.get()));

    std::vector<fs::path> installers;
    uint64_t entries = 0;
    struct archive_entry* entry = nullptr;
    while (true) {
      int status = archive_read_next_header(reader.get(), &entry);
      if (status == ARCHIVE_EOF) break;
      // ARCHIVE_WARN is still accepted; only worse statuses stop the unpacking.
      if (status < ARCHIVE_WARN) return Err(reader_error(reader.get()));
      // Folders count as entries too, and the count is checked before the entry is used.
      if (++entries > limits_.max_entries)
        return Err(std::string("the update archive holds too many entries"));
      const char* raw = archive_entry_pathname(entry);
      // An entry without a name becomes the empty text, which safe_name refuses.
      const std::string name = raw ? raw : "";
      if (has_control_character(name))
        return Err("the update archive holds a name with a control character: " +
                   shown_name(name));
      auto relative = safe_name(name);
      if (!relative) return Err("the update archive holds an unsafe name: " + name);
      const mode_t type = archive_entry_filetype(entry);
      // Hard and symbolic links are both refused, which the lstat check in make_folders relies on.
      if (archive_entry_hardlink(entry) != nullptr || type == AE_IFLNK)
        return Err("the update archive holds a link: " + name);
      if (type == AE_IFDIR) {
        // An entry naming the folder itself, such as "./", adds nothing.
        if (!relative->empty())
          if (auto made = make_folders(folder_, *relative); !made) return Err(made.error());
        continue;
      }
      // A regular file needs a name, so "." as a file is refused here.
      if (type != AE_IFREG || relative->empty())
        return Err("the update archive holds a special file: " + name);
      if (auto written = write_file(reader.get(), entry, *relative); !written)
        return Err(written.error());
      // Only a top-level .run file counts as the installer; a/setup.run does not.
      if (!relative->has_parent_path() && relative->extension() == ".run")
        installers.push_back(folder_ / *relative);
    }
    if (installers.size() != 1)
      return Err(installers.empty()
                     ? std::string("the update archive holds no installer")
                     : std::string("the update archive holds more than one installer"));
    // Only the installer is made runnable, by its owner alone, whatever mode the archive gave it.
    if (::chmod(installers[0].c_str(), 0700) != 0)
      return Err("cannot make the installer runnable: " + std::string(std::strerror(errno)));
    return installers[0];
  }

 private:
  Result<void, std::string> write_file(struct archive* reader, struct archive_entry* entry,
                                       const fs::path& relative) {
    // The declared size is checked before anything is created. The bytes actually read are checked
    // again below, so an unset or false size still meets the limit.
    if (archive_entry_size_is_set(entry) &&
        static_cast<uint64_t>(archive_entry_size(entry)) > limits_.max_file_bytes)
      return Err("the update archive's file is too large: " + relative.string());
    if (relative.has_parent_path())
      if (auto made = make_folders(folder_, relative.parent_path()); !made) return made;
    const fs::path target = folder_ / relative;
    // O_EXCL makes a second entry of the same name fail with EEXIST instead of overwriting, and
    // O_NOFOLLOW refuses a link at the target.
    UniqueFd out(
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.valid())
      return Err(errno == EEXIST
                     ? "the update archive repeats the name " + relative.string()
                     : "cannot create " + target.string() + ": " + std::strerror(errno));
    // Set exactly, whatever the umask.
    if (::fchmod(out.get(), kept_mode(archive_entry_perm(entry))) != 0)
      return Err("cannot set the mode of " + target.string() + ": " + std::strerror(errno));
    uint64_t written = 0;
    std::vector<char> buffer(1 << 16);
    while (true) {
      la_ssize_t got = archive_read_data(reader, buffer.data(), buffer.size());
      if (got < 0) return Err(reader_error(reader));
      if (got == 0) break;
      written += static_cast<uint64_t>(got);
      // total_ spans every file, so many files that are each under max_file_bytes still stop at
      // max_total_bytes.
      total_ += static_cast<uint64_t>(got);
      if (written > limits_.max_file_bytes)
        return Err("the update archive's file is too large: " + relative.string());
      if (total_ > limits_.max_total_bytes)
        return Err(std::string("the update archive unpacks to too many bytes"));
      if (!write_all(out.get(), std::string_view(buffer.data(), static_cast<size_t>(got))))
        return Err("cannot write " + target.string() + ": " + std::strerror(errno));
    }
    // A sparse entry's data ends where its last hole begins: the file is
    // given its whole signed length, the hole read back as zeros.
    if (archive_entry_size_is_set(entry)) {
      // For example, a declared 1000-byte file whose data ends at 600 adds 400 to total_ and is
      // extended to 1000 bytes with a zero-filled tail.
      const auto declared = static_cast<uint64_t>(archive_entry_size(entry));
      if (written < declared) {
        total_ += declared - written;
        if (total_ > limits_.max_total_bytes)
          return Err(std::string("the update archive unpacks to too many bytes"));
        if (::ftruncate(out.get(), static_cast<off_t>(declared)) != 0)
          return Err("cannot write " + target.string() + ": " + std::strerror(errno));
      }
    }
    return {};
  }

  const fs::path folder_;
  const UnpackLimits limits_;
  uint64_t total_ = 0;
};

}  // namespace

Result<UnpackedUpdate, std::string> unpack_update(const fs::path& archive, const fs::path& parent,
                                                  const UnpackLimits& limits) {
  // mkdtemp replaces the six X's and creates the folder with mode 0700.
  std::string pattern = (parent / "update-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return Err("cannot create a folder in " + parent.string() + ": " + std::strerror(errno));
  const fs::path folder = pattern;
  auto installer = Unpacker(folder, limits).run(archive);
  if (!installer) {
    std::error_code ignored;
    // Removal errors are ignored, so the unpacking error is the one returned.
    fs::remove_all(folder, ignored);
    return Err(std::move(installer).error());
  }
  return UnpackedUpdate{folder, std::move(installer).value()};
}

}  // namespace quorvel
