// The hook the shell calls once, after the window "main" and its web view
// exist and before the message loop runs.
#ifndef QUORVEL_MAIN_SETUP_HOOK_H_
#define QUORVEL_MAIN_SETUP_HOOK_H_

#include <string>

#include "platform/shell.h"
#include "util/result.h"

namespace quorvel {

// Checks that the window "main" exists and writes "✅ Application prête".
Result<void, std::string> setup_hook(AppHandle& app);

}  // namespace quorvel

#endif  // QUORVEL_MAIN_SETUP_HOOK_H_
