/*
 * Opens a package path read-only into a move-only owner of the descriptor, turning each failure
 * into the system's error text; the destructor closes the descriptor unless it has been moved out.
 */
#include "packages/package_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace quorvel {

Result<PackageFile, std::string> PackageFile::open(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) {
    return Err(std::string("file name contains a NUL byte"));
  }
  const std::string name(path);
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Err(std::system_category().message(errno));
  // Wrapped before fstat, so the early returns below close the descriptor.
  PackageFile file(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return Err(std::system_category().message(errno));
  if (S_ISDIR(st.st_mode)) return Err(std::system_category().message(EISDIR));
  return file;
}

// The moved-from object gets -1, so its destructor closes nothing.
PackageFile::PackageFile(PackageFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

PackageFile::~PackageFile() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace quorvel
