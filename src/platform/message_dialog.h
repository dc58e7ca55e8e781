// The native message and question boxes the page's dialog module asks for.
#ifndef QUORVEL_PLATFORM_MESSAGE_DIALOG_H_
#define QUORVEL_PLATFORM_MESSAGE_DIALOG_H_

#include <gtk/gtk.h>

#include <functional>

#include "facilities/dialog_requests.h"

namespace quorvel {

// Shows a box modal to `parent` and returns at once; the main loop keeps
// running. `done` gets true when the user chose OK or yes, false for no,
// cancel, Escape or the window's close button. Return chooses OK or yes.
// Main thread only.
void show_message_dialog(GtkWindow* parent, const MessageRequest& request,
                         std::function<void(bool accepted)> done);

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_MESSAGE_DIALOG_H_
