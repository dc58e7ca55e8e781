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

TEST_F(PageMessageTest, RefusesACallOfTheWrongFormWhenItsFailureIdCanBeRead) {
  const std::string keyed = with_key({{"cmd", "x"}, {"callback", 1}, {"error", 2}});
  EXPECT_EQ(parse_page_message(keyed, key_).status, Status::kOk);
  for (const std::string& text :
       {with_key({{"callback", 1}, {"error", 2}}),
        with_key({{"cmd", 5}, {"callback", 1}, {"error", 2}}),
        with_key({{"cmd", "x"}, {"callback", -1}, {"error", 2}}),
        with_key({{"cmd", "x"}, {"callback", 4294967296u}, {"error", 2}}),
        with_key({{"cmd", "x"}, {"callback", 1.5}, {"error", 2}}),
        with_key({{"cmd", "x"}, {"error", 2}})}) {
    ParsedMessage p = parse_page_message(text, key_);
    EXPECT_EQ(p.status, Status::kRefused) << text;
    EXPECT_EQ(p.message.error, 2u) << text;
    EXPECT_NE(p.problem.find("bridge message has no"), std::string::npos) << p.problem;
  }
  // No failure id to answer: only the console hears of it.
  for (const std::string& text :
       {std::string("not json"), std::string("[1,2]"), std::string("\"text\""),
        with_key({{"cmd", "x"}, {"callback", 1}}),
        with_key({{"cmd", 5}, {"callback", 1}, {"error", -2}}),
        with_key({{"cmd", 5}, {"callback", 1}, {"error", "2"}})}) {
    ParsedMessage p = parse_page_message(text, key_);
    EXPECT_EQ(p.status, Status::kMalformed) << text;
    EXPECT_FALSE(p.problem.empty());
  }
}

TEST_F(PageMessageTest, RefusesACallItCannotReadWhenItsKeyAndFailureIdCanBeRead) {
  // What the page's JSON.stringify writes for a lone surrogate, as a short
  // argument and at the end of a long one.
  const std::string tail = R"(,"cmd":"test_async_echo","callback":7,"error":8,"__invokeKey":")" +
                           key_.text() + "\"}";
  const std::string lone_small = R"({"value":"a\ud800b")" + tail;
  const std::string lone_long = R"({"value":")" + std::string(300000, 'x') + R"(\ud800")" + tail;
  for (const std::string& text : {lone_small, lone_long}) {
    ParsedMessage p = parse_page_message(text, key_);
    ASSERT_EQ(p.status, Status::kRefused) << text.substr(0, 80);
    EXPECT_EQ(p.message.error, 8u);
    EXPECT_EQ(p.problem.rfind("bridge message is not JSON: ", 0), 0u) << p.problem;
    EXPECT_NE(p.problem.find("surrogate"), std::string::npos) << p.problem;
    EXPECT_LE(p.problem.size(), kMaxProblemBytes);
  }

  // The scan passes over whatever the members before the shell's hold, and
  // takes the last of a repeated name, as the reader does.
  const std::string odd_values =
      R"({"a":"\"}, \"error\": 1","b":[{"c":"]}"},[[]],{}],"d":-1.5e3,"e":null,"error":5,)"
      R"("v":"\udc00","error" : 9 ,"cmd":"x","callback":0,"__invokeKey":")" + key_.text() + "\"}";
  ParsedMessage p = parse_page_message(odd_values, key_);
  EXPECT_EQ(p.status, Status::kRefused);
  EXPECT_EQ(p.message.error, 9u);

  // Without the right key, or without a failure id that is an unsigned
  // 32-bit number written plainly, nothing is answered.
  const std::string start = R"({"value":"\ud800","cmd":"x","callback":1,)";
  const std::string right_key = R"("__invokeKey":")" + key_.text() + "\"";
  for (const std::string& text :
       {start + R"("error":2,"__invokeKey":")" + std::string(32, '0') + "\"}",
        start + R"("error":2})",
        start + R"("error":-2,)" + right_key + "}",
        start + R"("error":4294967296,)" + right_key + "}",
        start + R"("error":02,)" + right_key + "}",
        start + R"("error":2.0,)" + right_key + "}",
        start + R"("error":"2",)" + right_key + "}",
        start + R"("error":2,)" + right_key + R"(,"error":null})",
        R"({"value":"\ud800" "error":2,)" + right_key + "}",  // the scan stops at the fault
        R"(["\ud800",{"error":2,)" + right_key + "}]"}) {
    ParsedMessage q = parse_page_message(text, key_);
    EXPECT_EQ(q.status, Status::kMalformed) << text;
    EXPECT_FALSE(q.problem.empty());
  }
}

TEST_F(PageMessageTest, IsReadWithinAMemoryBudget) {
  // Many small values would take many times their text as a document: the
  // call is refused with the budget's text.
  std::string values = "[{}";
  while (values.size() < (size_t{2} << 20)) values += ",{}";
  values += "]";
  const std::string small_values =
      with_key({{"cmd", "x"}, {"callback", 1}, {"error", 2}}).insert(1, R"("v":)" + values + ",");
  ParsedMessage p = parse_page_message(small_values, key_);
  EXPECT_EQ(p.status, Status::kRefused);
  EXPECT_EQ(p.message.error, 2u);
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
