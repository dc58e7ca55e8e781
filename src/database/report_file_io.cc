#include "database/report_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>
#include <system_error>

#include "util/fd_write.h"
#include "util/text.h"
#include "util/unique_fd.h"

namespace quorvel {
namespace {

std::string os_message(int err) { return std::system_category().message(err); }

bool has_nul(const std::filesystem::path& path) {
  return path.native().find('\0') != std::string::npos;
}

Result<void, std::string> no_such_file() { return Err(os_message(ENOENT)); }

// Creates a new, empty file in `folder` beside `name`, under a name of its
// own, with mode 0666 under the umask (mkstemp would make it 0600). Gives its
// descriptor, or -1 with errno set; `temp` receives the name.
int create_temp_beside(int folder, const std::string& name, std::string& temp) {
  static std::atomic<uint32_t> counter{0};
  std::random_device seed;
  // ".NAME." and 12 hex digits; a name too long for that (the system takes
  // 255 bytes a name) gets a stem of its own, so that every name that can be
  // written can be replaced.
  const std::string stem = name.size() + 14 <= 255 ? "." + name + "." : std::string(".qv-tmp.");
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "%08x%04x", seed(), counter.fetch_add(1) & 0xffff);
    temp = stem + suffix;
    int fd =
        ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

bool path_exists(const std::filesystem::path& path) {
  struct stat st;
  return !has_nul(path) && ::stat(path.c_str(), &st) == 0;
}

Result<void, std::string> create_folders(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return Err(ec.message());
  return {};
}

Result<void, std::string> replace_file(const std::filesystem::path& path, std::string_view bytes) {
  if (has_nul(path)) return no_such_file();
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  UniqueFd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return Err(os_message(errno));
  return replace_file_at(dir.get(), path.filename().string(), bytes);
}

Result<void, std::string> replace_file_at(int folder, const std::string& name,
                                          std::string_view bytes) {
  if (name.find('\0') != std::string::npos) return no_such_file();
  std::string temp;
  UniqueFd fd(create_temp_beside(folder, name, temp));
  if (!fd.valid()) return Err(os_message(errno));

  auto fail = [&](int err) -> Result<void, std::string> {
    ::unlinkat(folder, temp.c_str(), 0);
    return Err(os_message(err));
  };
  // The file this one replaces keeps the mode its owner gave it; a link in
  // its place is replaced, never followed.
  struct stat old_file;
  if (::fstatat(folder, name.c_str(), &old_file, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(old_file.st_mode) && ::fchmod(fd.get(), old_file.st_mode & 07777) != 0) {
    return fail(errno);
  }
  if (!write_all(fd.get(), bytes)) return fail(errno);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (!fd.close()) return fail(errno);
  if (::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) return fail(errno);

  // Make the rename itself durable.
  UniqueFd dir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return Err(os_message(errno));
  if (::fsync(dir.get()) != 0 && errno != EINVAL) return Err(os_message(errno));
  return {};
}

Result<std::string, std::string> read_utf8_file(const std::filesystem::path& path) {
  if (has_nul(path)) return Err(os_message(ENOENT));
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return Err(os_message(errno));
  struct stat st;
  size_t expected = 0;
  if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) expected = static_cast<size_t>(st.st_size);
  // Read straight into the text; one byte more than the size shows a file
  // that grew meanwhile, which is then read on to its end.
  std::string text(expected + 1, '\0');
  size_t used = 0;
  for (;;) {
    if (used == text.size()) text.resize(text.size() * 2);
    ssize_t n = ::read(fd.get(), text.data() + used, text.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err(os_message(errno));
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  text.resize(used);
  if (!is_valid_utf8(text)) return Err(std::string("file content is not valid UTF-8"));
  return text;
}

Result<void, std::string> remove_file(const std::filesystem::path& path) {
  if (has_nul(path)) return no_such_file();
  if (::unlink(path.c_str()) != 0) return Err(os_message(errno));
  return {};
}

}  // namespace quorvel
