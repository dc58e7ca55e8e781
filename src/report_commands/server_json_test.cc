/*
 * Tests for the JSON reading and writing rules of server_json.h and for the version stamp taken
 * from a data answer. Each test runs a table of cases through one function, so a new case is one
 * more row, and the message after each assertion names the input that failed.
 */
#include "report_commands/server_json.h"

#include <gtest/gtest.h>

#include "report_commands/data_answer.h"
#include "report_commands/version_stamp.h"

namespace quorvel {
namespace {

// Each text is read with parse_document and written back with write_compact, and must come out
// exactly as given, so any change to number formatting, member order or string escaping shows
// here.
TEST(CompactWritingTest, WritesWhatWasReadInItsOwnCompactForm) {
  struct Case {
    const char* read;
    const char* written;
  } cases[] = {
      {"{ \"b\" : 1,\n  \"a\" : [ 1 , 2 ] }", R"({"b":1,"a":[1,2]})"},
      // A repeated name: its first place, its last value.
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {"85.50", "85.5"},
      {"1E3", "1000.0"},
      {"-0.0", "-0.0"},
      {"1e-7", "1e-07"},
      {"123456789012345678", "123456789012345678"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"18446744073709551615", "18446744073709551615"},
      // Beyond 64 bits an integer is read as the nearest float.
      {"18446744073709551616", "1.8446744073709552e+19"},
      {R"("\u00e9\/")", "\"\xC3\xA9/\""},
      {R"("\u0001\u001F\b\f\n\r\t\"\\")", R"("\u0001\u001f\b\f\n\r\t\"\\")"},
      {"\"\xF0\x9F\x93\xA6\"", "\"\xF0\x9F\x93\xA6\""},
      {R"("\ud83d\udce6")", "\"\xF0\x9F\x93\xA6\""},
  };
  for (const auto& c : cases) {
    auto read = parse_document(c.read);
    ASSERT_TRUE(read) << c.read << ": " << read.error();
    auto written = write_compact(*read);
    ASSERT_TRUE(written) << c.read;
    EXPECT_EQ(*written, c.written) << c.read;
  }
}

TEST(CompactWritingTest, RefusesWhatCannotBeHeldOrWrittenBack) {
  // 513 brackets are one level past the 512 that check_nesting allows, while deep_ok sits exactly
  // at the limit, so together they pin the boundary.
  const std::string deep = std::string(513, '[') + std::string(513, ']');
  const std::string deep_ok = std::string(512, '[') + std::string(512, ']');
  // Brackets inside a string are text, not nesting, so 600 of them must still be read.
  const std::string brackets_in_text = '"' + std::string(600, '[') + '"';
  for (std::string text :
       {std::string("1e400"), std::string("-1e400"), deep, std::string("\"\xff\""),
        std::string("{} {}"), std::string(""), std::string("[1,]")}) {
    EXPECT_FALSE(parse_document(text)) << text.substr(0, 20);
  }
  EXPECT_TRUE(parse_document(deep_ok));
  EXPECT_TRUE(parse_document(brackets_in_text));
}

// server_int keeps the low 32 bits of a 64-bit integer read as signed: 2^32 + 3 leaves 3, 2^31
// wraps to INT32_MIN, and 2^63 - 1 has all low bits set, giving -1; floats, even whole ones, and
// non-numbers give none.
TEST(ServerValuesTest, IntegerAndTextRules) {
  struct Case {
    const char* value;
    std::optional<int32_t> integer;
  } cases[] = {
      {"2024", 2024},
      {"-1", -1},
      {"4294967299", 3},            // 2^32 + 3
      {"2147483648", INT32_MIN},    // 2^31
      {"9223372036854775807", -1},  // 2^63 - 1
      {"9223372036854775808", {}},  // above 2^63 - 1
      {"2024.0", {}},
      {"2.024e3", {}},
      {"\"2024\"", {}},
      {"true", {}},
      {"null", {}},
      {"[2024]", {}},
      {"{}", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(server_int(Json::parse(c.value)), c.integer) << c.value;
  EXPECT_EQ(server_text(Json("abc")), "abc");
  EXPECT_EQ(server_text(Json("")), "");
  EXPECT_EQ(server_text(Json(7)), std::nullopt);
  EXPECT_EQ(server_text(Json(nullptr)), std::nullopt);
}

// Success needs an integer `result` of 0 itself, not a float, a text or a larger integer whose low
// 32 bits are 0; refusal_text takes any string `message`, the empty one too, and otherwise the
// fallback.
TEST(ServerValuesTest, EnvelopeSuccessAndRefusalText) {
  struct Case {
    const char* envelope;
    bool succeeded;
    const char* refusal;
  } cases[] = {
      {R"({"result":0,"message":"OK"})", true, "OK"},
      {R"({"result":0.0})", false, "fallback"},
      {R"({"result":"0","message":""})", false, ""},
      {R"({"result":1,"message":5})", false, "fallback"},
      {R"({"result":4294967296})", false, "fallback"},  // cut to 32 bits it would be 0
      {R"({"message":"Refusé"})", false, "Refusé"},
      {R"([0])", false, "fallback"},
  };
  for (const auto& c : cases) {
    Json envelope = Json::parse(c.envelope);
    EXPECT_EQ(envelope_succeeded(envelope), c.succeeded) << c.envelope;
    EXPECT_EQ(refusal_text(envelope, "fallback"), c.refusal) << c.envelope;
  }
}

// Each document is wrapped in a succeeding envelope as `data`, so only the stamp varies: it exists
// only when `meta.generated_at` is a string at that place.
TEST(VersionStampTest, Md5OfTheGeneratedAtText) {
  EXPECT_EQ(md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5_hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  struct Case {
    const char* document;
    std::optional<std::string> stamp;
  } cases[] = {
      {R"({"meta":{"generated_at":"abc"}})", md5_hex("abc")},
      // The value as parsed: escapes resolved, nothing trimmed.
      {R"({"meta":{"generated_at":" \u00e9 "}})", md5_hex(" \xC3\xA9 ")},
      {R"({"meta":{"generated_at":20250401}})", std::nullopt},
      {R"({"generated_at":"abc"})", std::nullopt},
      {R"([1])", std::nullopt},
  };
  for (const auto& c : cases) {
    auto answer = read_data_answer(std::string(R"({"result":0,"data":)") + c.document + "}");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(version_stamp(answer->generated_at), c.stamp) << c.document;
  }
}

}  // namespace
}  // namespace quorvel
