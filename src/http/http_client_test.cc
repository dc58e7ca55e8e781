/*
 * Drives the client against a loopback server that records each request and plays a scripted
 * reply. Each parameterised case runs twice: once blocking through fetch and once through
 * NetworkLoop. The cases check the exact lines sent, which bodies come back, the redirect limit,
 * and the stage and text of each failure. Separate tests check that the loop keeps many transfers
 * open together and how status phrases are formed.
 */
#include "http/http_client.h"

#include <gtest/gtest.h>

#include <future>

#include "http/network_loop.h"
#include "http/status_text.h"
#include "testing/loopback_server.h"
#include "testing/rendezvous.h"

namespace quorvel {
namespace {

using testing::LoopbackServer;
using testing::RecordedRequest;
using testing::ScriptedReply;
using namespace std::chrono_literals;

constexpr const char* kJson = "Accept: application/json";

// Every case runs through both ways of sending: waited for on the test's
// thread, and handed to the network thread.
class HttpClientTest : public ::testing::TestWithParam<bool> {
 protected:
  // With the parameter false the request goes to fetch. Otherwise it starts on the loop and the
  // test thread blocks on the future; get() returns only after set_value, so the captured promise
  // outlives the callback's use of it.
  HttpResult send(HttpRequest request) {
    if (!GetParam()) return fetch(request);
    std::promise<HttpResult> outcome;
    loop_.start(std::move(request), [&](HttpResult r) { outcome.set_value(std::move(r)); });
    return outcome.get_future().get();
  }

  // Built for every case, the fetch ones included.
  NetworkLoop loop_;
};

// The parameter shows in test names as "fetch" or "loop".
INSTANTIATE_TEST_SUITE_P(Both, HttpClientTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "loop" : "fetch"; });

TEST_P(HttpClientTest, SendsExactlyHostAndOneAcceptLine) {
  // Every request gets an empty JSON object; only what the server recorded is checked.
  LoopbackServer server([](const RecordedRequest&) { return testing::json_reply("{}"); });
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port());
  struct Case {
    std::vector<std::string> headers;
    std::vector<std::string> sent;
  } cases[] = {
      {{}, {host, "Accept: */*"}},
      {{kJson}, {host, "Accept: application/json"}},
  };
  for (const auto& c : cases) {
    // The query's out-of-range values must reach the request line untouched: the client neither
    // checks nor rewrites them.
    auto result = send({server.url() + "/api/v2/x?year=-1&month=13", c.headers, 2s});
    ASSERT_TRUE(result) << result.error().text();
  }
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(requests[i].request_line(), "GET /api/v2/x?year=-1&month=13 HTTP/1.1");
    // No User-Agent, no Accept-Encoding, nothing else.
    EXPECT_EQ(requests[i].header_lines(), cases[i].sent);
  }
}

// Only a 2xx keeps its body, and a code with no standard phrase, such as 599, shows as the number
// alone.
TEST_P(HttpClientTest, AnswersCarryTheStatusAndOnlySuccessfulBodies) {
  struct Case {
    ScriptedReply answer;
    int status;
    std::string status_text;
    std::string body;
  } cases[] = {
      {testing::reply(200, R"({"result":0})", {}, "Fine"), 200, "200 OK", R"({"result":0})"},
      // The server's own phrase is never shown.
      {testing::reply(404, "{}", {}, "Nothing Here"), 404, "404 Not Found", ""},
      {testing::reply(503, "{}"), 503, "503 Service Unavailable", ""},
      {testing::reply(599, "{}", {}, "Custom"), 599, "599", ""},
  };
  for (auto& c : cases) {
    // A fresh server per case; the handler holds `c` by reference, and `c` outlives the server
    // within one iteration.
    LoopbackServer server([&](const RecordedRequest&) { return c.answer; });
    auto result = send({server.url() + "/", {kJson}, 5s});
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->status_text(), c.status_text);
    EXPECT_EQ(result->body, c.body);
  }
}

TEST_P(HttpClientTest, RefusedAnswerEndsAtItsHeadersWithoutReadingTheBody) {
  // A body that never comes would run into the time limit if it were read.
  LoopbackServer server([](const RecordedRequest&) {
    // Built for a 100-byte body, then cut to 10 bytes with a stall after the head. Reading the
    // body could only end at the 10-second limit, so success shows the 500 ended at its headers.
    ScriptedReply r = testing::reply(500, std::string(100, 'x'));
    r.body.resize(10);
    r.stall = ScriptedReply::Stall::kAfterHead;
    return r;
  });
  auto result = send({server.url() + "/", {}, 10s});
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->status_text(), "500 Internal Server Error");
}

TEST_P(HttpClientTest, FollowsTenRedirectsButNotEleven) {
  // /hop/N sends to /hop/N-1; /hop/0 answers.
  LoopbackServer server([](const RecordedRequest& request) {
    // substr(5) drops "/hop/", leaving the number of hops still to go.
    int left = std::stoi(request.target().substr(5));
    if (left == 0) return testing::json_reply(R"("arrived")");
    return testing::reply(302, "", {"Location: /hop/" + std::to_string(left - 1)});
  });
  // Ten redirects, from /hop/10 down to /hop/0, are the most the default RedirectPolicy::max
  // allows.
  auto ten = send({server.url() + "/hop/10", {}, 5s});
  ASSERT_TRUE(ten) << ten.error().text();
  EXPECT_EQ(ten->body, R"("arrived")");

  const std::string url = server.url() + "/hop/11";
  auto eleven = send({url, {}, 5s});
  ASSERT_FALSE(eleven);
  EXPECT_EQ(eleven.error().stage, HttpStage::kSend);
  // rfind(prefix, 0) == 0 tests that the text starts with the prefix; the cause after it is left
  // open.
  EXPECT_EQ(eleven.error().text().rfind("error following redirect for url (" + url + "): ", 0), 0u)
      << eleven.error().text();
}

TEST_P(HttpClientTest, FailuresNameTheirKindTheUrlAndTheCause) {
  using Stall = ScriptedReply::Stall;
  // Accepts the request and never answers, so the 300 ms limit runs out before any status line
  // arrives: stage kSend.
  LoopbackServer silent([](const RecordedRequest&) {
    ScriptedReply r;
    r.stall = Stall::kBeforeHead;
    return r;
  });
  // Sends the head and 10 of 100 body bytes, so the limit runs out while the body is read: stage
  // kBody.
  LoopbackServer half_body([](const RecordedRequest&) {
    ScriptedReply r = testing::json_reply(std::string(100, ' '));
    r.body.resize(10);
    r.stall = Stall::kAfterHead;
    return r;
  });
  int closed_port;
  {
    // Destroyed at the end of this block, leaving a port where a connection is expected to be
    // refused.
    LoopbackServer gone([](const RecordedRequest&) { return ScriptedReply{}; });
    closed_port = gone.port();
  }
  const std::string refused = "http://127.0.0.1:" + std::to_string(closed_port) + "/x";
  struct Case {
    std::string url;
    HttpStage stage;
    std::string text_start;  // the whole text when `exact`
    bool exact;
  } cases[] = {
      {silent.url() + "/s", HttpStage::kSend,
       "error sending request for url (" + silent.url() + "/s): operation timed out", true},
      {half_body.url() + "/b", HttpStage::kBody,
       "request or response body error for url (" + half_body.url() + "/b): operation timed out",
       true},
      {refused, HttpStage::kSend, "error sending request for url (" + refused + "): ", false},
      {"/api/v2/markets/report/version?year=1", HttpStage::kSend,
       "builder error for url (/api/v2/markets/report/version?year=1): ", false},
      {"ftp://127.0.0.1/x", HttpStage::kSend, "builder error for url (ftp://127.0.0.1/x): ", false},
  };
  // The relative and ftp URLs fail as builder errors before anything is sent; the inexact cases
  // only need some cause after their prefix.
  for (const auto& c : cases) {
    auto result = send({c.url, {kJson}, 300ms});
    ASSERT_FALSE(result) << c.url;
    EXPECT_EQ(result.error().stage, c.stage) << c.url;
    if (c.exact) {
      EXPECT_EQ(result.error().text(), c.text_start);
    } else {
      EXPECT_EQ(result.error().text().rfind(c.text_start, 0), 0u) << result.error().text();
      EXPECT_GT(result.error().text().size(), c.text_start.size()) << "a cause follows";
    }
  }
}

TEST(NetworkLoopTest, WaitingRequestsAreAllInFlightAtOnce) {
  // The server answers none until every request has arrived: a client that
  // ran them one or a few at a time would never get there.
  constexpr size_t kRequests = 40;
  // Each handler blocks until all 40 requests are in or 30 s pass; the client's 60 s limit leaves
  // room for the whole wait.
  testing::Rendezvous requests(kRequests);
  LoopbackServer server([&](const RecordedRequest& request) {
    requests.arrive_and_wait(30s);
    return testing::json_reply("\"" + request.target() + "\"");
  });

  NetworkLoop loop;
  std::vector<std::promise<HttpResult>> outcomes(kRequests);
  for (size_t i = 0; i < kRequests; ++i) {
    loop.start({server.url() + "/" + std::to_string(i), {}, 60s},
               [&outcomes, i](HttpResult r) { outcomes[i].set_value(std::move(r)); });
  }
  for (size_t i = 0; i < kRequests; ++i) {
    // Each body echoes its own target, so an answer delivered to the wrong callback would fail
    // here.
    HttpResult r = outcomes[i].get_future().get();
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->body, "\"/" + std::to_string(i) + "\"");
  }
  EXPECT_TRUE(requests.met());
}

TEST(StatusTextTest, StandardPhraseOrTheNumberAlone) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {{200, "200 OK"},           {404, "404 Not Found"}, {503, "503 Service Unavailable"},
               {418, "418 I'm a teapot"}, {299, "299"},           {999, "999"}};
  // 418 has a standard phrase here, while 299 and 999 have none and show only the number.
  for (const auto& c : cases) EXPECT_EQ(status_text(c.code), c.text);
}

}  // namespace
}  // namespace quorvel
