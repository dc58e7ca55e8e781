// Test support: a meeting point for the threads of a concurrency test. Each
// arrival waits until `expected` arrivals have come, or until its timeout,
// and says which. A server that answers only once every request is waiting
// shows that the client sent them all at once, with no timing in the test.
#ifndef QUORVEL_TESTING_RENDEZVOUS_H_
#define QUORVEL_TESTING_RENDEZVOUS_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace quorvel::testing {

class Rendezvous {
 public:
  explicit Rendezvous(size_t expected) : expected_(expected) {}

  // Counts this arrival, then waits for the others. True when all came in
  // time; any thread may call it.
  template <typename Rep, typename Period>
  bool arrive_and_wait(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (++arrived_ == expected_) all_in_.notify_all();
    if (!all_in_.wait_for(lock, timeout, [this] { return arrived_ >= expected_; })) return false;
    met_ = true;
    return true;
  }

  // Whether every arrival was there at once, at least once.
  bool met() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return met_;
  }

  size_t arrived() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return arrived_;
  }

 private:
  const size_t expected_;
  mutable std::mutex mutex_;
  std::condition_variable all_in_;
  size_t arrived_ = 0;
  bool met_ = false;
};

}  // namespace quorvel::testing

#endif  // QUORVEL_TESTING_RENDEZVOUS_H_
