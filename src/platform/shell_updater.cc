/*
 * Connects the updater to the shell. Updater work is spawned on the shell's task runner, its
 * events reach the page through emit_to_page, and its dialogs and final exit are posted to the
 * main thread, where GTK and the progress window must run. Page events choose between checking and
 * installing.
 */
#include "platform/shell_updater.h"

#include <unistd.h>

#include <cstdio>

#include "platform/main_thread.h"

namespace quorvel {

// progress_ is built before updater_, yet its Cancel callback only runs on a click, long after
// both exist.
ShellUpdater::ShellUpdater(UpdaterConfig config, ShellHost& shell, HttpTransport& transport)
    : shell_(shell),
      progress_([this] { updater_.cancel(); }),
      updater_(
          std::move(config), *this,
          [&shell](std::function<void()> task) { shell.task_runner().spawn(std::move(task)); },
          transport) {}

void ShellUpdater::on_page_event(std::string_view event) {
  if (event == "updater://check") updater_.check();
  if (event == "updater://install") updater_.install();
}

void ShellUpdater::emit(const std::string& event, const Json& payload) {
  shell_.emit_to_page(event, payload);
}

void ShellUpdater::ask(const UpdateQuestion& question, std::function<void(bool yes)> answer) {
  // The question is copied and the answer moved into the task, since ask may be called from a
  // worker thread.
  post_to_main([this, question, answer = std::move(answer)]() mutable {
    ask_update_question(shell_.main_window(), question, std::move(answer));
  });
}

void ShellUpdater::show_progress(uint64_t received, std::optional<uint64_t> total) {
  post_to_main([this, received, total] { progress_.show(shell_.main_window(), received, total); });
}

void ShellUpdater::hide_progress() {
  post_to_main([this] { progress_.hide(); });
}

void ShellUpdater::exit_for_installer() {
  // Queued after the last status event, so the page is told first.
  post_to_main([] {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
  });
}

}  // namespace quorvel
