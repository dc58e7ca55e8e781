/*
 * Checks the JSON reading messages: how found_text quotes a refused string with its escapes, and
 * which 64-bit values json_to_i64 accepts or refuses, with its reason.
 */
#include "util/json_read.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(JsonReadTest, FoundStringsAreQuotedWithEscapes) {
  EXPECT_EQ(found_text(Json("a\"b\\c\n")), R"(string "a\"b\\c\n")");
}

TEST(JsonReadTest, SixtyFourBitIntegers) {
  struct {
    const char* json;
    const char* reason;  // null when read
  } cases[] = {
      {"9223372036854775807", nullptr},
      {"-9223372036854775808", nullptr},
      {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"1.5", "invalid type: floating point `1.5`, expected i64"},
      {"\"7\"", "invalid type: string \"7\", expected i64"},
  };
  // Each case is parsed first, so a refusal comes from json_to_i64 and not the parser; an accepted
  // value must equal the parsed Json again, so both ends of the i64 range come back exact.
  for (const auto& c : cases) {
    const Json value = Json::parse(c.json);
    auto n = json_to_i64(value);
    if (c.reason == nullptr) {
      ASSERT_TRUE(n.ok()) << c.json;
      EXPECT_EQ(Json(*n), value) << c.json;
    } else {
      ASSERT_FALSE(n.ok()) << c.json;
      EXPECT_EQ(n.error(), c.reason) << c.json;
    }
  }
}

}  // namespace
}  // namespace quorvel
