/*
 * Workers take tasks from a shared queue under one mutex and run them unlocked. The destructor
 * sets stopping_ and wakes them all, and a worker leaves only once the queue is empty, so queued
 * tasks finish before the joins.
 */
#include "runtime/worker_pool.h"

#include <exception>
#include <string>

#include "util/console.h"

namespace quorvel {

// A count of 0 is taken as one worker.
WorkerPool::WorkerPool(size_t workers) : worker_count_(workers == 0 ? 1 : workers) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& t : threads_) t.join();
}

bool WorkerPool::started() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !threads_.empty();
}

void WorkerPool::spawn(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Threads start under the lock, so two first calls cannot both start a set.
    if (threads_.empty()) start_locked();
    queue_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void WorkerPool::start_locked() {
  threads_.reserve(worker_count_);
  for (size_t i = 0; i < worker_count_; ++i) threads_.emplace_back([this] { work(); });
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, nothing left to run
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // A failing task is confined to itself: the worker serves the next one.
    try {
      task();
    } catch (const std::exception& e) {
      error_line(std::string("task failed: ") + e.what());
    } catch (...) {
      error_line("task failed");
    }
  }
}

}  // namespace quorvel
