// A mutex that owns its value and is poisoned for good when a holder leaves
// with an exception: the value may then be half-changed, so every later lock
// fails instead of handing it out.
#ifndef QUORVEL_STATE_POISON_MUTEX_H_
#define QUORVEL_STATE_POISON_MUTEX_H_

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "util/result.h"

namespace quorvel {

inline constexpr const char* kPoisonedLockText = "poisoned lock: another task failed inside";

template <typename T>
class PoisonMutex {
 public:
  explicit PoisonMutex(T value) : value_(std::move(value)) {}
  PoisonMutex(const PoisonMutex&) = delete;
  PoisonMutex& operator=(const PoisonMutex&) = delete;

  // Access to the value while the lock is held. Destroyed during the
  // unwinding of an exception, it poisons the mutex.
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), exceptions_(other.exceptions_) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() {
      if (owner_ == nullptr) return;
      if (std::uncaught_exceptions() > exceptions_) owner_->poisoned_.store(true);
      owner_->mutex_.unlock();
    }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class PoisonMutex;
    explicit Guard(PoisonMutex* owner) : owner_(owner), exceptions_(std::uncaught_exceptions()) {}
    PoisonMutex* owner_;
    int exceptions_;
  };

  // Waits for the lock. Fails with kPoisonedLockText, the lock released
  // again, when an earlier holder failed inside.
  Result<Guard, std::string> lock() {
    mutex_.lock();
    if (poisoned_.load()) {
      mutex_.unlock();
      return Err(std::string(kPoisonedLockText));
    }
    return Guard(this);
  }

  bool is_poisoned() const { return poisoned_.load(); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_;
};

}  // namespace quorvel

#endif  // QUORVEL_STATE_POISON_MUTEX_H_
