#include "facilities/http_fetch.h"

#include <gtest/gtest.h>

#include "facilities/base64.h"
#include "facilities/test_call.h"
#include "testing/loopback_server.h"

namespace quorvel {
namespace {

using ::quorvel::testing::LoopbackServer;
using ::quorvel::testing::RecordedRequest;
using ::quorvel::testing::reply;
using ::quorvel::testing::run_command;
using ::quorvel::testing::ScriptedReply;

Result<FetchRequest, std::string> read(const Json& args) {
  return read_fetch_request(ArgReader("plugin:http|fetch", args));
}

TEST(HttpFetch, OnlyHttpAndHttpsRequestsOfTheRightFormAreSent) {
  const std::pair<Json, const char*> cases[] = {
      {{{"url", "https://example.com/a"}}, nullptr},
      {{{"url", "HTTP://127.0.0.1:8787/"}, {"method", "patch"}}, nullptr},
      {{{"url", "ftp://example.com/a"}}, "the scheme ftp is not allowed (http, https)"},
      {{{"url", "file:///etc/passwd"}}, "is not a URL with a host"},
      {{{"url", "quorvel://localhost/index.html"}}, "the scheme quorvel is not allowed"},
      {{{"url", "https://"}}, "is not a URL with a host"},
      {{{"url", "example.com/a"}}, "is not a URL with a host"},
      {{{"url", 3}}, "invalid type: integer `3`, expected a string"},
      {{{"url", "https://e.com"}, {"method", "GE T"}}, "not an HTTP method: GE T"},
      {{{"url", "https://e.com"}, {"headers", {{"X Bad", "1"}}}}, "not a header name: X Bad"},
      {{{"url", "https://e.com"}, {"headers", {{"X-A", "1\r\nX-Injected: 2"}}}},
       "X-A: a line break or NUL in the value"},
      {{{"url", "https://e.com"}, {"headers", {{"X-A", 1}}}}, "X-A: invalid type: integer `1`"},
      {{{"url", "https://e.com"}, {"body", "not base64!"}}, "not Base64 text"},
      {{{"url", "https://e.com"}, {"timeout", 0}}, "expected milliseconds from 1 to 86400000"},
  };
  for (const auto& [args, refusal] : cases) {
    auto r = read(args);
    ASSERT_EQ(r.ok(), refusal == nullptr) << args;
    if (refusal) {
      EXPECT_NE(r.error().find(refusal), std::string::npos) << r.error();
    }
  }
  auto patch = read({{"url", "https://e.com"}, {"method", "patch"}, {"timeout", 5}});
  EXPECT_EQ(patch->method, "PATCH");
  EXPECT_EQ(patch->timeout_ms, 5);
  EXPECT_EQ(read({{"url", "https://e.com"}})->timeout_ms, 60000);

  CommandTable table;
  add_fetch_command(table);
  auto refused = run_command(table, "plugin:http|fetch", {{"url", "ftp://127.0.0.1/"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "HTTP request refused: the scheme ftp is not allowed (http, https)");
}

TEST(HttpFetch, MethodHeadersAndBodyGoOutAndTheWholeAnswerComesBack) {
  LoopbackServer server([](const RecordedRequest&) {
    return reply(201, "hello", {"X-Multi: a", "X-Multi: b", "X-Latin: caf\xe9"}, "Created");
  });
  CommandTable table;
  add_fetch_command(table);
  const std::string url = server.url() + "/items?q=1";
  auto r = run_command(table, "plugin:http|fetch",
                       {{"url", url},
                        {"method", "PUT"},
                        {"headers", {{"X-Test", "yes"}, {"X-Empty", ""}}},
                        {"body", base64_encode(std::string("{\"a\":\0}", 7))}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->dump(), R"({"status":201,"url":")" + url +
                           R"(","headers":{"content-length":"5","connection":"close",)"
                           R"("x-multi":"a, b","x-latin":"café"},"body":"aGVsbG8="})");
  const RecordedRequest sent = server.requests().at(0);
  EXPECT_EQ(sent.request_line(), "PUT /items?q=1 HTTP/1.1");
  EXPECT_EQ(sent.header("X-Test"), "yes");
  EXPECT_EQ(sent.header("X-Empty"), "");
  EXPECT_FALSE(sent.header("Content-Type").has_value()) << sent.head;
  EXPECT_FALSE(sent.header("Expect").has_value()) << sent.head;
  EXPECT_EQ(sent.body, std::string("{\"a\":\0}", 7));
}

TEST(HttpFetch, RedirectsAreFollowedWithinHttpAndErrorAnswersStillResolve) {
  LoopbackServer server([](const RecordedRequest& request) {
    if (request.target() == "/first") return reply(302, "", {"Location: /next"}, "Found");
    if (request.target() == "/next") return reply(404, "missing", {}, "Not Found");
    return reply(302, "", {"Location: ftp://127.0.0.1/x"}, "Found");
  });
  FetchRequest request;
  request.url = server.url() + "/first";
  auto answer = perform_fetch(request);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->status, 404);
  EXPECT_EQ(answer->url, server.url() + "/next");
  EXPECT_EQ(answer->headers, (FetchHeaders{{"content-length", "7"}, {"connection", "close"}}));
  EXPECT_EQ(answer->body, "missing");

  request.url = server.url() + "/elsewhere";
  auto refused = perform_fetch(request);
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().starts_with("HTTP request failed: ")) << refused.error();
  EXPECT_EQ(server.request_count(), 3u);
}

TEST(HttpFetch, NoAnswerRejectsWithTheReason) {
  int port = 0;
  {
    LoopbackServer closed([](const RecordedRequest&) { return reply(200, ""); });
    port = closed.port();
  }
  FetchRequest request;
  request.url = "http://127.0.0.1:" + std::to_string(port) + "/";
  auto refused = perform_fetch(request);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("Couldn't connect to server"), std::string::npos)
      << refused.error();

  LoopbackServer stalled([](const RecordedRequest&) {
    ScriptedReply never;
    never.stall = ScriptedReply::Stall::kBeforeHead;
    return never;
  });
  request.url = stalled.url() + "/";
  request.timeout_ms = 200;
  auto timed_out = perform_fetch(request);
  ASSERT_FALSE(timed_out.ok());
  EXPECT_NE(timed_out.error().find("timed out"), std::string::npos) << timed_out.error();
}

TEST(Base64, RoundTripsAndRefusesMalformedText) {
  const std::pair<std::string, std::string> pairs[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\0\xff", 2), "AP8="}};
  for (const auto& [bytes, text] : pairs) {
    EXPECT_EQ(base64_encode(bytes), text);
    auto back = base64_decode(text);
    ASSERT_TRUE(back.ok()) << text;
    EXPECT_EQ(*back, bytes);
  }
  for (const char* bad : {"Zg=", "Zg==Zg==", "Z===", "Zm 9", "Zm9v\n", "Zm9-"})
    EXPECT_FALSE(base64_decode(bad).ok()) << bad;
}

}  // namespace
}  // namespace quorvel
