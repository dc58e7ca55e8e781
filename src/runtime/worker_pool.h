// The async runtime: a pool of worker threads that runs the tasks handed to
// it, such as the asynchronous commands. The threads start with the first
// task, so a program that never hands one over never starts them.
//
// Threads: spawn() and started() may be called from any thread (the shell
// calls spawn() on the main thread, from invoke_handler); each task runs on
// one of the pool's own threads; the destructor runs on the thread that owns
// the pool, never on a worker.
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
  // Starts the workers; called with mutex_ held.
  void start_locked();
  // The loop of each worker thread: takes the next task under mutex_ and
  // runs it without the lock.
  void work();

  const size_t worker_count_;  // fixed at construction: read without the lock

  // Guards queue_, threads_ and stopping_, which the callers of spawn(),
  // started() and the destructor share with the workers.
  mutable std::mutex mutex_;
  // Signalled, after the change and outside mutex_, when a task is queued
  // (one worker) or the pool stops (all of them).
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;  // tasks not yet taken, oldest first
  std::vector<std::thread> threads_;         // empty until the first spawn()
  bool stopping_ = false;                    // set once, by the destructor
};

}  // namespace quorvel

#endif  // QUORVEL_RUNTIME_WORKER_POOL_H_
