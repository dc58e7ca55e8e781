/*
 * Registers the page's relaunch command, which starts a new instance, answers the page, then
 * closes the main window so this instance ends.
 */
#include "platform/relaunch.h"
#include "platform/shell_plugins.h"

namespace quorvel {

void add_process_plugin(PluginTable& table) {
  table.add_deferred("plugin:process|relaunch", [](PluginCall call) {
    if (auto started = start_new_instance(); !started)
      return answer(*call.responder, Err(started.error()));
    // The page is answered before the window goes, because once the view is null run_script drops
    // every later script.
    answer(*call.responder, Json(nullptr));
    // Closing the window ends this instance with 0.
    if (GtkWindow* window = call.shell->main_window()) gtk_widget_destroy(GTK_WIDGET(window));
  });
}

}  // namespace quorvel
