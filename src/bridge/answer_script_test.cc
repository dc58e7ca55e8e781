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

TEST(AnswerScriptTest, ScriptCallsTheCallbackOrWarns) {
  std::string script = answer_script(4294967295u, "{\"a\":1}");
  EXPECT_NE(script.find("window.__quorvelCallbacks"), std::string::npos);
  EXPECT_NE(script.find("r[4294967295]"), std::string::npos);
  EXPECT_NE(script.find("f({\"a\":1})"), std::string::npos);
  EXPECT_NE(script.find("console.warn"), std::string::npos);
}

// The value a script written from a value hands its callback, read back as
// the page would: the literal's escapes undone and the text parsed as JSON.
// A \uXXXX escape of the literal is left for the JSON reader, which reads it
// the same way (non-ASCII characters lie only inside JSON strings).
Json value_in(const std::string& script, bool* through_parse) {
  const size_t start = script.find("){f(") + 4;
  const size_t end = script.rfind(");}else{");
  std::string expr = script.substr(start, end - start);
  *through_parse = expr.rfind("JSON.parse('", 0) == 0;
  if (!*through_parse) return Json::parse(expr);
  std::string body = expr.substr(12, expr.size() - 14), text;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\\' && (body[i + 1] == '\\' || body[i + 1] == '\'')) ++i;
    text += body[i];
  }
  return Json::parse(text);
}

// Whether every escape of the JSON.parse literal in `script` is a
// one-character one (\\ or \'), which the engine reads in its fast pass: a
// \u escape of the literal would send the rest of it the slow way.
bool literal_has_only_short_escapes(const std::string& script) {
  const size_t start = script.find("JSON.parse('") + 12;
  const size_t end = script.rfind("')");
  for (size_t i = start; i < end; ++i) {
    if (script[i] != '\\') continue;
    if (script[i + 1] != '\\' && script[i + 1] != '\'') return false;
    ++i;
  }
  return true;
}

bool is_ascii(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

TEST(AnswerScriptTest, ValueScriptsCarryTheValueInTheFormOfItsJsonText) {
  const std::string odd = "it's \\ \"quoted\"\n\t\x01 café 😀 \xe2\x80\xa8 ";
  const struct {
    const char* what;
    Json value;
    bool through_parse;
  } cases[] = {
      {"small object", {{"a", 1}, {"b", {true, false, nullptr}}}, false},
      {"object at the limit", Json::parse(object_of_size(10240)), false},
      {"object above the limit", Json::parse(object_of_size(10241)), true},
      {"report answer", {{"found", true}, {"data", odd + std::string(20000, 'x') + odd}}, true},
      {"big array of odd texts", Json(std::vector<std::string>(400, odd)), true},
      {"small odd text", {{"k", odd}}, false},
      {"long text alone", Json(std::string(50000, 'r') + odd), false},
      {"numbers", {{"i", -42}, {"u", 18446744073709551615u}, {"f", 1.5}, {"e", 1e300}, {"n", 0.1}}, false},
      {"scalar", Json(7), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto script = value_answer_script(12, c.value);
    ASSERT_TRUE(script.ok()) << script.error();
    EXPECT_TRUE(is_ascii(*script));
    bool through_parse = false;
    EXPECT_EQ(value_in(*script, &through_parse), c.value);
    EXPECT_EQ(through_parse, c.through_parse);
    if (through_parse) {
      EXPECT_TRUE(literal_has_only_short_escapes(*script));
    }
    // Without non-ASCII text it is exactly the script of the value's JSON text.
    if (is_ascii(c.value.dump())) {
      EXPECT_EQ(*script, answer_script(12, c.value.dump()));
    }
  }
}

TEST(AnswerScriptTest, ValueScriptOfAnUnwritableValueErrsWithTheWritersMessage) {
  const Json value = {{"ok", "fine"}, {"bad", {std::string("a\xff") + "b"}}};
  std::string message;
  try {
    (void)value.dump();
  } catch (const Json::exception& e) {
    message = e.what();
  }
  ASSERT_FALSE(message.empty());
  for (const char* text : {"\xc3", "\xed\xa0\x80", "\xc0\xaf", "\xf4\x90\x80\x80"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(value_answer_script(1, Json({{"k", text}})).ok());
  }
  auto script = value_answer_script(1, value);
  ASSERT_FALSE(script.ok());
  EXPECT_EQ(script.error(), message);
}

TEST(AnswerScriptTest, AnswersAboveTheArgumentLimitGoAsTheArgumentOfAFunction) {
  const std::string odd = "l'\u00e9t\u00e9 \"d\u00e9j\u00e0\" \\ 😀";
  const Json at_limit = Json::parse(object_of_size(kArgumentAnswerLimit));
  const Json report = {{"found", true}, {"data", std::string(kArgumentAnswerLimit, 'x') + odd}};
  const Json accented = {{"data", "café" + std::string(kArgumentAnswerLimit, 'x') + odd}};
  const Json text = Json(std::string(kArgumentAnswerLimit, 'y') + odd);  // a string alone too

  const std::string function = argument_answer_function(7);
  EXPECT_NE(function.find("r[7]"), std::string::npos);
  EXPECT_NE(function.find("f(JSON.parse(t))"), std::string::npos);
  EXPECT_NE(function.find("console.warn"), std::string::npos);
  for (const Json* value : {&report, &accented, &text}) {
    auto answer = value_answer(7, *value);
    ASSERT_TRUE(answer.ok());
    ASSERT_TRUE(answer->argument);
    EXPECT_TRUE(answer->script == function);
    const std::string& argument = *answer->argument;
    EXPECT_TRUE(is_ascii(argument));
    EXPECT_EQ(argument.find('\0'), std::string::npos);
    EXPECT_TRUE(Json::parse(argument) == *value);
    // The text the value's own script carries, \u escapes and all.
    EXPECT_TRUE(answer_script(7, argument) == *value_answer_script(7, *value));

    // A text answer, its non-ASCII characters escaped as the scripts have them.
    PageAnswer from_text = text_answer(7, value->dump());
    ASSERT_TRUE(from_text.argument);
    EXPECT_TRUE(from_text.script == function);
    EXPECT_TRUE(*from_text.argument == argument);
  }

  // At the limit the value is in the script, as it always was.
  auto small = value_answer(9, at_limit);
  EXPECT_TRUE(small->script == *value_answer_script(9, at_limit));
  EXPECT_FALSE(small->argument);
  PageAnswer small_text = text_answer(9, at_limit.dump());
  EXPECT_TRUE(small_text.script == answer_script(9, at_limit.dump()));
  EXPECT_FALSE(small_text.argument);

  // A value the writer refuses errs as it does in a script.
  const Json bad = {{"k", std::string(kArgumentAnswerLimit, 'x') + "\xff"}};
  EXPECT_EQ(value_answer(1, bad).error(), value_answer_script(1, bad).error());
}

}  // namespace
}  // namespace quorvel
