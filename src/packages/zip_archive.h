// The ZIP reader of report packages: an archive opened over a package file,
// in which a member is found by its exact name and read whole as UTF-8 text.
//
// Members stored, deflated, bzip2- or Zstandard-compressed are read, and
// their CRC-32 and sizes are checked against the archive's records; a member
// compressed by any other method, or encrypted, is refused by find() as if
// it were missing. Only single-volume archives with a central directory are
// read. Every error text is the reader's own (English) wording.
#ifndef QUORVEL_PACKAGES_ZIP_ARCHIVE_H_
#define QUORVEL_PACKAGES_ZIP_ARCHIVE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "packages/package_file.h"
#include "util/result.h"

struct archive;
struct archive_entry;

namespace quorvel {

// No member is read into memory beyond this many bytes of text, whatever
// its records claim, so that a crafted archive cannot exhaust memory.
inline constexpr size_t kMaxMemberBytes = size_t{256} << 20;

class ZipArchive {
 public:
  // Takes over `file` and reads the archive's central directory. A file that
  // is not a readable ZIP archive fails with the reader's text.
  static Result<ZipArchive, std::string> open(PackageFile file);

  ZipArchive(ZipArchive&& other) noexcept;
  ZipArchive& operator=(ZipArchive&&) = delete;
  ZipArchive(const ZipArchive&) = delete;
  ~ZipArchive();

  // Makes the first member named exactly `name` (folder part and case as
  // written, compared byte for byte) the current one. The members are walked
  // forward in directory order, so one opening serves one find().
  Result<void, std::string> find(std::string_view name);

  // Reads the current member whole: decompressed, checked, and valid UTF-8.
  // A member of more than `limit` bytes fails without being kept.
  Result<std::string, std::string> read_text(size_t limit = kMaxMemberBytes);

 private:
  ZipArchive(PackageFile file, struct archive* reader);
  // Moves to the next member's header, keeping libarchive's status.
  void next_header();

  PackageFile file_;
  struct archive* reader_;
  struct archive_entry* entry_ = nullptr;
  int status_ = 0;      // of the last header read: ARCHIVE_OK, _WARN, _FAILED, _FATAL or _EOF
  bool found_ = false;  // entry_ is the member find() chose
};

}  // namespace quorvel

#endif  // QUORVEL_PACKAGES_ZIP_ARCHIVE_H_
