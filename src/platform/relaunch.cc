/*
 * Starts a second copy of the running executable, found through the /proc/self/exe link, with only
 * its path as argument and this process's environment and working directory; failures come back as
 * text.
 */
#include "platform/relaunch.h"

#include <glib.h>

#include <filesystem>
#include <system_error>

namespace quorvel {

Result<void, std::string> start_new_instance() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Err("relaunch failed: " + ec.message());
  std::string path = exe.string();
  gchar* argv[] = {path.data(), nullptr};
  GError* error = nullptr;
  // The null environment and working directory make the child inherit this process's, and without
  // G_SPAWN_SEARCH_PATH the absolute path from the link is run as is.
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
    std::string message = "relaunch failed: " + std::string(error->message);
    g_error_free(error);
    return Err(std::move(message));
  }
  return {};
}

}  // namespace quorvel
