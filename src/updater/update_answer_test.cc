/*
 * Tests the endpoint template filling and read_update_answer against a running version of 4.3.1.
 * It covers newer, equal and older offers, the 204 answer, and each malformed field with its exact
 * error text. It also covers a body that fits the byte bound but not the memory budget.
 */
#include "updater/update_answer.h"

#include <gtest/gtest.h>

#include "updater/endpoint.h"

namespace quorvel {
namespace {

// Both placeholders are recognised whether written plainly or percent-encoded, with hex digits in
// either case, and each occurrence is filled. An unknown name or half a placeholder stays as
// written. Filled values are escaped as path segments: "/" becomes %2F, " " becomes %20 and "+"
// becomes %2B.
TEST(EndpointTest, FillsTheTemplatesPlaceholders) {
  struct Case {
    const char* url_template;
    const char* expected;
  };
  const Case cases[] = {
      {"https://u.example/api/app/updates/quorvel-gtk/%7B%7Btarget%7D%7D/"
       "%7B%7Bcurrent_version%7D%7D",
       "https://u.example/api/app/updates/quorvel-gtk/linux-x86_64/4.3.1"},
      {"https://u.example/%7b%7btarget%7d%7d/{{current_version}}",
       "https://u.example/linux-x86_64/4.3.1"},
      // Anything else is kept as written, half a placeholder included.
      {"https://u.example/%7B%7Bother%7D%7D/{{target}/%7B%7B",
       "https://u.example/%7B%7Bother%7D%7D/{{target}/%7B%7B"},
      {"https://u.example/{{target}}{{target}}", "https://u.example/linux-x86_64linux-x86_64"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fill_endpoint(c.url_template, "linux-x86_64", "4.3.1"), c.expected);
  // The values are escaped as path segments.
  EXPECT_EQ(fill_endpoint("https://h/{{target}}/{{current_version}}", "a/b c", "1.0.0+x"),
            "https://h/a%2Fb%20c/1.0.0%2Bx");
  // Only the target's prefix is checked, so the test holds on any Linux architecture.
  EXPECT_TRUE(platform_target().starts_with("linux-"));
}

// Parsed once at start-up; the dereference relies on "4.3.1" being a valid semantic version.
const Version kRunning = *parse_version("4.3.1");

TEST(UpdateAnswerTest, ReadsAnOfferOfANewerVersion) {
  // The signature text is kept whole, line breaks included, for the signature check after the
  // download.
  auto offer = read_update_answer(200, R"({"version": "4.3.2", "notes": "Corrections",
      "pub_date": "2026-12-01T00:00:00Z", "url": "https://u.example/q.tar.gz",
      "signature": "untrusted comment: x\nRUQ\ntrusted comment: y\nZZ\n"})",
                                  kRunning);
  ASSERT_TRUE(offer) << offer.error();
  ASSERT_TRUE(offer->has_value());
  EXPECT_EQ((*offer)->version, "4.3.2");
  EXPECT_EQ((*offer)->notes, "Corrections");
  EXPECT_EQ((*offer)->pub_date, "2026-12-01T00:00:00Z");
  EXPECT_EQ((*offer)->url, "https://u.example/q.tar.gz");
  EXPECT_TRUE((*offer)->signature.starts_with("untrusted comment: x\n"));

  // With pub_date absent and notes null, notes becomes empty and pub_date stays unset.
  auto bare = read_update_answer(
      200, R"({"version":"5.0.0","url":"https://u/a","signature":"s","notes":null})", kRunning);
  ASSERT_TRUE(bare && bare->has_value());
  EXPECT_EQ((*bare)->notes, "");
  EXPECT_FALSE((*bare)->pub_date);
}

TEST(UpdateAnswerTest, NoContentAndOffersNotNewerAreUpToDate) {
  EXPECT_FALSE(read_update_answer(204, "", kRunning)->has_value());
  // 4.3.1-beta is a pre-release of 4.3.1 and so ranks below it in semantic versioning. All four
  // versions give an answer that is neither an error nor an offer.
  for (const char* version : {"4.3.1", "4.3.0", "4.3.1-beta", "1.0.0"}) {
    std::string body =
        std::string(R"({"version":")") + version + R"(","url":"https://u/a","signature":"s"})";
    auto answer = read_update_answer(200, body, kRunning);
    ASSERT_TRUE(answer) << version << ": " << answer.error();
    EXPECT_FALSE(answer->has_value()) << version;
  }
}

TEST(UpdateAnswerTest, RefusesMalformedAnswers) {
  struct Case {
    long status;
    const char* body;
    const char* error;
  };
  // Each case breaks one rule, and only the first failing check of the reading order shows in the
  // error. So a newer version with a bad address still fails, and a body of "{}" with status 500
  // is judged only by its status.
  const Case cases[] = {
      {404, "", "the update endpoint answered HTTP 404"},
      {500, "{}", "the update endpoint answered HTTP 500"},
      {200, "", "the update answer is not JSON"},
      {200, "{\"version\":", "the update answer is not JSON"},
      {200, "[1]", "the update answer is not a JSON object"},
      {200, R"({"url":"https://u/a","signature":"s"})", "the update answer has no `version`"},
      {200, R"({"version":4,"url":"https://u/a","signature":"s"})",
       "the update answer's `version` is not a non-empty text"},
      {200, R"({"version":"4.4.0","signature":"s"})", "the update answer has no `url`"},
      {200, R"({"version":"4.4.0","url":"https://u/a"})", "the update answer has no `signature`"},
      {200, R"({"version":"4.4.0","url":"https://u/a","signature":""})",
       "the update answer's `signature` is not a non-empty text"},
      {200, R"({"version":"4.4.0","url":"https://u/a","signature":"s","notes":7})",
       "the update answer's `notes` is not a text"},
      {200, R"({"version":"4.4.0","url":"https://u/a","signature":"s","pub_date":{}})",
       "the update answer's `pub_date` is not a text"},
      {200, R"({"version":"latest","url":"https://u/a","signature":"s"})",
       "the offered version \"latest\" is not a semantic version"},
      {200, R"({"version":"4.4.0","url":"http://u/a","signature":"s"})",
       "the update archive's address is not an https:// address"},
      {200, R"({"version":"4.4.0","url":"file:///tmp/a","signature":"s"})",
       "the update archive's address is not an https:// address"},
  };
  for (const Case& c : cases) {
    auto answer = read_update_answer(c.status, c.body, kRunning);
    ASSERT_FALSE(answer) << c.body;
    EXPECT_EQ(answer.error(), c.error) << c.body;
  }
}

// An answer under its byte bound that would take many times its size once
// read is refused at its memory budget.
TEST(UpdateAnswerTest, RefusesAnAnswerPastItsMemoryBudget) {
  std::string body = R"({"version":"4.4.0","url":"https://u/a","signature":"s","x":[{})";
  while (body.size() < kMaxAnswerBytes - 4) body += ",{}";
  body += "]}";
  auto answer = read_update_answer(200, body, kRunning);
  ASSERT_FALSE(answer);
  // The expected figure comes from the default budget for this body's own length, as
  // read_update_answer uses it.
  EXPECT_EQ(answer.error(), "the update answer would take more than " +
                                std::to_string(JsonBudget{}.bytes_for(body.size())) +
                                " bytes of memory once read");
}

}  // namespace
}  // namespace quorvel
