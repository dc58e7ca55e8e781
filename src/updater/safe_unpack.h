// Unpacks an update archive (tar, optionally gzip-, xz- or zstd-compressed,
// or ZIP) into a fresh private folder, trusting nothing of its contents.
//
// Only plain files and folders are written: files with the archive's
// permissions less the set-id bits and group or other write (0755 for
// programs, 0644 for data), sparse files at their whole length. An absolute
// name, a ".." component, a name with a control character (a line break, an
// escape), a link, a device, a FIFO, a repeated name or an archive past the
// size bounds fails the whole unpacking, and the folder is removed. The archive must hold exactly one installer: a plain file at its
// root whose name ends in ".run".
#ifndef QUORVEL_UPDATER_SAFE_UNPACK_H_
#define QUORVEL_UPDATER_SAFE_UNPACK_H_

#include <cstdint>
#include <filesystem>
#include <string>

#include "util/result.h"

namespace quorvel {

struct UnpackLimits {
  uint64_t max_entries = 10000;
  uint64_t max_file_bytes = uint64_t{512} << 20;
  uint64_t max_total_bytes = uint64_t{1} << 30;
};

struct UnpackedUpdate {
  std::filesystem::path folder;     // made by the unpacking, mode 0700
  std::filesystem::path installer;  // inside `folder`, mode 0700
};

// Makes a new folder "update-XXXXXX" (mode 0700) in `parent` and unpacks
// `archive` into it. Errors are English texts.
Result<UnpackedUpdate, std::string> unpack_update(const std::filesystem::path& archive,
                                                  const std::filesystem::path& parent,
                                                  const UnpackLimits& limits = {});

}  // namespace quorvel

#endif  // QUORVEL_UPDATER_SAFE_UNPACK_H_
