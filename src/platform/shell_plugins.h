// The plugin commands the shell serves, one facility per file. A new
// facility declares its add_*_plugin here and calls it from
// shell_plugin_table().
#ifndef QUORVEL_PLATFORM_SHELL_PLUGINS_H_
#define QUORVEL_PLATFORM_SHELL_PLUGINS_H_

#include <filesystem>

#include "facilities/fs_scope.h"
#include "http/http_transport.h"
#include "platform/plugin_table.h"

namespace quorvel {

// Every facility's commands.
PluginTable shell_plugin_table();

// plugin:event|emit {event, payload?}: hands the event to the page's own
// listeners and answers null.
void add_event_plugin(PluginTable& table);
// plugin:dialog|open {options?}: the native open dialog over the window;
// answers the chosen path, or null when cancelled. plugin:dialog|save, the
// message and question boxes: facilities/dialog_requests.h.
void add_dialog_plugin(PluginTable& table);
// plugin:process|relaunch: starts a new instance, answers null and closes
// the window, which ends this one with exit code 0.
void add_process_plugin(PluginTable& table);

// The facilities of src/facilities (file system within `folders`, HTTP,
// path helpers, opening with the system), and the refused facilities.
// Added once the run knows the folders; `network` outlives the table.
void add_facility_plugins(PluginTable& table, const ScopeFolders& folders,
                          HttpTransport& network);

// The file-system scope's folders: $APP is `app_dir`, the documents and
// downloads folders are the user's XDG folders.
ScopeFolders user_scope_folders(const std::filesystem::path& app_dir);

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_SHELL_PLUGINS_H_
