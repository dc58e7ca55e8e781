// The native file-open and file-save dialogs the page's dialog module asks for.
#ifndef QUORVEL_PLATFORM_FILE_DIALOG_H_
#define QUORVEL_PLATFORM_FILE_DIALOG_H_

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "bridge/dialog_options.h"

namespace quorvel {

// Shows a modal single-selection open dialog over `parent` and returns at
// once; the main loop keeps running. `done` gets the chosen path, or none
// when the user cancels.
void open_file_dialog(GtkWindow* parent, const DialogOptions& options,
                      std::function<void(std::optional<std::string> path)> done);

// The same for saving: the user may name a file that does not exist yet, and
// is asked before an existing one is chosen. `start` (a file name, a folder
// or a whole path) is where the dialog starts. Nothing is written.
void save_file_dialog(GtkWindow* parent, const DialogOptions& options,
                      const std::optional<std::string>& start,
                      std::function<void(std::optional<std::string> path)> done);

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_FILE_DIALOG_H_
