/*
 * Opens links outside the program through GIO's default handler for the URI's scheme, after the
 * opening rule is checked. Failures go to the error stream, not to a caller.
 */
#include "platform/external_link.h"

#include <gio/gio.h>

#include "facilities/open_rule.h"
#include "util/console.h"

namespace quorvel {

Result<void, std::string> launch_default_handler(const std::string& text) {
  GError* error = nullptr;
  // On failure GIO sets error; its message is copied into the result text before it is freed.
  if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) {
    std::string message = "could not open " + text + " with its default handler: " + error->message;
    g_error_free(error);
    return Err(std::move(message));
  }
  return {};
}

void open_external_link(std::string_view uri) {
  const std::string text(uri);
  if (!may_open_with_system(text)) {
    error_line("link refused: " + text);
    return;
  }
  if (auto opened = launch_default_handler(text); !opened) error_line(opened.error());
}

}  // namespace quorvel
