/*
 * Confirms that the window "main" exists after set-up, or fails the start-up with an error.
 */
#include "main/setup_hook.h"

#include "util/console.h"

namespace quorvel {

Result<void, std::string> setup_hook(AppHandle& app) {
  if (!app.has_window("main")) return Err(std::string("window `main` not found"));
  console_line("✅ Application prête");
  return {};
}

}  // namespace quorvel
