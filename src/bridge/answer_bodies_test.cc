/*
 * Tests AnswerBodies with fixed time points passed in, so ages are exact. The tests check that
 * tokens are distinct 32-digit lowercase hex and that a body is taken once. They also check that
 * bodies past kAnswerMaxAge are neither taken nor kept, that clear drops all, and that the byte
 * bound refuses bodies until room is freed.
 */
#include "bridge/answer_bodies.h"

#include <gtest/gtest.h>

#include <set>

namespace quorvel {
namespace {

using Clock = AnswerBodies::Clock;

bool is_token(const std::string& token) {
  if (token.size() != 32) return false;
  for (char c : token)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

TEST(AnswerBodies, EachBodyIsGivenOutOnceUnderItsOwnToken) {
  AnswerBodies bodies;
  const Clock::time_point t = Clock::now();
  std::set<std::string> tokens;
  for (int i = 0; i < 100; ++i) {
    auto token = bodies.keep("body " + std::to_string(i), t);
    ASSERT_TRUE(token);
    EXPECT_TRUE(is_token(*token)) << *token;
    tokens.insert(*token);
  }
  EXPECT_EQ(tokens.size(), 100u);

  auto first = bodies.keep("{\"a\":1}", t);
  ASSERT_TRUE(first);
  EXPECT_EQ(bodies.take(*first, t), "{\"a\":1}");
  EXPECT_EQ(bodies.take(*first, t), std::nullopt);  // once
  for (const char* other : {"", "0", "0123456789abcdef0123456789abcdef", "../index.html"})
    EXPECT_EQ(bodies.take(other, t), std::nullopt) << other;
  // "body 0" to "body 9" are 6 bytes and the other ninety are 7, so 100 * 7 - 10 = 690; the taken
  // body no longer counts.
  EXPECT_EQ(bodies.kept_bytes(), 100 * std::string("body 00").size() - 10);
}

TEST(AnswerBodies, BodiesAreKeptAtMostTheirAgeAndDroppedWithThePage) {
  AnswerBodies bodies;
  const Clock::time_point t = Clock::now();
  auto old_one = bodies.keep("old", t);
  auto young = bodies.keep("young", t + std::chrono::seconds(30));
  ASSERT_TRUE(old_one && young);

  // At its age a body is still given; past it, neither taken nor kept.
  auto at_age = bodies.keep("at its age", t);
  EXPECT_EQ(bodies.take(*at_age, t + kAnswerMaxAge), "at its age");
  EXPECT_TRUE(bodies.expire(t + kAnswerMaxAge + std::chrono::seconds(1)));
  EXPECT_EQ(bodies.take(*old_one, t), std::nullopt);
  // Only "young" (5 bytes, kept at t + 30 s and so 31 s old at t + 61 s) survives the expire.
  EXPECT_EQ(bodies.kept_bytes(), 5u);
  EXPECT_EQ(bodies.take(*young, t + kAnswerMaxAge + std::chrono::seconds(31)), std::nullopt);
  EXPECT_FALSE(bodies.expire(t));

  auto dropped = bodies.keep("dropped", t);
  bodies.clear();
  EXPECT_EQ(bodies.take(*dropped, t), std::nullopt);
  EXPECT_EQ(bodies.kept_bytes(), 0u);
}

TEST(AnswerBodies, BodiesPastTheBoundAreNotKept) {
  AnswerBodies bodies(1000);
  auto half = bodies.keep(std::string(500, 'x'));
  ASSERT_TRUE(half);
  // 500 kept leaves 500 of the 1000, so 501 is refused while exactly 500 fits, after which not
  // even one byte does.
  EXPECT_EQ(bodies.keep(std::string(501, 'y')), std::nullopt);
  auto rest = bodies.keep(std::string(500, 'z'));
  ASSERT_TRUE(rest);
  EXPECT_EQ(bodies.keep("1"), std::nullopt);
  ASSERT_TRUE(bodies.take(*half));
  EXPECT_TRUE(bodies.keep("1"));
}

}  // namespace
}  // namespace quorvel
