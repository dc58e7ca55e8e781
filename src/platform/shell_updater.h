// The self-updater inside the shell: its question and progress dialogs on
// the main thread, its events to the page, and the exit once an installer
// runs. The start-up check is the first task of the async runtime.
#ifndef QUORVEL_PLATFORM_SHELL_UPDATER_H_
#define QUORVEL_PLATFORM_SHELL_UPDATER_H_

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/plugin_table.h"
#include "platform/update_dialogs.h"
#include "updater/updater.h"
#include "util/json.h"

namespace quorvel {

class ShellUpdater final : public UpdaterHost {
 public:
  // `shell` and `transport` outlive the updater.
  ShellUpdater(UpdaterConfig config, ShellHost& shell, HttpTransport& transport);

  // The start-up check. Main thread, once the window exists.
  void start() { updater_.check(); }
  // The page emitted `event`: "updater://check" checks again,
  // "updater://install" installs the offered update. Other events are not
  // the updater's. Main thread.
  void on_page_event(std::string_view event);

  void emit(const std::string& event, const Json& payload) override;
  void ask(const UpdateQuestion& question, std::function<void(bool yes)> answer) override;
  void show_progress(uint64_t received, std::optional<uint64_t> total) override;
  void hide_progress() override;
  void exit_for_installer() override;

 private:
  ShellHost& shell_;
  UpdateProgressWindow progress_;  // main thread only; its Cancel ends the download
  Updater updater_;
};

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_SHELL_UPDATER_H_
