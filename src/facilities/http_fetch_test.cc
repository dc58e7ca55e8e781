/*
 * Checks the fetch facility against a loopback server: argument checking and URL normalisation,
 * what goes out on the wire and what comes back, redirects, failures, the body bound, and that a
 * waiting request frees its worker; it also tests the Base64 helpers. Each test builds its command
 * table with fetch_table, so all tables share the one NetworkLoop from network(). Most tests use
 * run_command and inspect its result; the worker test calls invoke_handler itself on a one-thread
 * WorkerPool, so it can control the order in which answers arrive.
 */
#include "facilities/http_fetch.h"

#include <gtest/gtest.h>

#include <future>

#include "facilities/base64.h"
#include "facilities/test_call.h"
#include "http/network_loop.h"
#include "testing/loopback_server.h"
#include "testing/rendezvous.h"

namespace quorvel {
namespace {

using ::quorvel::testing::LoopbackServer;
using ::quorvel::testing::RecordedRequest;
using ::quorvel::testing::reply;
using ::quorvel::testing::run_command;
using ::quorvel::testing::ScriptedReply;
using namespace std::chrono_literals;

// The program's network thread, shared by the tests as by the facilities.
NetworkLoop& network() {
  // Never deleted, so the transport reference held by each table stays valid for the whole run.
  static NetworkLoop* const loop = new NetworkLoop();
  return *loop;
}

// The bound is a parameter so the bound test can use a small one instead of the 64 MiB default.
CommandTable fetch_table(size_t max_body_bytes = kMaxFetchBodyBytes) {
  CommandTable table;
  add_fetch_command(table, network(), max_body_bytes);
  return table;
}

// Reads arguments directly, without the command table or any network.
Result<FetchRequest, std::string> read(const Json& args) {
  return read_fetch_request(ArgReader("plugin:http|fetch", args));
}

TEST(HttpFetch, OnlyHttpAndHttpsRequestsOfTheRightFormAreSent) {
  // A null second member means the call must be accepted; otherwise the text must appear somewhere
  // in the error.
  const std::pair<Json, const char*> cases[] = {
      {{{"url", "https://example.com/a"}}, nullptr},
      {{{"url", "HTTP://127.0.0.1:8787/"}, {"method", "patch"}}, nullptr},
      {{{"url", "ftp://example.com/a"}}, "the scheme ftp is not allowed (http, https)"},
      {{{"url", "file:///etc/passwd"}}, "the scheme file is not allowed (http, https)"},
      {{{"url", "quorvel://localhost/index.html"}}, "the scheme quorvel is not allowed"},
      {{{"url", "https://"}}, "HTTP request refused: https:// cannot be sent: the URL has no host"},
      {{{"url", "example.com/a"}},
       "HTTP request refused: example.com/a cannot be sent: relative URL without a base"},
      {{{"url", "http://h:99999/"}}, "cannot be sent: the port is above 65535"},
      {{{"url", 3}}, "invalid type: integer `3`, expected a string"},
      {{{"url", "https://e.com"}, {"method", "GE T"}}, "not an HTTP method: GE T"},
      {{{"url", "https://e.com"}, {"headers", {{"X Bad", "1"}}}}, "not a header name: X Bad"},
      {{{"url", "https://e.com"}, {"headers", {{"X-A", "1\r\nX-Injected: 2"}}}},
       "X-A: a line break or NUL in the value"},
      {{{"url", "https://e.com"}, {"headers", {{"X-A", 1}}}}, "X-A: invalid type: integer `1`"},
      {{{"url", "https://e.com"}, {"body", "not base64!"}}, "not Base64 text"},
      {{{"url", "https://e.com"}, {"timeout", 0}}, "expected milliseconds from 1 to 86400000"},
      {{{"url", " https://e.com/a b\n"}}, nullptr},
      {{{"url", std::string("https://e.com/a\0b", 17)}},
       "HTTP request refused: the URL holds a NUL character"},
  };
  for (const auto& [args, refusal] : cases) {
    auto r = read(args);
    // ASSERT stops the case before error() is read on an accepted result.
    ASSERT_EQ(r.ok(), refusal == nullptr) << args;
    if (refusal) {
      EXPECT_NE(r.error().find(refusal), std::string::npos) << r.error();
    }
  }
  auto patch = read({{"url", "https://e.com"}, {"method", "patch"}, {"timeout", 5}});
  EXPECT_EQ(patch->method, "PATCH");
  EXPECT_EQ(patch->timeout_ms, 5);
  EXPECT_EQ(read({{"url", "https://e.com"}})->timeout_ms, 60000);
  // Surrounding spaces and the tab are trimmed, the UTF-8 "é" is percent-encoded as %C3%A9, and
  // inner spaces become %20.
  EXPECT_EQ(read({{"url", " https://e.com/caf\xc3\xa9 au lait?q=a b\t"}})->url,
            "https://e.com/caf%C3%A9%20au%20lait?q=a%20b");
  // The scheme and host are lower-cased, the default port 443 is dropped, backslashes count as
  // slashes, and ".." removes "a".
  EXPECT_EQ(read({{"url", "HTTPS://E.com:443\\a\\..\\b"}})->url, "https://e.com/b");

  CommandTable table = fetch_table();
  // Through the command, a refused URL answers with the same message and nothing is sent.
  auto refused = run_command(table, "plugin:http|fetch", {{"url", "ftp://127.0.0.1/"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "HTTP request refused: the scheme ftp is not allowed (http, https)");
  // The length 18 keeps the trailing NUL, which the literal alone would drop.
  auto nul = run_command(table, "plugin:http|fetch",
                         {{"url", std::string("http://127.0.0.1/\0", 18)}});
  ASSERT_FALSE(nul.ok());
  EXPECT_EQ(nul.error(), "HTTP request refused: the URL holds a NUL character");
}

TEST(HttpFetch, MethodHeadersAndBodyGoOutAndTheWholeAnswerComesBack) {
  LoopbackServer server([](const RecordedRequest&) {
    // Two X-Multi lines test merging, and the raw 0xe9 byte tests Latin-1 reading.
    return reply(201, "hello", {"X-Multi: a", "X-Multi: b", "X-Latin: caf\xe9"}, "Created");
  });
  CommandTable table = fetch_table();
  const std::string url = server.url() + "/items?q=1";
  // The body holds a NUL, so this checks that bytes pass through Base64 unchanged, and the empty
  // X-Empty value checks the "name;" form.
  auto r = run_command(table, "plugin:http|fetch",
                       {{"url", url},
                        {"method", "PUT"},
                        {"headers", {{"X-Test", "yes"}, {"X-Empty", ""}}},
                        {"body", base64_encode(std::string("{\"a\":\0}", 7))}});
  ASSERT_TRUE(r.ok()) << r.error();
  // "aGVsbG8=" is "hello" in Base64, and "café" comes from the Latin-1 byte 0xe9.
  EXPECT_EQ(r->dump(), R"({"status":201,"url":")" + url +
                           R"(","headers":{"content-length":"5","connection":"close",)"
                           R"("x-multi":"a, b","x-latin":"café"},"body":"aGVsbG8="})");
  const RecordedRequest sent = server.requests().at(0);
  EXPECT_EQ(sent.request_line(), "PUT /items?q=1 HTTP/1.1");
  EXPECT_EQ(sent.header("X-Test"), "yes");
  EXPECT_EQ(sent.header("X-Empty"), "");
  // The request goes out with only the headers the page gave: no Content-Type and no Expect are
  // added for the body.
  EXPECT_FALSE(sent.header("Content-Type").has_value()) << sent.head;
  EXPECT_FALSE(sent.header("Expect").has_value()) << sent.head;
  EXPECT_EQ(sent.body, std::string("{\"a\":\0}", 7));
}

TEST(HttpFetch, RedirectsAreFollowedWithinHttpAndErrorAnswersStillResolve) {
  LoopbackServer server([](const RecordedRequest& request) {
    // The 302 to /next is followed, and the 404 there still resolves with its body.
    if (request.target() == "/first") return reply(302, "", {"Location: /next"}, "Found");
    if (request.target() == "/next") return reply(404, "missing", {}, "Not Found");
    // Every other path redirects to ftp, which the transport refuses as a failure rather than an
    // answer.
    return reply(302, "", {"Location: ftp://127.0.0.1/x"}, "Found");
  });
  CommandTable table = fetch_table();
  auto answer = run_command(table, "plugin:http|fetch", {{"url", server.url() + "/first"}});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->dump(), R"({"status":404,"url":")" + server.url() +
                                R"(/next","headers":{"content-length":"7","connection":"close"},)"
                                R"("body":"bWlzc2luZw=="})");

  auto refused = run_command(table, "plugin:http|fetch", {{"url", server.url() + "/elsewhere"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().starts_with("HTTP request failed: ")) << refused.error();
  // Three requests: /first, /next and /elsewhere; the ftp target is never contacted.
  EXPECT_EQ(server.request_count(), 3u);
}

TEST(HttpFetch, NoAnswerRejectsWithTheReason) {
  int port = 0;
  {
    // The server is gone once this scope ends, so its port refuses connections.
    LoopbackServer closed([](const RecordedRequest&) { return reply(200, ""); });
    port = closed.port();
  }
  CommandTable table = fetch_table();
  auto refused = run_command(table, "plugin:http|fetch",
                             {{"url", "http://127.0.0.1:" + std::to_string(port) + "/"}});
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("Couldn't connect to server"), std::string::npos)
      << refused.error();

  LoopbackServer stalled([](const RecordedRequest&) {
    ScriptedReply never;
    // The server accepts the request but never sends a head, so only the 200 ms limit ends the
    // call.
    never.stall = ScriptedReply::Stall::kBeforeHead;
    return never;
  });
  auto timed_out =
      run_command(table, "plugin:http|fetch", {{"url", stalled.url() + "/"}, {"timeout", 200}});
  ASSERT_FALSE(timed_out.ok());
  EXPECT_EQ(timed_out.error(), "HTTP request failed: operation timed out");
}

// An answer that never ends, or declares more than the bound, rejects at the
// bound instead of growing the program.
TEST(HttpFetch, AnswersPastTheBoundRejectWithTheirOwnError) {
  // 64 × 1024 = 65536 bytes; a body exactly at the bound must still be accepted.
  const std::string exact(64 * 1024, 'x');
  LoopbackServer server([&](const RecordedRequest& request) {
    if (request.target() == "/exact") return reply(200, exact);
    // The declared length of 5,000,000,000 is refused as soon as the head is read, before any body
    // arrives.
    if (request.target() == "/declared") return testing::endless_reply("5000000000");
    return testing::endless_reply();
  });
  CommandTable table = fetch_table(exact.size());
  auto whole = run_command(table, "plugin:http|fetch", {{"url", server.url() + "/exact"}});
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ((*whole)["body"], base64_encode(exact));
  const std::pair<const char*, const char*> cases[] = {
      {"/endless", "HTTP request failed: the answer is larger than the bound of 65536 bytes"},
      {"/declared",
       "HTTP request failed: the answer declares a body larger than the bound of 65536 bytes"},
  };
  for (const auto& [path, error] : cases) {
    auto refused = run_command(table, "plugin:http|fetch", {{"url", server.url() + path}});
    ASSERT_FALSE(refused.ok()) << path;
    EXPECT_EQ(refused.error(), error);
  }
}

TEST(HttpFetch, WaitingRequestsHoldNoWorker) {
  constexpr size_t kFetches = 6;
  // The server answers none before all six wait at once, and not before the
  // test lets it, after another command has answered on the same worker.
  testing::Rendezvous all_waiting(kFetches);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  LoopbackServer server([&](const RecordedRequest&) {
    all_waiting.arrive_and_wait(30s);
    // Answers are held back until release is set, after the echo command has answered.
    released.wait_for(30s);
    return reply(200, "late");
  });
  CommandTable table = fetch_table();
  table.add("echo", CommandKind::kAsync, [](CommandCall& call) -> CommandResult {
    return call.args["value"];
  });
  // One worker, as few as a machine may give: requests that held it while
  // they wait would reach the server one at a time, and nothing else would run.
  WorkerPool worker(1);
  std::vector<std::shared_ptr<testing::Answer>> fetches;
  for (size_t i = 0; i < kFetches; ++i) {
    auto call = testing::make_call("plugin:http|fetch", {{"url", server.url() + "/"}}, nullptr);
    fetches.push_back(call.answer);
    invoke_handler(table, worker, std::move(call.call));
  }
  // Fails if the six requests did not all reach the server while waiting.
  ASSERT_TRUE(server.wait_for_requests(kFetches, 30s)) << "requests were sent one at a time";
  auto other = testing::make_call("echo", {{"value", 7}}, nullptr);
  invoke_handler(table, worker, std::move(other.call));
  // The echo answers on the same worker while the six fetches are still open.
  ASSERT_TRUE(other.answer->wait(30000)) << "the worker is held by a waiting request";
  EXPECT_EQ(other.answer->value(), 7);
  // Only now does the server answer, and every fetch must resolve with "late".
  release.set_value();
  for (auto& answer : fetches) {
    ASSERT_TRUE(answer->wait(30000));
    EXPECT_TRUE(answer->resolved) << answer->json_text;
  }
  // Confirms the rendezvous really gathered all six.
  EXPECT_TRUE(all_waiting.met());
}

TEST(Base64, RoundTripsAndRefusesMalformedText) {
  // The pairs cover zero, one and two padding characters, and the NUL and 0xff bytes.
  const std::pair<std::string, std::string> pairs[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\0\xff", 2), "AP8="}};
  for (const auto& [bytes, text] : pairs) {
    EXPECT_EQ(base64_encode(bytes), text);
    auto back = base64_decode(text);
    ASSERT_TRUE(back.ok()) << text;
    EXPECT_EQ(*back, bytes);
  }
  // Short padding, data after padding, too much padding, a space, a newline and a URL-safe "-" are
  // each refused.
  for (const char* bad : {"Zg=", "Zg==Zg==", "Z===", "Zm 9", "Zm9v\n", "Zm9-"})
    EXPECT_FALSE(base64_decode(bad).ok()) << bad;

  // Past the piece that OpenSSL counts in int, padding and all.
  std::string big((size_t{3} << 24) + 1, '\0');
  // Multiplying by 7 makes the bytes vary, so a wrong chunk offset would show in the round trip.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  const std::string text = base64_encode(big);
  // The size is 50,331,649 bytes, one more than a multiple of 3, so the text is 16,777,217 × 4 =
  // 67,108,868 characters ending in "==".
  EXPECT_EQ(text.size(), (big.size() + 2) / 3 * 4);
  EXPECT_EQ(text.substr(text.size() - 2), "==");
  auto back = base64_decode(text);
  ASSERT_TRUE(back.ok());
  EXPECT_TRUE(*back == big);
}

}  // namespace
}  // namespace quorvel
