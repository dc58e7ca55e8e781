/*
 * Turns the worker-thread setting into a count and an optional warning, and applies that rule to
 * the environment for the runtime.
 */
#include "runtime/worker_count.h"

#include <cstdlib>
#include <thread>

#include "util/console.h"

namespace quorvel {

WorkerCount worker_count_for(const char* setting, unsigned processors) {
  const size_t fallback = processors == 0 ? 1 : processors;
  if (setting == nullptr) return {fallback, std::nullopt};

  const std::string text(setting);
  size_t value = 0;
  bool digits = !text.empty();
  for (char c : text) {
    if (c < '0' || c > '9') {
      digits = false;
      break;
    }
    // Saturates, so that a long run of digits cannot wrap round.
    value = value > kMaxWorkerThreads ? value : value * 10 + static_cast<size_t>(c - '0');
  }
  const std::string named = std::string(kWorkerThreadsVariable) + "=\"" + text + "\"";
  // Zero, written as "0" or "000", falls back to one worker per processor just as non-digits do.
  if (!digits || value == 0) {
    return {fallback, named + " is not a positive number: ignored, " + std::to_string(fallback) +
                          " workers (one per logical processor)"};
  }
  if (value > kMaxWorkerThreads) {
    return {kMaxWorkerThreads, named + " is more than " + std::to_string(kMaxWorkerThreads) + ": " +
                                   std::to_string(kMaxWorkerThreads) + " workers"};
  }
  return {value, std::nullopt};
}

size_t configured_worker_count() {
  WorkerCount count =
      worker_count_for(std::getenv(kWorkerThreadsVariable), std::thread::hardware_concurrency());
  if (count.warning) error_line(*count.warning);
  return count.count;
}

}  // namespace quorvel
