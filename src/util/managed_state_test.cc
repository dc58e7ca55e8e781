/*
 * Tests ManagedState with a Counter that counts its live instances, so the refusal of a second
 * value of a type and the release of the kept one when the container goes can both be seen.
 */
#include "util/managed_state.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

struct Counter {
  explicit Counter(int* alive) : alive(alive) { ++*alive; }
  ~Counter() { --*alive; }
  int* alive;
};

TEST(ManagedState, KeepsOneValuePerTypeUntilItGoes) {
  int alive = 0;
  {
    ManagedState managed;
    EXPECT_EQ(managed.find<Counter>(), nullptr);
    auto first = std::make_unique<Counter>(&alive);
    Counter* kept = first.get();
    EXPECT_TRUE(managed.manage(std::move(first)));
    EXPECT_TRUE(managed.manage(std::make_unique<std::string>("texte")));

    // A second value of a managed type is refused; the first stays.
    EXPECT_FALSE(managed.manage(std::make_unique<Counter>(&alive)));
    // The refused Counter was destroyed inside manage, so only the first is alive.
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(managed.find<Counter>(), kept);
    EXPECT_EQ(&managed.get<Counter>(), kept);
    EXPECT_EQ(managed.get<std::string>(), "texte");
    EXPECT_EQ(managed.find<int>(), nullptr);
  }
  // Leaving the scope destroyed the container, and with it the kept Counter.
  EXPECT_EQ(alive, 0);
}

TEST(ManagedStateDeathTest, AskingForAStateNeverManagedIsAProgrammingError) {
  ManagedState managed;
  EXPECT_DEATH(managed.get<int>(), "managed state: no .* was managed");
}

}  // namespace
}  // namespace quorvel
