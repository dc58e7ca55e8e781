// Where the dispatcher hands asynchronous commands. The shell's runtime
// implements it with its worker pool.
#ifndef QUORVEL_DISPATCH_TASK_RUNNER_H_
#define QUORVEL_DISPATCH_TASK_RUNNER_H_

#include <functional>

namespace quorvel {

class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  // Runs `task` on a worker thread, never on the caller's. Does not wait.
  // Callable from any thread.
  virtual void spawn(std::function<void()> task) = 0;
};

}  // namespace quorvel

#endif  // QUORVEL_DISPATCH_TASK_RUNNER_H_
