#include "util/json_budget.h"

#include <gtest/gtest.h>

#include <chrono>

namespace quorvel {
namespace {

TEST(JsonBudgetTest, AMultipleOfTheTextWithAFloorAndACeiling) {
  const JsonBudget defaults;
  EXPECT_EQ(defaults.bytes_for(0), size_t{1} << 20);
  EXPECT_EQ(defaults.bytes_for(6 << 20), (size_t{1} << 20) + (size_t{48} << 20));
  EXPECT_EQ(defaults.bytes_for(size_t{200} << 20), size_t{1} << 30);
  EXPECT_EQ(defaults.bytes_for(SIZE_MAX), size_t{1} << 30);
  EXPECT_EQ((JsonBudget{100, 0, 1000}.bytes_for(SIZE_MAX)), 100u);
  EXPECT_EQ((JsonBudget{2000, 1, 1000}.bytes_for(5)), 1000u);
}

TEST(JsonBudgetTest, ReadsAsTheParserDoes) {
  for (const char* text : {R"({"b":[1,2.5,"é",null,true],"a":{}})", R"("\u00e9")", "-0.0"}) {
    auto read = parse_json(text);
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(read->dump(), Json::parse(text).dump());
  }
  for (const char* text : {"", "{", "[1,]", "{} {}", "\"\xff\"", "1e400"}) {
    auto read = parse_json(text);
    ASSERT_FALSE(read) << text;
    EXPECT_FALSE(read.error().over_budget);
    try {
      const Json parsed = Json::parse(text);
      ADD_FAILURE() << text;
    } catch (const Json::exception& e) {
      EXPECT_EQ(read.error().text, e.what());
    }
  }
}

TEST(JsonBudgetTest, RepeatedNamesKeepTheirFirstPlaceAndLastValue) {
  auto small = parse_json(R"({"a":1,"b":{"c":1,"c":[2]},"a":3})");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->dump(), R"({"a":3,"b":{"c":[2]}})");

  // An object of a million names, the first and the last repeated: found by
  // sorting, not by a search of the object for every name (which would take
  // minutes).
  std::string text = R"({"k0":"first")";
  for (int i = 1; i < 1000000; ++i) text += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
  text += R"(,"k0":"last","k999999":"end"})";
  const auto start = std::chrono::steady_clock::now();
  auto big = parse_json(text, JsonBudget{0, 32});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  ASSERT_TRUE(big) << big.error().text;
  ASSERT_EQ(big->size(), 1000000u);
  EXPECT_EQ(big->begin().key(), "k0");
  EXPECT_EQ(big->front(), "last");
  EXPECT_EQ(big->back(), "end");
}

TEST(JsonBudgetTest, RefusedOnceTheDocumentWouldPassItsBudget) {
  std::string text = "[{}";
  while (text.size() < (1 << 20)) text += ",{}";
  text += "]";
  const JsonBudget budget{0, 4};
  auto read = parse_json(text, budget);
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().over_budget);
  EXPECT_EQ(read.error().budget, budget.bytes_for(text.size()));
  EXPECT_EQ(read.error().text, "the JSON text would take more than " +
                                   std::to_string(budget.bytes_for(text.size())) +
                                   " bytes of memory once read");
  // Given what it takes, it is read.
  EXPECT_TRUE(parse_json(text, JsonBudget{0, 32}));
}

}  // namespace
}  // namespace quorvel
