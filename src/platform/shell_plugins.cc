/*
 * Builds the shell's plugin table from the event, dialog and process facilities.
 */
#include "platform/shell_plugins.h"

namespace quorvel {

PluginTable shell_plugin_table() {
  PluginTable table;
  add_event_plugin(table);
  add_dialog_plugin(table);
  add_process_plugin(table);
  return table;
}

}  // namespace quorvel
