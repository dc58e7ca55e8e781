#include "bridge/page_message.h"

#include <gtest/gtest.h>

#include <set>

namespace quorvel {
namespace {

using Status = ParsedMessage::Status;

class PageMessageTest : public ::testing::Test {
 protected:
  InvokeKey key_ = InvokeKey::generate().value();
  std::string with_key(Json m) {
    m["__invokeKey"] = key_.text();
    return m.dump();
  }
};

TEST_F(PageMessageTest, SplitsTheShellMembersFromTheArguments) {
  ParsedMessage p = parse_page_message(with_key({{"cmd", "get_local_report"},
                                                 {"callback", 4294967295u},
                                                 {"error", 0},
                                                 {"year", 2025},
                                                 {"month", 3}}),
                                       key_);
  ASSERT_EQ(p.status, Status::kOk);
  EXPECT_EQ(p.message.cmd, "get_local_report");
  EXPECT_EQ(p.message.callback, 4294967295u);
  EXPECT_EQ(p.message.error, 0u);
  EXPECT_EQ(p.message.args, Json({{"year", 2025}, {"month", 3}}));
}

TEST_F(PageMessageTest, DropsMessagesWithoutTheRightKey) {
  const Json base = {{"cmd", "get_storage_info"}, {"callback", 1}, {"error", 2}};
  Json wrong = base, absent = base, not_text = base, prefix = base;
  wrong["__invokeKey"] = std::string(32, '0');
  not_text["__invokeKey"] = 7;
  prefix["__invokeKey"] = key_.text().substr(0, 31);
  for (const Json& m : {wrong, absent, not_text, prefix})
    EXPECT_EQ(parse_page_message(m.dump(), key_).status, Status::kWrongKey) << m.dump();
  // The key is checked first: a keyless message with a bad form is dropped too.
  EXPECT_EQ(parse_page_message(R"({"cmd": 3})", key_).status, Status::kWrongKey);
}

TEST_F(PageMessageTest, ReportsMessagesNotOfTheBridgeForm) {
  const std::string keyed = with_key({{"cmd", "x"}, {"callback", 1}, {"error", 2}});
  for (const std::string& text :
       {std::string("not json"), std::string("[1,2]"), std::string("\"text\""),
        with_key({{"callback", 1}, {"error", 2}}),
        with_key({{"cmd", 5}, {"callback", 1}, {"error", 2}}),
        with_key({{"cmd", "x"}, {"callback", -1}, {"error", 2}}),
        with_key({{"cmd", "x"}, {"callback", 4294967296u}, {"error", 2}}),
        with_key({{"cmd", "x"}, {"callback", 1.5}, {"error", 2}}),
        with_key({{"cmd", "x"}, {"callback", 1}})}) {
    ParsedMessage p = parse_page_message(text, key_);
    EXPECT_EQ(p.status, Status::kMalformed) << text;
    EXPECT_FALSE(p.problem.empty());
  }
  EXPECT_EQ(parse_page_message(keyed, key_).status, Status::kOk);
}

TEST_F(PageMessageTest, IsReadWithinAMemoryBudget) {
  // Many small values would take many times their text as a document.
  std::string values = "[{}";
  while (values.size() < (size_t{2} << 20)) values += ",{}";
  values += "]";
  const std::string small_values =
      with_key({{"cmd", "x"}, {"callback", 1}, {"error", 2}}).insert(1, R"("v":)" + values + ",");
  ParsedMessage p = parse_page_message(small_values, key_);
  EXPECT_EQ(p.status, Status::kMalformed);
  EXPECT_NE(p.problem.find("bridge message: the JSON text would take more than"), std::string::npos)
      << p.problem;
  // A report's text passed as a string is no such text.
  Json save = {{"cmd", "save_report_locally"}, {"callback", 1}, {"error", 2},
               {"data", std::string(size_t{6} << 20, 'x')}};
  save["__invokeKey"] = key_.text();
  EXPECT_EQ(parse_page_message(save.dump(), key_).status, Status::kOk);
}

TEST(InvokeKey, IsSixteenFreshRandomBytes) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    InvokeKey key = InvokeKey::generate().value();
    EXPECT_EQ(key.text().size(), 32u);
    EXPECT_EQ(key.text().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_TRUE(key.matches(key.text()));
    seen.insert(key.text());
  }
  EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
}  // namespace quorvel
