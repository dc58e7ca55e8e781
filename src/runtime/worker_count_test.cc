/*
 * Checks the count rule alone over a table of settings, then checks that a default-constructed
 * WorkerPool reads the real environment, with the variable set and restored around each block.
 */
#include "runtime/worker_count.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <thread>

#include "runtime/worker_pool.h"

namespace quorvel {
namespace {

TEST(WorkerCount, APositiveNumberSetsTheCountAnythingElseIsIgnoredWithAWarning) {
  struct Case {
    const char* setting;
    unsigned processors;
    size_t count;
    bool warned;
  };
  // Leading zeros are accepted ("0012" is 12), but a sign, a space or a decimal point makes the
  // whole setting ignored; 1024 is the largest count taken as it stands.
  const Case cases[] = {
      {nullptr, 8, 8, false},
      {nullptr, 0, 1, false},  // an unknown processor count
      {"3", 8, 3, false},
      {"1", 8, 1, false},
      {"0012", 8, 12, false},
      {"1024", 8, 1024, false},
      {"0", 8, 8, true},
      {"-2", 8, 8, true},
      {"", 8, 8, true},
      {"abc", 8, 8, true},
      {"4x", 8, 8, true},
      {" 4", 8, 8, true},
      {"1.5", 8, 8, true},
      {"+4", 6, 6, true},
      {"0", 0, 1, true},
      {"1025", 8, kMaxWorkerThreads, true},
      {"99999999999999999999999999", 8, kMaxWorkerThreads, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "(unset)");
    WorkerCount got = worker_count_for(c.setting, c.processors);
    EXPECT_EQ(got.count, c.count);
    EXPECT_EQ(got.warning.has_value(), c.warned);
    if (got.warning) {
      // Every warning names the variable, so a user can tell which setting was ignored.
      EXPECT_NE(got.warning->find(kWorkerThreadsVariable), std::string::npos);
    }
  }
}

// Sets the variable for one test and restores what was there.
class ScopedWorkerThreads {
 public:
  explicit ScopedWorkerThreads(const char* value) {
    // The old value is copied out because getenv's pointer may not survive a later setenv or
    // unsetenv.
    if (const char* old = getenv(kWorkerThreadsVariable)) old_ = old;
    if (value) {
      setenv(kWorkerThreadsVariable, value, 1);
    } else {
      unsetenv(kWorkerThreadsVariable);
    }
  }
  ~ScopedWorkerThreads() {
    if (old_) {
      setenv(kWorkerThreadsVariable, old_->c_str(), 1);
    } else {
      unsetenv(kWorkerThreadsVariable);
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(WorkerCount, ThePoolTakesTheCountFromTheEnvironment) {
  const unsigned n = std::thread::hardware_concurrency();
  const size_t per_processor = n == 0 ? 1 : n;
  {
    ScopedWorkerThreads unset(nullptr);
    ::testing::internal::CaptureStderr();
    // None of these pools is given a task, so no threads start; the captured error stream shows
    // that an unset variable gives no warning.
    EXPECT_EQ(WorkerPool().worker_count(), per_processor);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
  {
    ScopedWorkerThreads three("3");
    EXPECT_EQ(WorkerPool().worker_count(), 3u);
  }
  {
    ScopedWorkerThreads bad("many");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WorkerPool().worker_count(), per_processor);
    // The warning reaches the error stream with a trailing newline.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "QUORVEL_WORKER_THREADS=\"many\" is not a positive number: ignored, " +
                  std::to_string(per_processor) + " workers (one per logical processor)\n");
  }
}

}  // namespace
}  // namespace quorvel
