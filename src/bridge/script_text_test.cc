#include "bridge/script_text.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "bridge/answer_script.h"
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
  // EXPECT rather than ASSERT because this helper returns a value; a bad prefix or suffix is
  // reported and the unwrapping still goes on.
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

TEST(AnswerValueExpression, ObjectsAboveTheLimitGoThroughJsonParse) {
  const std::string at_limit = object_of_size(10240);
  ASSERT_EQ(at_limit.size(), 10240u);
  // Exactly 10240 bytes stays direct; the next test value, one byte longer, must switch to
  // JSON.parse.
  EXPECT_EQ(answer_value_expression(at_limit), at_limit);

  const std::string above = object_of_size(10241);
  std::string expr = answer_value_expression(above);
  EXPECT_EQ(unwrap(expr), above);

  // An array holding one 20000-character string is far above the limit, so arrays take the
  // JSON.parse form as objects do.
  const std::string array = Json::array({std::string(20000, 'a')}).dump();
  EXPECT_EQ(unwrap(answer_value_expression(array)), array);
}

TEST(AnswerValueExpression, BackslashesAndQuotesAreEscapedInTheLiteral) {
  const std::string text = Json({{"k", "it's a \\ \"quote\" " + std::string(11000, 'y')}}).dump();
  std::string expr = answer_value_expression(text);
  EXPECT_EQ(unwrap(expr), text);
  EXPECT_EQ(expr.find("it's"), std::string::npos);  // every ' is escaped
}

TEST(AnswerValueExpression, StringsAndScalarsAreAlwaysDirect) {
  // 50000 characters plus two quotes: a string stays direct whatever its length.
  const std::string long_string = Json(std::string(50000, 'r')).dump();
  EXPECT_EQ(answer_value_expression(long_string), long_string);
  EXPECT_EQ(answer_value_expression("null"), "null");
  EXPECT_EQ(answer_value_expression("true"), "true");
  EXPECT_EQ(answer_value_expression("42"), "42");
}

TEST(AsciiScript, EscapesEveryNonAsciiCharacterAsUtf16Units) {
  const std::pair<std::string, std::string> cases[] = {
      {"f(\"abc\");", "f(\"abc\");"},
      {"\"é\"", "\"\\u00e9\""},
      {"'Marché d\\'Adjamé'", "'March\\u00e9 d\\'Adjam\\u00e9'"},
      {"\"€ n°\"", "\"\\u20ac n\\u00b0\""},
      {"\"😀\"", "\"\\ud83d\\ude00\""},
      {"\"\xe2\x80\xa8\"", "\"\\u2028\""},  // a line separator
      {"\"a\xff"
       "b\"",
       "\"a\\ufffdb\""},            // not UTF-8
      {"\"\xc3\"", "\"\\ufffd\""},  // cut sequence: the quote is kept
      {"\"\xe2\x82\"", "\"\\ufffd\\ufffd\""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ascii_script(in), out) << in;
}

TEST(AsciiScript, KeepsBigParsedAnswersWhole) {
  // The parsed form of a big object, with quotes, backslashes and accents.
  std::string json = "{\"items\":[";
  while (json.size() < 20000) json += "{\"t\":\"l'été \\\"x\\\" \\\\ y\"},";
  // Replaces the comma after the last element, closing the array.
  json.back() = ']';
  json += "}";
  const std::string script = ascii_script(answer_script(7, json));
  ASSERT_NE(script.find("JSON.parse('"), std::string::npos);
  EXPECT_NE(script.find("l\\'\\u00e9t\\u00e9 \\\\\"x\\\\\" \\\\\\\\ y"), std::string::npos);
  EXPECT_TRUE(std::all_of(script.begin(), script.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
}

}  // namespace
}  // namespace quorvel
