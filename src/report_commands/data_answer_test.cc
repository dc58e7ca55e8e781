/*
 * Checks read_data_answer against the whole document. whole_document parses with nlohmann after
 * check_nesting; from_document fills a DataAnswer through the envelope readers;
 * expect_read_as_document compares them member by member. The first test feeds `data` values and
 * whole envelopes, including repeated names and a deep nesting that repeats a name at every level.
 * The second reads a generated month of over 5 MiB, with and without repeated names. The third
 * expects read_data_answer, whole_document and parse_document to refuse the same texts with one
 * message.
 */
#include "report_commands/data_answer.h"

#include <gtest/gtest.h>

#include "report_commands/report_month_fixture.h"
#include "report_commands/server_json.h"

namespace quorvel {
namespace {

// The whole document as nlohmann's own reading gives it, members in the
// order received.
Result<Json, std::string> whole_document(std::string_view text) {
  // The nesting check runs before nlohmann, so a text nested too deep fails with check_nesting's
  // message; the refusal test expects that message from the other readers too.
  QUORVEL_TRY(check_nesting(text));
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    // A parse error becomes its exception's what() text, which the refusal test compares verbatim
    // with the reader's.
    return Err(std::string(e.what()));
  }
}

// What the whole document gives through the envelope's readers.
DataAnswer from_document(std::string_view text) {
  auto document = whole_document(text);
  EXPECT_TRUE(document) << document.error();
  DataAnswer a;
  a.succeeded = envelope_succeeded(*document);
  a.message = server_text(member(*document, "message"));
  a.has_data = document->is_object() && document->contains("data");
  // A missing `data` reads as null, so an answer without one gives data_is_null true and data_text
  // "null".
  const Json& data = member(*document, "data");
  a.data_is_null = data.is_null();
  a.data_text = *write_compact(data);
  // server_text keeps only JSON texts, so `"_version":2` gives no version. A `meta` that is not an
  // object, such as an array, gives no generated_at.
  a.version = server_text(member(data, "_version"));
  a.generated_at = server_text(member(member(data, "meta"), "generated_at"));
  return a;
}

// The trace shows the first 120 characters of the failing text. The last check also holds
// parse_document, under its default budget, to nlohmann's own reading.
void expect_read_as_document(std::string_view text) {
  SCOPED_TRACE(std::string(text.substr(0, 120)));
  auto read = read_data_answer(text);
  ASSERT_TRUE(read) << read.error();
  const DataAnswer expected = from_document(text);
  EXPECT_EQ(read->data_text, expected.data_text);
  EXPECT_EQ(read->succeeded, expected.succeeded);
  EXPECT_EQ(read->message, expected.message);
  EXPECT_EQ(read->has_data, expected.has_data);
  EXPECT_EQ(read->data_is_null, expected.data_is_null);
  EXPECT_EQ(read->version, expected.version);
  EXPECT_EQ(read->generated_at, expected.generated_at);
  EXPECT_FALSE(read->write_error);
  EXPECT_EQ(parse_document(text)->dump(), whole_document(text)->dump());
}

TEST(DataAnswerTest, ReadsWhatTheWholeDocumentGives) {
  const char* data[] = {
      "{ \"b\" : 1,\n  \"a\" : [ 1 , 2 ] }",
      // Repeated names: their first place, their last value, at any depth.
      R"({"a":1,"b":2,"a":3})",
      R"({"m":[{"k":1,"j":[],"k":{"z":2,"z":[3]}}],"n":{}})",
      R"({"meta":{"generated_at":"a","generated_at":"b"},"_version":"1","_version":2})",
      R"({"meta":{"generated_at":"a"},"meta":{"x":1}})",
      R"({"meta":{"generated_at":"a"},"meta":5,"_version":"1","m":[],"_version":"2"})",
      // A last value longer than the first, moved ahead of what follows.
      R"({"a":1,"b":{"c":2},"a":{"long":[1,2,3],"x":"yyyy"},"d":[]})",
      R"({"a":"a long first value","b":2,"a":3,"b":[4],"c":5,"a":[6]})",
      // One name written two ways.
      R"({"\u0061":1,"a":2,"\u00e9":3,"é":[4]})",
      R"({"k":{"k":1,"k":2},"k":{"j":{"z":1,"z":2},"j":[{"y":0,"y":{}}]}})",
      "85.50",
      "1E3",
      "1E14",
      "-0.0",
      "1e-7",
      "123456789012345678",
      "-9223372036854775808",
      "18446744073709551615",
      "18446744073709551616",
      R"("\u00e9\/")",
      R"("\u0001\u001F\b\f\n\r\t\"\\")",
      "\"\xF0\x9F\x93\xA6 Aïcha\"",
      R"("\ud83d\udce6")",
      "[]",
      "{}",
      "[[],{},[{}],\"\"]",
      "null",
      "true",
      "false",
      "\"text\"",
      R"({"_version":"2.1","meta":{"generated_at":" \u00e9 ","other":[1]}})",
      R"({"_version":2,"meta":{"generated_at":20250401}})",
      R"({"meta":[{"generated_at":"x"}],"_version":null})",
      R"({"x":{"meta":{"generated_at":"x"},"_version":"x"}})",
      R"({"meta":{"inner":{"generated_at":"x"}},"data":{"_version":"x"}})",
      R"([{"_version":"x","meta":{"generated_at":"x"}}])",
  };
  for (const char* d : data) {
    // Each value goes inside an envelope with spaces and a newline around it, so the compact
    // writing must drop whitespace that the answer carries.
    expect_read_as_document(std::string("{ \"result\": 0, \"message\": \"OK\",\n \"data\": ") + d +
                            " }");
  }
  // Whole envelopes: repeated result, message and data members, result values other than the
  // integer zero, a `data` nested under another name, and answers that are not objects.
  const char* envelopes[] = {
      R"({"data":{"a":1},"data":[2],"result":0})",
      R"({"result":0,"result":1,"data":1})",
      R"({"result":1,"result":0,"data":1})",
      R"({"message":"a","message":5,"result":2})",
      R"({"message":5,"message":"","result":2})",
      R"({"result":0})",
      R"({"result":-0,"data":null})",
      R"({"result":0.0,"data":1})",
      R"({"result":"0","data":1})",
      R"({"result":4294967296,"data":1})",
      R"({"result":{"result":0},"data":1})",
      R"({"other":{"data":{"_version":"x"},"result":0},"data":2})",
      R"({"data":{"data":{"_version":"x"}},"result":0})",
      R"([{"result":0,"data":1}])",
      R"("text")",
      "0",
  };
  for (const char* e : envelopes) expect_read_as_document(e);

  // Every level of a deep nesting repeating a name: folding them one by one
  // would move the text once for each level.
  std::string deep = R"({"payload":")" + std::string(100000, 'x') + R"("})";
  // Each level adds 19 bytes (`{"b":1,"a":` and `,"b":22}`), so 300 levels add 5700 bytes around
  // the payload object of about 100 KB.
  for (int level = 0; level < 300; ++level) deep = R"({"b":1,"a":)" + deep + R"(,"b":22})";
  expect_read_as_document(R"({"result":0,"data":)" + deep + "}");
}

TEST(DataAnswerTest, ARealSizedMonthReadsAsItsDocument) {
  const std::string text = testing::month_answer(50, 400);
  // 5 << 20 is 5242880 bytes, so the month must pass 5 MiB.
  ASSERT_GT(text.size(), size_t{5} << 20);
  expect_read_as_document(text);
  // With a name repeated in `data`, and one in every vendor.
  std::string repeated = text;
  repeated.insert(repeated.find(R"("meta":)"), R"("analytics":null,)");
  // The inserted text is 19 characters long, so the same `,"noted":` now starts at at + 19;
  // stepping by 20 moves past it before the next search.
  for (size_t at = 0; (at = repeated.find(R"(,"noted":)", at)) != std::string::npos; at += 20) {
    repeated.insert(at, R"(,"name":"Autre nom")");
  }
  expect_read_as_document(repeated);
  // The budgeted document is the same, within the same budget (a repeated
  // name sends the data answer's reading to it).
  auto document = parse_document(text);
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(document->dump(), whole_document(text)->dump());
}

TEST(DataAnswerTest, RefusesWhatTheDocumentRefusesWithItsMessage) {
  // 513 opening and 513 closing brackets, a nesting that every reader is expected to refuse.
  const std::string deep = std::string(513, '[') + std::string(513, ']');
  // Texts refused: a truncated text, a number out of range, a trailing comma, two documents, an
  // empty text, bad UTF-8 inside and outside `data`, and a repeated name before a syntax error.
  const char* texts[] = {
      "{\"result\":0,",
      R"({"result":0,"data":1e400})",
      R"({"result":0,"data":{"a":1,}})",
      "{} {}",
      "",
      "{\"data\":\"\xff\"}",
      "{\"other\":\"\xff\",\"data\":1}",
      // A repeated name before a syntax error.
      R"({"data":{"a":{"k":1,"k":2},"b":[1,]}})",
  };
  std::vector<std::string> cases(std::begin(texts), std::end(texts));
  cases.push_back(R"({"data":)" + deep + "}");
  for (const std::string& text : cases) {
    auto read = read_data_answer(text);
    auto document = whole_document(text);
    ASSERT_FALSE(read) << text.substr(0, 40);
    ASSERT_FALSE(document);
    EXPECT_EQ(read.error(), document.error());
    // parse_document must refuse with the same message too, under its default budget.
    EXPECT_EQ(parse_document(text).error(), document.error());
  }
}

}  // namespace
}  // namespace quorvel
