// The installed copy an update replaces, and whether this user can replace
// it. The installer works only on an installation ("cmake --install"):
// PREFIX/bin/quorvel-pro beside PREFIX/share/applications/ with the
// program's desktop entry. It runs after the program has ended, so what it
// would fail on is checked first, while the program still runs: a copy run
// from a build folder, a prefix this user may not write (an installation
// made by root, a read-only file system) or a disk without room for the
// update is refused before anything starts.
#ifndef QUORVEL_UPDATER_INSTALLATION_H_
#define QUORVEL_UPDATER_INSTALLATION_H_

#include <cstdint>
#include <filesystem>
#include <string>

#include "util/result.h"

namespace quorvel {

struct Installation {
  std::filesystem::path prefix;
  std::filesystem::path program;  // prefix/bin/quorvel-pro
};

// The installation `program` (the running program's resolved path) is part
// of; an English text saying why when it is none.
Result<Installation, std::string> find_installation(const std::filesystem::path& program);

// Whether this user may put every file of `payload` (an unpacked archive's
// install tree) in place in `installation`: the nearest existing folder of
// each target must be a folder this user may write and search on a writable
// file system, no target may be a folder, and in a folder with the sticky
// bit an existing target must be this user's. Also that `payload` holds the
// program. An English text names the first that fails.
Result<void, std::string> check_replaceable(const Installation& installation,
                                            const std::filesystem::path& payload);

// Whether the file systems of `installation` have room for every file of
// `payload`: the installer copies them all beside the files they replace
// before it replaces any, so each needs its whole size, in blocks, on the
// file system of its folder, and kMinFreeAfterUpdate more stays free there.
// Asked before the program ends for the installer, so that a full disk
// refuses the update while the program still runs. An English text names
// the file system that lacks room and both sizes.
inline constexpr uint64_t kMinFreeAfterUpdate = uint64_t{1} << 20;
Result<void, std::string> check_free_space(const Installation& installation,
                                           const std::filesystem::path& payload);

}  // namespace quorvel

#endif  // QUORVEL_UPDATER_INSTALLATION_H_
