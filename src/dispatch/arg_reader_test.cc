/*
 * Checks ArgReader's exact rejection texts against JSON parsed from literals: every way a year can
 * fail to be an i32, then the text, flag and list readers on present, absent, null and mistyped
 * keys.
 */
#include "dispatch/arg_reader.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(ArgReaderTest, IntegerArgumentErrors) {
  // Each case holds only the reason; the loop adds the common prefix. Integral floats such as
  // 2025.0 and 2e3 are still rejected as floating point.
  struct Case {
    const char* args;
    const char* reason;
  } cases[] = {
      {R"({})", "command get_local_report missing required key year"},
      {R"({"year":true})", "invalid type: boolean `true`, expected i32"},
      {R"({"year":"2025"})", "invalid type: string \"2025\", expected i32"},
      {R"({"year":2024.5})", "invalid type: floating point `2024.5`, expected i32"},
      {R"({"year":2025.0})", "invalid type: floating point `2025.0`, expected i32"},
      {R"({"year":2e3})", "invalid type: floating point `2000.0`, expected i32"},
      {R"({"year":null})", "invalid type: null, expected i32"},
      {R"({"year":[1]})", "invalid type: sequence, expected i32"},
      {R"({"year":{}})", "invalid type: map, expected i32"},
      {R"({"year":2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"year":-2147483649})", "invalid value: integer `-2147483649`, expected i32"},
  };
  for (const auto& c : cases) {
    Json args = Json::parse(c.args);
    auto year = ArgReader("get_local_report", args).i32("year");
    ASSERT_FALSE(year.ok()) << c.args;
    EXPECT_EQ(year.error(),
              std::string("invalid args `year` for command `get_local_report`: ") + c.reason);
  }
  // The two i32 limits themselves are accepted; one past either end was rejected above as an
  // invalid value.
  Json edges = Json::parse(R"({"a":-2147483648,"b":2147483647})");
  EXPECT_EQ(*ArgReader("x", edges).i32("a"), -2147483648);
  EXPECT_EQ(*ArgReader("x", edges).i32("b"), 2147483647);
}

TEST(ArgReaderTest, TextFlagAndListReaders) {
  // One object serves every check: an empty string, an integer where a boolean is expected, a list
  // with a boolean element, and an explicit null.
  Json args = Json::parse(R"({"data":{"a":1},"s":"","f":1,"b":false,"l":[1,true],"n":null})");
  ArgReader r("cmd", args);
  EXPECT_EQ(r.text("data").error(),
            "invalid args `data` for command `cmd`: invalid type: map, expected a string");
  EXPECT_EQ(*r.text("s"), "");
  EXPECT_EQ(r.flag("f").error(),
            "invalid args `f` for command `cmd`: invalid type: integer `1`, expected a boolean");
  EXPECT_FALSE(*r.flag("b"));
  // The error names the bad element's type and i32, not "a sequence", because the array itself had
  // the right kind.
  EXPECT_EQ(r.optional_i32_list("l").error(),
            "invalid args `l` for command `cmd`: invalid type: boolean `true`, expected i32");
  EXPECT_FALSE(r.optional_i32_list("n")->has_value());
  EXPECT_FALSE(r.optional_i32_list("absent")->has_value());
  // The empty string is shown as "" in the message rather than dropped.
  EXPECT_EQ(r.optional_i32_list("s").error(),
            "invalid args `s` for command `cmd`: invalid type: string \"\", expected a sequence");
  Json list = Json::parse(R"({"l":[3,1]})");
  EXPECT_EQ(**ArgReader("cmd", list).optional_i32_list("l"), (std::vector<int32_t>{3, 1}));
}

}  // namespace
}  // namespace quorvel
