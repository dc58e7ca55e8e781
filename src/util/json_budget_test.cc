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
  for (const char* text :
       {"", "{", "[1,]", "{} {}", "\"\xff\"", "1e400", "\xEF\xBB", "\xEF\xBB\xBF [tru", "\"\\u12\"",
        "{\"a\" 1}", "[1 2]", "-", "\"a\x01\"", "{\"a\":1,}", "[]]"}) {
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

// nlohmann's own message for `text`.
std::string parser_message(const std::string& text) {
  try {
    const Json parsed = Json::parse(text);
  } catch (const Json::exception& e) {
    return e.what();
  }
  return "";
}

// The text quoted after `mark` in `message`, up to its last quote mark.
std::string_view quoted(std::string_view message, std::string_view mark) {
  const size_t from = message.find(mark);
  if (from == std::string_view::npos) return {};
  const size_t start = from + mark.size();
  return message.substr(start, message.rfind('\'') - start);
}

// A syntax error after a long run of blanks, brackets or literals, or in a
// long text or number, gives nlohmann's message, place and all, with only
// the end of its quote of the text, after "...": nlohmann's own would quote
// the whole run, each control byte as 8 bytes.
TEST(JsonBudgetTest, ASyntaxErrorQuotesOnlyTheLastBytesRead) {
  const std::string run(3000, '\t');
  std::string brackets = "[";
  for (int i = 0; i < 1000; ++i) brackets += "{},";
  const struct {
    std::string text;
    const char* mark;  // before the quote
  } cases[] = {
      {run + "?", "last read: '"},
      {"{\"a\":1" + std::string(3000, '\r') + "?", "last read: '"},
      {"\xEF\xBB\xBF" + run + "?", "last read: '"},
      {brackets + "?", "last read: '"},
      {"[" + std::string(3000, ' ') + "tru", "last read: '"},
      {"[true" + std::string(3000, '\n') + ",nul]", "last read: '"},
      {"\"" + std::string(3000, 'x') + "\x01\"", "last read: '"},
      {"\"" + std::string(3000, 'x') + "\xc3\xa9\xff\"", "last read: '"},
      {"{\"" + std::string(3000, 'k') + "\"" + run + "?", "last read: '"},
      {"[" + std::string(3000, '7') + "e999]", "parsing '"},
      {"[" + std::string(3000, '7') + "]", "parsing '"},
      {"[1." + std::string(3000, '0') + "x]", "last read: '"},
      {"[\n\n\"" + std::string(3000, 'x'), "last read: '"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    auto read = parse_json(c.text);
    ASSERT_FALSE(read);
    const std::string& ours = read.error().text;
    const std::string theirs = parser_message(c.text);
    EXPECT_LT(ours.size(), 512u) << ours;
    ASSERT_GT(theirs.size(), 3000u);
    const std::string_view quote = quoted(ours, c.mark);
    ASSERT_EQ(quote.substr(0, 3), "...") << ours;
    EXPECT_EQ(ours.substr(0, ours.find(c.mark)), theirs.substr(0, theirs.find(c.mark)));
    EXPECT_EQ(ours.substr(ours.rfind('\'')), theirs.substr(theirs.rfind('\'')));
    const std::string_view their_quote = quoted(theirs, c.mark);
    EXPECT_EQ(their_quote.substr(their_quote.size() - (quote.size() - 3)), quote.substr(3));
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
