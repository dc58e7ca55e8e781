// A package file opened for reading. The error text of every failure is the
// operating system's message.
#ifndef QUORVEL_PACKAGES_PACKAGE_FILE_H_
#define QUORVEL_PACKAGES_PACKAGE_FILE_H_

#include <string>
#include <string_view>

#include "util/result.h"

namespace quorvel {

class PackageFile {
 public:
  // Opens `path` read-only. A folder is refused ("Is a directory") so that it
  // fails here like any file that cannot be read, and a path holding a NUL
  // byte is refused instead of being cut short at it.
  static Result<PackageFile, std::string> open(std::string_view path);

  PackageFile(PackageFile&& other) noexcept;
  PackageFile& operator=(PackageFile&&) = delete;
  PackageFile(const PackageFile&) = delete;
  ~PackageFile();

  int fd() const { return fd_; }

 private:
  explicit PackageFile(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace quorvel

#endif  // QUORVEL_PACKAGES_PACKAGE_FILE_H_
