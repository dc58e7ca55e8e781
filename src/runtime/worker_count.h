// How many workers the async runtime starts: one per logical processor,
// unless the environment variable QUORVEL_WORKER_THREADS asks for another
// count.
#ifndef QUORVEL_RUNTIME_WORKER_COUNT_H_
#define QUORVEL_RUNTIME_WORKER_COUNT_H_

#include <cstddef>
#include <optional>
#include <string>

namespace quorvel {

inline constexpr char kWorkerThreadsVariable[] = "QUORVEL_WORKER_THREADS";
// A larger count is taken as this one: each worker is a thread, and a typing
// slip must not make the runtime fail to start them.
inline constexpr size_t kMaxWorkerThreads = 1024;

struct WorkerCount {
  size_t count;
  // Why the setting was not taken as it stands; none when it was, or unset.
  std::optional<std::string> warning;
};

// The rule, for the variable's value (null when unset) and the number of
// logical processors (0 when unknown, taken as 1). Only a positive decimal
// number, digits alone, counts; anything else gives one worker per processor
// and a warning.
WorkerCount worker_count_for(const char* setting, unsigned processors);

// The rule applied to this process's environment; a warning goes to the
// error stream. Called once, when the runtime is made on the main thread.
size_t configured_worker_count();

}  // namespace quorvel

#endif  // QUORVEL_RUNTIME_WORKER_COUNT_H_
