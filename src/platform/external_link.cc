#include "platform/external_link.h"

#include <gio/gio.h>

#include <string>

#include "bridge/origin.h"
#include "util/console.h"

namespace quorvel {

void open_external_link(std::string_view uri) {
  const std::string text(uri);
  if (!is_external_link(text)) {
    error_line("link refused: " + text);
    return;
  }
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) {
    error_line("could not open " + text + " in the default browser: " + error->message);
    g_error_free(error);
  }
}

}  // namespace quorvel
