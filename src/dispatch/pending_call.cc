/*
 * Holds one asynchronous call for a body that answers later. answer settles at most once, resume
 * sends a step back to the runner, and run_guarded turns an exception into an internal-error
 * answer.
 */
#include "dispatch/pending_call.h"

#include <exception>

#include "util/console.h"

namespace quorvel {

PendingCall::PendingCall(CommandCall call, TaskRunner& runner)
    : call_(std::move(call)), runner_(runner) {}

void PendingCall::answer(const CommandResult& result) {
  // exchange lets the first caller win across threads; any later answer is dropped, including one
  // a throw sends after a real answer.
  if (answered_.exchange(true)) return;
  quorvel::answer(*call_.responder, result);
}

void PendingCall::resume(std::shared_ptr<PendingCall> self, std::function<void()> step) {
  // The runner is taken before self is moved into the task, since self is empty after the move.
  TaskRunner& runner = self->runner_;
  runner.spawn([self = std::move(self), step = std::move(step)] { self->run_guarded(step); });
}

void PendingCall::run_guarded(const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& e) {
    error_line("command " + call_.name + " failed: " + e.what());
    answer(Err("Erreur interne: " + std::string(e.what())));
  } catch (...) {
    error_line("command " + call_.name + " failed");
    answer(Err(std::string("Erreur interne: erreur inconnue")));
  }
}

}  // namespace quorvel
