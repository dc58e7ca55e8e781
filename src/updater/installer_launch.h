// Starts the update's installer as a process of its own that outlives this
// one: its own session, no parent to wait for it, standard input, output and
// error on /dev/null (the installer writes its own log), no descriptor of
// this process, the default signal dispositions.
#ifndef QUORVEL_UPDATER_INSTALLER_LAUNCH_H_
#define QUORVEL_UPDATER_INSTALLER_LAUNCH_H_

#include <filesystem>
#include <string>
#include <vector>

#include "util/result.h"

namespace quorvel {

// Returns once the installer's program has been started (exec succeeded) or
// has failed to start, with the reason.
Result<void, std::string> start_detached(const std::filesystem::path& program,
                                         const std::vector<std::string>& args);

}  // namespace quorvel

#endif  // QUORVEL_UPDATER_INSTALLER_LAUNCH_H_
