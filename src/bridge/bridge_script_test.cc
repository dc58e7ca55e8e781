/*
 * Tests ascii_script on short literals and on a large answer_script result.
 */
#include "bridge/bridge_script.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "bridge/answer_script.h"

namespace quorvel {
namespace {

TEST(AsciiScript, EscapesEveryNonAsciiCharacterAsUtf16Units) {
  // An emoji becomes its surrogate pair and U+2028 is escaped as well. Each byte of a broken
  // sequence gives one U+FFFD, and a cut sequence does not swallow the closing quote.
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
  // Replaces the loop's trailing comma, leaving about 20000 bytes of valid JSON.
  json.back() = ']';
  json += "}";
  const std::string script = ascii_script(answer_script(7, json));
  ASSERT_NE(script.find("JSON.parse('"), std::string::npos);
  // Inside the quoted JSON.parse argument, the single quote gains a backslash and every backslash
  // of the JSON text is doubled, so backslash-quote becomes two backslashes and a quote.
  EXPECT_NE(script.find("l\\'\\u00e9t\\u00e9 \\\\\"x\\\\\" \\\\\\\\ y"), std::string::npos);
  EXPECT_TRUE(std::all_of(script.begin(), script.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
}

}  // namespace
}  // namespace quorvel
