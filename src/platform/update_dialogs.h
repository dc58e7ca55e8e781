// The updater's native dialogs: the question before an installation and the
// download's progress. Main thread only.
#ifndef QUORVEL_PLATFORM_UPDATE_DIALOGS_H_
#define QUORVEL_PLATFORM_UPDATE_DIALOGS_H_

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "updater/updater.h"

namespace quorvel {

// Shows the Yes/No question modal to `parent` and returns at once; the main
// loop keeps running. `answer` gets true for Yes, false for No or a closed
// dialog.
void ask_update_question(GtkWindow* parent, const UpdateQuestion& question,
                         std::function<void(bool yes)> answer);

// A small window over the main one with a progress bar, the figures of the
// download and a Cancel button. Not modal: the page stays usable while the
// download runs.
class UpdateProgressWindow {
 public:
  // `cancel` runs on the main thread when the user presses Cancel.
  explicit UpdateProgressWindow(std::function<void()> cancel) : cancel_(std::move(cancel)) {}

  // Shows it, or updates the one shown.
  void show(GtkWindow* parent, uint64_t received, std::optional<uint64_t> total);
  void hide();

 private:
  static void on_cancel(GtkButton* button, gpointer self);

  std::function<void()> cancel_;
  GtkWidget* window_ = nullptr;
  GtkWidget* bar_ = nullptr;
  GtkWidget* figures_ = nullptr;
};

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_UPDATE_DIALOGS_H_
