// A walk down through folders from a base folder, held as descriptors and
// the names taken: the base and the last few folders stay open, the others
// are opened again from the nearest one still open, name by name and
// following no link, when the walk comes back up to them. So a walk of any
// depth holds a bounded number of descriptors, and going up never asks the
// system for "..", whose meaning a rename may change meanwhile: the way up is
// the way the walk came down.
//
// One thread uses a trail at a time.
#ifndef QUORVEL_FACILITIES_FOLDER_TRAIL_H_
#define QUORVEL_FACILITIES_FOLDER_TRAIL_H_

#include <cstddef>
#include <string>
#include <vector>

#include "util/unique_fd.h"

namespace quorvel {

// Opens the folder `name` of `at` (a descriptor or AT_FDCWD) as a path
// descriptor, following no link: -1 with errno set when it is missing, a
// link (ENOTDIR or ELOOP) or no folder.
int open_folder_at(int at, const char* name);

class FolderTrail {
 public:
  // How many folders below the base stay open.
  static constexpr size_t kHeld = 16;

  explicit FolderTrail(UniqueFd base);

  // How far below the base the trail is: 0 at the base.
  size_t depth() const { return names_.size(); }
  // The names taken from the base, in order.
  const std::vector<std::string>& names() const { return names_; }

  // The folder the trail is in, opened again if need be: -1 with errno set
  // when that failed (a folder on the way was renamed or removed since). The
  // descriptor stays the trail's.
  int folder() { return open_level(names_.size()); }
  // The folder above it (depth() > 0), the same way.
  int parent() { return open_level(names_.size() - 1); }

  // Goes into `name`, a folder of the current one that the caller opened as
  // `opened` (O_PATH will do).
  void down(std::string name, UniqueFd opened);
  // Goes back up one folder; false at the base.
  bool up();

 private:
  int open_level(size_t level);
  void close_beyond_held();

  std::vector<UniqueFd> fds_;       // fds_[i]: level i, fds_[0] the base; closed ones invalid
  std::vector<std::string> names_;  // names_[i]: the name of level i + 1 in level i
};

}  // namespace quorvel

#endif  // QUORVEL_FACILITIES_FOLDER_TRAIL_H_
