/*
 * Tests PoisonMutex. An exception leaving a guard's scope poisons the mutex for every later lock.
 * Exceptions caught inside the scope, or already in flight when the guard was taken, do not poison
 * it. lock blocks until the current holder releases.
 */
#include "state/poison_mutex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace quorvel {
namespace {

TEST(PoisonMutexTest, AnExceptionLeavingAHolderPoisonsTheLockForGood) {
  PoisonMutex<int> m(1);
  {
    auto g = m.lock();
    ASSERT_TRUE(g.ok());
    **g = 2;
  }
  EXPECT_FALSE(m.is_poisoned());

  // The guard is destroyed while a throw started after it was made unwinds, which is what poisons.
  EXPECT_THROW(
      {
        auto g = m.lock();
        ASSERT_TRUE(g.ok());
        throw std::runtime_error("boom");
      },
      std::runtime_error);
  EXPECT_TRUE(m.is_poisoned());
  // Two tries: a refused lock releases the mutex again, so the second try does not block.
  for (int i = 0; i < 2; ++i) {
    auto again = m.lock();
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), "poisoned lock: another task failed inside");
  }
}

TEST(PoisonMutexTest, AnExceptionCaughtInsideTheHolderDoesNotPoison) {
  PoisonMutex<int> m(0);
  {
    auto g = m.lock();
    try {
      throw std::runtime_error("handled");
    } catch (const std::exception&) {
    }
  }
  EXPECT_FALSE(m.is_poisoned());
  // A guard taken while another exception is already in flight poisons only
  // when a new one leaves it.
  try {
    throw std::runtime_error("outer");
  } catch (...) {
    // The guard counts the one exception already in flight when it is made, and dies with the same
    // count, so it does not poison.
    auto g = m.lock();
  }
  EXPECT_FALSE(m.is_poisoned());
}

TEST(PoisonMutexTest, LockWaitsForTheHolder) {
  PoisonMutex<int> m(0);
  auto g = m.lock();
  std::thread other([&] {
    auto g2 = m.lock();
    ASSERT_TRUE(g2.ok());
    **g2 += 1;
  });
  **g = 41;
  { auto released = std::move(g).value(); }
  other.join();
  // After the join, the other thread's write is visible: 41 plus 1.
  EXPECT_EQ(**m.lock(), 42);
}

}  // namespace
}  // namespace quorvel
