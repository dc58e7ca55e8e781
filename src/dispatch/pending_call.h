// An asynchronous call that its body answers itself, later, possibly from
// another worker: the body may start a wait (a network request) and return,
// so that no worker is held while the call waits.
#ifndef QUORVEL_DISPATCH_PENDING_CALL_H_
#define QUORVEL_DISPATCH_PENDING_CALL_H_

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "dispatch/command_call.h"
#include "dispatch/command_result.h"
#include "dispatch/task_runner.h"

namespace quorvel {

class PendingCall {
 public:
  // `runner` must outlive the call (the runtime lives as long as the process).
  PendingCall(CommandCall call, TaskRunner& runner);
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;

  const CommandCall& call() const { return call_; }
  // The managed state of type T, such as AppState.
  template <typename T>
  T& state() const {
    return call_.state<T>();
  }

  // Settles the call; only the first answer counts. Any thread.
  void answer(const CommandResult& result);

  // Runs `step` on a worker: where a body goes on after a wait, called from
  // the thread that ended the wait. Any thread. An exception leaving `step`
  // is confined to this call and answered "Erreur interne: " + its text.
  static void resume(std::shared_ptr<PendingCall> self, std::function<void()> step);

  // Runs `step` here with the same confinement.
  void run_guarded(const std::function<void()>& step);

 private:
  CommandCall call_;
  TaskRunner& runner_;
  std::atomic<bool> answered_{false};
};

}  // namespace quorvel

#endif  // QUORVEL_DISPATCH_PENDING_CALL_H_
