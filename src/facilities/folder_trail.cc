/*
 * The trail keeps fds_ and names_ in step: down() pushes a name and its descriptor, then closes
 * the one that fell out of the held window, and up() pops both. open_level() gives a level's
 * descriptor and reopens a closed one by walking forward from the nearest open level, name by
 * name.
 */
#include "facilities/folder_trail.h"

#include <fcntl.h>

#include <cerrno>
#include <utility>

namespace quorvel {

int open_folder_at(int at, const char* name) {
  return ::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

FolderTrail::FolderTrail(UniqueFd base) { fds_.push_back(std::move(base)); }

void FolderTrail::down(std::string name, UniqueFd opened) {
  names_.push_back(std::move(name));
  fds_.push_back(std::move(opened));
  close_beyond_held();
}

bool FolderTrail::up() {
  if (names_.empty()) return false;
  names_.pop_back();
  fds_.pop_back();
  return true;
}

void FolderTrail::close_beyond_held() {
  // With kHeld 16, after the 18th down() fds_ has 19 entries and index 2 is closed, so the base
  // and levels 3 to 18 stay open; index 0 would need size 17, which fails the test.
  if (fds_.size() > kHeld + 1) fds_[fds_.size() - kHeld - 1] = UniqueFd();
}

int FolderTrail::open_level(size_t level) {
  if (fds_[level].valid()) return fds_[level].get();
  size_t open = level;
  while (open > 0 && !fds_[open].valid()) --open;
  // Reached only when the trail was built with an invalid base, since nothing here closes level 0.
  if (!fds_[open].valid()) {
    errno = EBADF;  // no base
    return -1;
  }
  // Each step opens level i by its name in level i - 1, so a folder renamed or removed since makes
  // the step fail with openat's errno.
  for (size_t i = open + 1; i <= level; ++i) {
    UniqueFd fd(open_folder_at(fds_[i - 1].get(), names_[i - 1].c_str()));
    if (!fd.valid()) return -1;
    fds_[i] = std::move(fd);
    // Only the base and the last kHeld levels stay open.
    if (i - 1 > 0 && i - 1 + kHeld < fds_.size()) fds_[i - 1] = UniqueFd();
  }
  return fds_[level].get();
}

}  // namespace quorvel
