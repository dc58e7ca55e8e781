// Restarting the program for the page's process module.
#ifndef QUORVEL_PLATFORM_RELAUNCH_H_
#define QUORVEL_PLATFORM_RELAUNCH_H_

#include <string>

#include "util/result.h"

namespace quorvel {

// Starts a new instance of this program (same executable, same
// environment). The caller then ends this one.
Result<void, std::string> start_new_instance();

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_RELAUNCH_H_
