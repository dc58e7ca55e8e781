#include "bridge/answer_script.h"

#include <gtest/gtest.h>

#include "util/json.h"

namespace quorvel {
namespace {

// The JSON text of an object whose compact form is exactly `size` bytes.
std::string object_of_size(size_t size) {
  // {"k":"…"} has 8 bytes around the value.
  return Json({{"k", std::string(size - 8, 'x')}}).dump();
}

// Undoes the escaping of a JSON.parse('…') expression.
std::string unwrap(const std::string& expr) {
  const std::string prefix = "JSON.parse('";
  EXPECT_EQ(expr.rfind(prefix, 0), 0u);
  EXPECT_EQ(expr.substr(expr.size() - 2), "')");
  std::string body = expr.substr(prefix.size(), expr.size() - prefix.size() - 2);
  std::string out;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\\') ++i;
    out += body[i];
  }
  return out;
}

TEST(AnswerScriptTest, ObjectsAboveTheLimitGoThroughJsonParse) {
  const std::string at_limit = object_of_size(10240);
  ASSERT_EQ(at_limit.size(), 10240u);
  EXPECT_EQ(answer_value_expression(at_limit), at_limit);

  const std::string above = object_of_size(10241);
  std::string expr = answer_value_expression(above);
  EXPECT_EQ(unwrap(expr), above);

  const std::string array = Json::array({std::string(20000, 'a')}).dump();
  EXPECT_EQ(unwrap(answer_value_expression(array)), array);
}

TEST(AnswerScriptTest, BackslashesAndQuotesAreEscapedInTheLiteral) {
  const std::string text = Json({{"k", "it's a \\ \"quote\" " + std::string(11000, 'y')}}).dump();
  std::string expr = answer_value_expression(text);
  EXPECT_EQ(unwrap(expr), text);
  EXPECT_EQ(expr.find("it's"), std::string::npos);  // every ' is escaped
}

TEST(AnswerScriptTest, StringsAndScalarsAreAlwaysDirect) {
  const std::string long_string = Json(std::string(50000, 'r')).dump();
  EXPECT_EQ(answer_value_expression(long_string), long_string);
  EXPECT_EQ(answer_value_expression("null"), "null");
  EXPECT_EQ(answer_value_expression("true"), "true");
  EXPECT_EQ(answer_value_expression("42"), "42");
}

TEST(AnswerScriptTest, ScriptCallsTheCallbackOrWarns) {
  std::string script = answer_script(4294967295u, "{\"a\":1}");
  EXPECT_NE(script.find("window.__quorvelCallbacks"), std::string::npos);
  EXPECT_NE(script.find("r[4294967295]"), std::string::npos);
  EXPECT_NE(script.find("f({\"a\":1})"), std::string::npos);
  EXPECT_NE(script.find("console.warn"), std::string::npos);
}

}  // namespace
}  // namespace quorvel
