// The async runtime: a pool of worker threads that runs the tasks handed to
// it, such as the asynchronous commands. The threads start with the first
// task, so a program that never hands one over never starts them.
#ifndef QUORVEL_RUNTIME_WORKER_POOL_H_
#define QUORVEL_RUNTIME_WORKER_POOL_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "dispatch/task_runner.h"
#include "runtime/worker_count.h"

namespace quorvel {

class WorkerPool : public TaskRunner {
 public:
  // By default, the count the environment configures (runtime/worker_count.h).
  explicit WorkerPool(size_t workers = configured_worker_count());
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Lets the workers finish the queued tasks, then joins them. The program
  // never gets here: it ends without waiting for its tasks.
  ~WorkerPool() override;

  // Queues `task`; the first call starts the workers. Tasks run in any order
  // and at the same time. An exception leaving a task is written to the
  // error stream and the worker goes on.
  void spawn(std::function<void()> task) override;

  size_t worker_count() const { return worker_count_; }
  // True once the workers have been started.
  bool started() const;

 private:
  void start_locked();
  void work();

  const size_t worker_count_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

}  // namespace quorvel

#endif  // QUORVEL_RUNTIME_WORKER_POOL_H_
