/*
 * Drives a NetworkLoop against loopback servers that script their answers, and checks both what
 * reaches the wire and what each outcome carries: headers sent, status texts, redirect counts and
 * method rules, body and head bounds, file sinks, URL normalisation, cancellation and time limits.
 * HttpClientTest's send hands over one request and blocks on a promise that the callback fills on
 * the network thread, so each case finishes before the next starts and the server's recorded
 * requests line up with the cases in order. send_at_once instead starts many requests before
 * waiting on any. The NetworkLoopTest cases build their own loop to probe the connection bounds, a
 * lowered descriptor limit and the connect limit.
 */
#include "http/network_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <future>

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

class HttpClientTest : public ::testing::Test {
 protected:
  // Hands `request` to the network thread and waits for its outcome.
  HttpResult send(HttpRequest request) {
    // The callback runs on the network thread, and get() blocks this thread until it has run, so
    // the lambda's reference to this local promise is still alive when it is used.
    std::promise<HttpResult> outcome;
    loop_.start(std::move(request), [&](HttpResult r) { outcome.set_value(std::move(r)); });
    return outcome.get_future().get();
  }

  // One loop for each test: its network thread starts with the first request and is stopped by its
  // destructor.
  NetworkLoop loop_;
};

TEST_F(HttpClientTest, SendsExactlyHostAndOneAcceptLine) {
  LoopbackServer server([](const RecordedRequest&) { return testing::json_reply("{}"); });
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port());
  // With no headers the client sends an Accept of any type; with kJson that line takes its place
  // instead of being added, so each request carries exactly two header lines.
  struct Case {
    std::vector<std::string> headers;
    std::vector<std::string> sent;
  } cases[] = {
      {{}, {host, "Accept: */*"}},
      {{kJson}, {host, "Accept: application/json"}},
  };
  for (const auto& c : cases) {
    // The query holds a negative year and a month of 13: the request line shows that it passes
    // through untouched.
    auto result = send({server.url() + "/api/v2/x?year=-1&month=13", c.headers, 2s});
    ASSERT_TRUE(result) << result.error().text();
  }
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Index i matches requests[i] because send waits for each answer before the next request starts.
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(requests[i].request_line(), "GET /api/v2/x?year=-1&month=13 HTTP/1.1");
    // No User-Agent, no Accept-Encoding, nothing else.
    EXPECT_EQ(requests[i].header_lines(), cases[i].sent);
  }
}

TEST_F(HttpClientTest, AnswersCarryTheStatusAndOnlySuccessfulBodies) {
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
    LoopbackServer server([&](const RecordedRequest&) { return c.answer; });
    auto result = send({server.url() + "/", {kJson}, 5s});
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->status_text(), c.status_text);
    EXPECT_EQ(result->body, c.body);
  }
}

TEST_F(HttpClientTest, RefusedAnswerEndsAtItsHeadersWithoutReadingTheBody) {
  // A body that never comes would run into the time limit if it were read.
  LoopbackServer server([](const RecordedRequest&) {
    // The reply is built for a 100-byte body, cut to 10 bytes and stalled after its head. Reading
    // that body would wait until the 10 s limit, so a quick 500 shows that a refused answer ends
    // at its head.
    ScriptedReply r = testing::reply(500, std::string(100, 'x'));
    r.body.resize(10);
    r.stall = ScriptedReply::Stall::kAfterHead;
    return r;
  });
  auto result = send({server.url() + "/", {}, 10s});
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->status_text(), "500 Internal Server Error");
}

TEST_F(HttpClientTest, FollowsTenRedirectsButNotEleven) {
  // /hop/N sends to /hop/N-1; /hop/0 answers.
  LoopbackServer server([](const RecordedRequest& request) {
    // substr(5) skips "/hop/" and leaves the number of hops still to go: /hop/10 takes ten 302s,
    // through /hop/9 down to /hop/0, which answers.
    int left = std::stoi(request.target().substr(5));
    if (left == 0) return testing::json_reply(R"("arrived")");
    return testing::reply(302, "", {"Location: /hop/" + std::to_string(left - 1)});
  });
  auto ten = send({server.url() + "/hop/10", {}, 5s});
  ASSERT_TRUE(ten) << ten.error().text();
  EXPECT_EQ(ten->body, R"("arrived")");

  const std::string url = server.url() + "/hop/11";
  // /hop/11 needs eleven redirects, one more than the ten that /hop/10 shows are followed.
  auto eleven = send({url, {}, 5s});
  ASSERT_FALSE(eleven);
  EXPECT_EQ(eleven.error().stage, HttpStage::kSend);
  // rfind(prefix, 0) == 0 is a starts-with test; the text names the URL that was first requested,
  // not the last hop.
  EXPECT_EQ(eleven.error().text().rfind("error following redirect for url (" + url + "): ", 0), 0u)
      << eleven.error().text();
}

TEST_F(HttpClientTest, FailuresNameTheirKindTheUrlAndTheCause) {
  using Stall = ScriptedReply::Stall;
  LoopbackServer silent([](const RecordedRequest&) {
    ScriptedReply r;
    r.stall = Stall::kBeforeHead;
    return r;
  });
  LoopbackServer half_body([](const RecordedRequest&) {
    ScriptedReply r = testing::json_reply(std::string(100, ' '));
    r.body.resize(10);
    r.stall = Stall::kAfterHead;
    return r;
  });
  int closed_port;
  {
    // The server is destroyed when this block ends, so nothing listens on its port any more and
    // the request to it cannot connect.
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
  for (const auto& c : cases) {
    // With a 300 ms limit, the silent server and the stalled body time out, and their whole texts
    // are compared. The other cases fail on their own cause, checked only by their prefix and by
    // the fact that some cause follows it.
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

TEST_F(HttpClientTest, AnswersCarryTheFinalUrlAndHeaders) {
  LoopbackServer server([](const RecordedRequest& request) {
    if (request.target() == "/old") return testing::reply(301, "", {"Location: /new", "X-Hop: 1"});
    return testing::reply(200, "ok", {"X-Name:  spaced value ", "x-name: again"});
  });
  // No time limit is given here. The 301's X-Hop must be absent, because only the final head makes
  // the headers; names keep their case, duplicates stay, and the blanks around "spaced value" are
  // trimmed.
  auto result = send({server.url() + "/old"});
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->url, server.url() + "/new");
  // Only the final head, in order, as received.
  EXPECT_EQ(result->headers, (HttpHeaders{{"Content-Length", "2"},
                                          {"Connection", "close"},
                                          {"X-Name", "spaced value"},
                                          {"x-name", "again"}}));
  EXPECT_EQ(result->body, "ok");
}

// A body is bounded whether it declares its length or not, and whatever the
// server goes on sending: the transfer ends at the bound.
TEST_F(HttpClientTest, BodiesPastTheBoundEndTheTransferWithTheirOwnError) {
  // 1 << 20 = 1048576, the number that the expected causes name.
  constexpr size_t kBound = 1 << 20;
  const std::string exact(kBound, 'x');
  struct Case {
    const char* what;
    ScriptedReply answer;
    // The case's HttpRequest asks for the body of a non-2xx answer only when this is set.
    bool body_of_any_status;
    std::string cause;  // empty: the answer is taken
  } cases[] = {
      {"exactly the bound", testing::reply(200, exact), false, ""},
      {"one byte more, declared", testing::reply(200, exact + "x"), false,
       "the answer declares a body larger than the bound of 1048576 bytes"},
      {"endless, no length", testing::endless_reply(), false,
       "the answer is larger than the bound of 1048576 bytes"},
      {"endless, a length just above", testing::endless_reply("1048577"), false,
       "the answer declares a body larger than the bound of 1048576 bytes"},
      {"endless, a length beyond 64 bits", testing::endless_reply("99999999999999999999999"), false,
       "the answer declares a body larger than the bound of 1048576 bytes"},
      // The body of a refused answer is not read, so its length is no fault.
      {"refused, a huge length", testing::reply(404, "", {"Content-Length: 99999999999"}), false,
       ""},
      {"refused, endless, body asked for", [] {
         ScriptedReply r = testing::endless_reply();
         // The endless reply's head is rewritten so that its status is 500. That makes it a
         // refused answer whose body is read only because body_of_any_status asks for it, so the
         // bound still ends it.
         r.head.replace(9, 6, "500 No");
         return r;
       }(), true, "the answer is larger than the bound of 1048576 bytes"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackServer server([&](const RecordedRequest&) { return c.answer; });
    // The aggregate's fields run url, headers, time limit, body_of_any_status. A 60 s limit leaves
    // the bound as the only thing that can end an endless body.
    HttpRequest request{server.url() + "/r", {}, 60s, c.body_of_any_status};
    request.max_body_bytes = kBound;
    auto result = send(request);
    // An empty cause marks an answer that must be taken: the exact bound, and a refused answer
    // whose huge length is never read.
    if (c.cause.empty()) {
      ASSERT_TRUE(result) << result.error().text();
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().stage, HttpStage::kBody);
    EXPECT_EQ(result.error().fault, HttpFault::kTooLarge);
    EXPECT_EQ(result.error().text(),
              "request or response body error for url (" + server.url() + "/r): " + c.cause);
  }
}

TEST_F(HttpClientTest, ABodyCanGoToAFileWithItsProgress) {
  const std::string body(300 * 1024, 'b');
  LoopbackServer server([&](const RecordedRequest& request) {
    if (request.target() == "/endless") return testing::endless_reply();
    return testing::reply(200, body);
  });
  // mkstemp creates the file and opens it; unlinking the name at once leaves it reachable only
  // through fd, and the system frees it once fd is closed.
  char name[] = "/tmp/quorvel-sink-XXXXXX";
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  ::unlink(name);
  auto sink = std::make_shared<FileSink>();
  sink->fd = fd;
  std::vector<std::pair<uint64_t, std::optional<uint64_t>>> progress;
  sink->progress = [&](uint64_t received, std::optional<uint64_t> total) {
    progress.emplace_back(received, total);
  };
  HttpRequest request{server.url() + "/file", {}, 10s};
  request.sink = sink;
  auto result = send(request);
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->body, "");
  // The descriptor's offset has moved by every byte written, so it equals 300 KiB = 307200 when
  // the whole body went to the file and nothing to result->body.
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(body.size()));
  ASSERT_FALSE(progress.empty());
  // The last report shows all 307200 bytes received, with the total known from the declared
  // length.
  EXPECT_EQ(progress.back(), std::make_pair(uint64_t{body.size()}, std::optional(uint64_t{body.size()})));
  ::close(fd);

  // A full disk, and a body past the bound, end the transfer with their fault.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  sink->fd = full;
  sink->progress = nullptr;
  auto no_room = send(request);
  ASSERT_FALSE(no_room);
  EXPECT_EQ(no_room.error().fault, HttpFault::kSink);
  EXPECT_NE(no_room.error().cause.find("No space left on device"), std::string::npos)
      << no_room.error().text();

  // /dev/null takes any amount, so only the 4 MiB bound (4 << 20 = 4194304 bytes) can end the
  // endless body, as kTooLarge.
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  sink->fd = null;
  request.url = server.url() + "/endless";
  request.max_body_bytes = 4 << 20;
  auto endless = send(request);
  ASSERT_FALSE(endless);
  EXPECT_EQ(endless.error().fault, HttpFault::kTooLarge);
  ::close(full);
  ::close(null);
}

TEST_F(HttpClientTest, AnExceptionInAProgressReportEndsOnlyItsTransfer) {
  LoopbackServer server([](const RecordedRequest&) { return testing::reply(200, "abc"); });
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  auto sink = std::make_shared<FileSink>();
  sink->fd = null;
  // The report throws on the transfer's first progress; the transfer must fail at the body stage
  // instead of the exception leaving the network thread.
  sink->progress = [](uint64_t, std::optional<uint64_t>) { throw std::runtime_error("boom"); };
  HttpRequest request{server.url() + "/"};
  request.sink = sink;
  auto failed = send(request);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().stage, HttpStage::kBody);
  ::close(null);

  // Neither that nor a callback that throws stops the network thread.
  loop_.start({server.url() + "/"}, [](HttpResult) { throw std::runtime_error("callback"); });
  // A plain request with only a URL, which also checks that the loop still answers after both
  // throws.
  auto next = send({server.url() + "/"});
  ASSERT_TRUE(next) << next.error().text();
  EXPECT_EQ(next->body, "abc");
}

// A URL that is not an absolute http(s) URL with a host is never sent as
// something else: libcurl would guess "http://" for a text without a scheme,
// and a NUL would cut the URL short.
TEST_F(HttpClientTest, UrlsThatCannotBeSentFailAsBuilderErrorsAndSendNothing) {
  LoopbackServer server([](const RecordedRequest&) { return testing::json_reply("{}"); });
  const std::string hostport = "127.0.0.1:" + std::to_string(server.port());
  struct Case {
    std::string url;
    bool https_only;
    std::string cause;  // empty: sent
  } cases[] = {
      {server.url() + "/x", false, ""},
      {"HTTP://" + hostport + "/x", false, ""},
      {hostport + "/x", false, "relative URL without a base"},
      // A scheme as the URL standard reads one, not a host and port.
      {"localhost:" + std::to_string(server.port()) + "/x", false,
       "URL scheme is not allowed: localhost"},
      {"reports.example.com/x", false, "relative URL without a base"},
      {"/x", false, "relative URL without a base"},
      {"http://", false, "the URL has no host"},
      {"http://h:65536/", false, "the port is above 65535"},
      {server.url() + "/x" + std::string(1, '\0') + "y", false, "the URL holds a NUL character"},
      {server.url() + "/" + std::string(8'000'001, 'a'), false,
       "the URL is longer than 8000000 bytes"},
      {"ftp://" + hostport + "/x", false, "URL scheme is not allowed: ftp"},
      {server.url() + "/x", true, "URL scheme is not allowed: http"},
  };
  for (const auto& c : cases) {
    // The trace is cut to 60 characters because one URL is over 8 MB long.
    SCOPED_TRACE(c.url.substr(0, 60));
    HttpRequest request{c.url, {}, 5s};
    request.redirects.https_only = c.https_only;
    auto result = send(request);
    if (c.cause.empty()) {
      EXPECT_TRUE(result) << result.error().text();
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().stage, HttpStage::kSend);
    EXPECT_EQ(result.error().kind, "builder error");
    EXPECT_EQ(result.error().cause, c.cause);
  }
  // Exactly two requests arrived: none of the refused URLs reached the server, not even in a
  // guessed form.
  EXPECT_EQ(server.request_count(), 2u);
  EXPECT_EQ(server.requests().at(0).target(), "/x");
}

TEST_F(HttpClientTest, AnAnswerWithoutAStatusLineIsASendingError) {
  LoopbackServer server([](const RecordedRequest& request) {
    // This ScriptedReply has only a body, so the server answers with no status line at all.
    ScriptedReply r;
    if (request.target() == "/hop") return testing::reply(302, "", {"Location: /old"});
    r.body = "no status line here\n";
    return r;
  });
  // The direct request and the one that reaches /old through a 302 fail alike, as a sending error
  // and not as a redirect's error.
  for (const char* path : {"/old", "/hop"}) {
    auto result = send({server.url() + path, {}, 5s});
    ASSERT_FALSE(result) << path;
    EXPECT_EQ(result.error().stage, HttpStage::kSend) << path;
    EXPECT_EQ(result.error().kind, "error sending request") << result.error().text();
  }
  // A Location to a scheme the request does not speak is a redirect's error.
  server.set_handler([](const RecordedRequest&) {
    return testing::reply(302, "", {"Location: ftp://127.0.0.1/x"});
  });
  auto ftp = send({server.url() + "/", {}, 5s});
  ASSERT_FALSE(ftp);
  EXPECT_EQ(ftp.error().kind, "error following redirect") << ftp.error().text();
}

TEST_F(HttpClientTest, RedirectCountsAreTheRequestsOwn) {
  LoopbackServer server([](const RecordedRequest& request) {
    int left = std::stoi(request.target().substr(5));
    if (left == 0) return testing::json_reply("1");
    return testing::reply(302, "", {"Location: /hop/" + std::to_string(left - 1)});
  });
  HttpRequest request{server.url() + "/hop/2", {}, 5s};
  // With at most 2 redirects, /hop/2, which takes two, is answered, while /hop/3, which takes
  // three, fails.
  request.redirects.max = 2;
  EXPECT_TRUE(send(request));
  request.url = server.url() + "/hop/3";
  auto three = send(request);
  ASSERT_FALSE(three);
  EXPECT_EQ(three.error().kind, "error following redirect");
}

TEST_F(HttpClientTest, ACancelledTransferEndsAtOnceWithItsFault) {
  LoopbackServer server([](const RecordedRequest& request) {
    // /stream sends a body that never ends and any other path stalls before its head, so cancel is
    // tried both while waiting for an answer and while reading one.
    if (request.target() == "/stream") return testing::endless_reply();
    ScriptedReply never;
    never.stall = ScriptedReply::Stall::kBeforeHead;
    return never;
  });
  const char* paths[] = {"/silent", "/stream"};
  for (size_t i = 0; i < 2; ++i) {
    const char* path = paths[i];
    std::promise<HttpResult> outcome;
    const TransferId id = loop_.start({server.url() + path},
                                      [&](HttpResult r) { outcome.set_value(std::move(r)); });
    // The server counts requests across the loop, hence i + 1. Cancelling only after the request
    // has arrived means that a running transfer is ended, not one that is still queued.
    ASSERT_TRUE(server.wait_for_requests(i + 1, 10s));
    loop_.cancel(id);
    HttpResult r = outcome.get_future().get();
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error().fault, HttpFault::kCancelled) << path;
    EXPECT_EQ(r.error().cause, "the transfer was cancelled");
  }
  // 12345 was never handed out, and 0 never is, since next_id_ starts at 1; Transfers::cancel
  // finds neither and answers nothing.
  loop_.cancel(12345);  // unknown: nothing happens
  loop_.cancel(0);
}

TEST_F(HttpClientTest, MethodAndBodyGoOutAsGiven) {
  LoopbackServer server([](const RecordedRequest&) { return testing::reply(200, "done"); });
  // In libcurl a header written as "X-Empty;" is sent with an empty value, which the server reads
  // back as "".
  HttpRequest put{server.url() + "/p", {"X-Empty;"}, 5s};
  put.method = "PUT";
  // The body holds a NUL, and the length of 3 keeps all three bytes; the server must receive them
  // whole, with no Content-Type or Expect added.
  put.body = std::string("a\0b", 3);
  ASSERT_TRUE(send(put));
  HttpRequest head{server.url() + "/h", {}, 5s};
  head.method = "HEAD";
  auto headed = send(head);
  ASSERT_TRUE(headed);
  EXPECT_EQ(headed->body, "");
  const auto sent = server.requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].request_line(), "PUT /p HTTP/1.1");
  EXPECT_EQ(sent[0].body, std::string("a\0b", 3));
  EXPECT_EQ(sent[0].header("X-Empty"), "");
  EXPECT_FALSE(sent[0].header("Content-Type"));
  EXPECT_FALSE(sent[0].header("Expect"));
  EXPECT_EQ(sent[1].request_line(), "HEAD /h HTTP/1.1");
}

// Every hop of a redirect as the page's own fetch sends it: what a write
// sends is never resent without it.
TEST_F(HttpClientTest, RedirectsKeepTheMethodAndBodyAsBrowsersDo) {
  LoopbackServer server([](const RecordedRequest& request) {
    if (request.target().starts_with("/from/")) {
      return testing::reply(std::stoi(request.target().substr(6)), "", {"Location: /to"});
    }
    return testing::reply(200, "ok");
  });
  // Per the table below, 301 and 302 turn only POST into GET, 303 turns every method but HEAD into
  // GET, and 307 and 308 keep every method.
  const char* methods[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "PATCH"};
  // The method of the second hop for each of `methods`; the body and its
  // headers go with it when the method stays.
  struct Row {
    int status;
    std::vector<std::string> then;
  } rows[] = {
      {301, {"GET", "HEAD", "GET", "PUT", "DELETE", "PATCH"}},
      {302, {"GET", "HEAD", "GET", "PUT", "DELETE", "PATCH"}},
      {303, {"GET", "HEAD", "GET", "GET", "GET", "GET"}},
      {307, {"GET", "HEAD", "POST", "PUT", "DELETE", "PATCH"}},
      {308, {"GET", "HEAD", "POST", "PUT", "DELETE", "PATCH"}},
  };
  for (const Row& row : rows) {
    for (size_t i = 0; i < std::size(methods); ++i) {
      const std::string method = methods[i];
      SCOPED_TRACE(std::to_string(row.status) + " " + method);
      // GET and HEAD carry no body; the others carry "data" with two headers that belong to it.
      const bool has_body = method != "GET" && method != "HEAD";
      HttpRequest request{server.url() + "/from/" + std::to_string(row.status),
                          {"Authorization: Bearer t"},
                          5s};
      request.method = method;
      if (has_body) {
        request.body = "data";
        request.headers.push_back("Content-Type: text/plain");
        request.headers.push_back("Content-Language: fr");
      }
      auto result = send(request);
      ASSERT_TRUE(result) << result.error().text();
      EXPECT_EQ(result->status, 200);
      const auto sent = server.requests();
      ASSERT_GE(sent.size(), 2u);
      // Because send waits for each answer, the last two recorded requests are this case's two
      // hops.
      const RecordedRequest& first = sent[sent.size() - 2];
      const RecordedRequest& second = sent.back();
      EXPECT_EQ(first.request_line(),
                method + " /from/" + std::to_string(row.status) + " HTTP/1.1");
      EXPECT_EQ(second.request_line(), row.then[i] + " /to HTTP/1.1");
      // The body, its two headers and its Content-Length go on only when there was a body and the
      // method stayed the same: a 303 PUT becomes a GET without any of them.
      const bool kept = has_body && row.then[i] == method;
      EXPECT_EQ(second.body, kept ? "data" : "");
      EXPECT_EQ(second.header("Content-Type"), kept ? std::optional<std::string>("text/plain")
                                                    : std::nullopt);
      EXPECT_EQ(second.header("Content-Language").has_value(), kept);
      EXPECT_EQ(second.header("Content-Length").has_value(), kept);
      // The same origin: its credentials go on.
      EXPECT_EQ(second.header("Authorization"), "Bearer t");
    }
  }

  // Another origin gets no credentials.
  LoopbackServer elsewhere([](const RecordedRequest&) { return testing::reply(200, "there"); });
  // Every request now gets a 307 to the second server, which is another origin because its port
  // differs.
  server.set_handler([&](const RecordedRequest&) {
    return testing::reply(307, "", {"Location: " + elsewhere.url() + "/x"});
  });
  HttpRequest request{server.url() + "/", {"Authorization: Bearer t", "Cookie: a=1", "X-Kept: 1"}, 5s};
  request.method = "PUT";
  request.body = "data";
  auto moved = send(request);
  ASSERT_TRUE(moved) << moved.error().text();
  EXPECT_EQ(moved->url, elsewhere.url() + "/x");
  const RecordedRequest there = elsewhere.requests().at(0);
  EXPECT_EQ(there.request_line(), "PUT /x HTTP/1.1");
  EXPECT_EQ(there.body, "data");
  // The cross-origin hop keeps PUT, the body and X-Kept, but drops both Authorization and Cookie.
  EXPECT_FALSE(there.header("Authorization"));
  EXPECT_FALSE(there.header("Cookie"));
  EXPECT_EQ(there.header("X-Kept"), "1");
}

// Only the final answer's own head makes its headers and its length.
TEST_F(HttpClientTest, FinalAnswersKeepTheirBodyAndOnlyTheirOwnHead) {
  // Builds a reply from the head and body text exactly as given, to send trailers and conflicting
  // lengths that the helpers would not write.
  const auto raw = [](std::string head, std::string body) {
    ScriptedReply r;
    r.head = std::move(head);
    r.body = std::move(body);
    return r;
  };
  struct Case {
    const char* what;
    ScriptedReply answer;
    int status;
    std::string body;
    HttpHeaders headers;
  } cases[] = {
      // libcurl follows no blank Location, so the answer is final.
      {"an empty Location", testing::reply(302, "moved", {"Location:"}), 302, "moved",
       {{"Content-Length", "5"}, {"Connection", "close"}, {"Location", ""}}},
      {"a blank Location", testing::reply(301, "moved", {"Location:  \t "}), 301, "moved",
       {{"Content-Length", "5"}, {"Connection", "close"}, {"Location", ""}}},
      {"a 300 with a Location", testing::reply(300, "choose", {"Location: /elsewhere"}), 300,
       "choose", {{"Content-Length", "6"}, {"Connection", "close"}, {"Location", "/elsewhere"}}},
      // Trailers are not headers, even those that look like a status line or
      // a length; a length beside a Transfer-Encoding counts for nothing.
      {"trailers",
       raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nX-Head: 1\r\n\r\n",
           "3\r\nabc\r\n0\r\nX-Trailer: 1\r\nContent-Length: 99999999999\r\nHTTP/1.1: 500\r\n\r\n"),
       200, "abc", {{"Transfer-Encoding", "chunked"}, {"X-Head", "1"}}},
      {"a length beside chunks",
       raw("HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\nTransfer-Encoding: chunked\r\n\r\n",
           "3\r\nabc\r\n0\r\n\r\n"),
       200, "abc", {{"Content-Length", "99999999999"}, {"Transfer-Encoding", "chunked"}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackServer server([&](const RecordedRequest& request) {
      if (request.target() != "/") return testing::reply(200, "followed");
      return c.answer;
    });
    // body_of_any_status keeps the bodies of the 3xx answers. A bound of 1000 bytes would refuse a
    // length of 99999999999 if that length were counted.
    HttpRequest request{server.url() + "/", {}, 5s, /*body_of_any_status=*/true};
    request.max_body_bytes = 1000;
    auto result = send(request);
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->body, c.body);
    EXPECT_EQ(result->headers, c.headers);
    // A single request shows that none of these answers was followed, so "followed" is never the
    // body.
    EXPECT_EQ(server.request_count(), 1u);
  }
}

// Whichever bound a head runs into, libcurl's or the client's, it fails the
// same way.
TEST_F(HttpClientTest, HeadsPastTheirBoundsFailWithOneText) {
  // Builds `lines` headers "X-i: " followed by line_bytes of 'h'. A status other than 200 adds a
  // Location to /next, whose answer is the case's `redirect`.
  const auto head_of = [](size_t lines, size_t line_bytes, int status = 200) {
    std::vector<std::string> headers;
    for (size_t i = 0; i < lines; ++i) {
      headers.push_back("X-" + std::to_string(i) + ": " + std::string(line_bytes, 'h'));
    }
    if (status != 200) headers.push_back("Location: /next");
    return testing::reply(status, "ok", headers);
  };
  struct Case {
    const char* what;
    ScriptedReply answer;
    ScriptedReply redirect;  // what /next answers
    bool fails;
  } cases[] = {
      {"a line just under 100 KiB", head_of(1, 100 * 1024 - 100), head_of(0, 0), false},
      {"a line over 100 KiB (libcurl's bound)", head_of(1, 100 * 1024 + 1), head_of(0, 0), true},
      {"a head of 190 KiB", head_of(19, 10 * 1024), head_of(0, 0), false},
      {"a head of 210 KiB in short lines", head_of(21, 10 * 1024), head_of(0, 0), true},
      // libcurl would refuse the third line with "Too large response headers".
      {"a head of three long lines", head_of(3, 100 * 1024 - 100), head_of(0, 0), true},
      {"redirects of 190 KiB each, over 1 MiB together", head_of(19, 10 * 1024, 302),
       head_of(19, 10 * 1024, 302), true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackServer server([&](const RecordedRequest& request) {
      return request.target() == "/" ? c.answer : c.redirect;
    });
    auto result = send({server.url() + "/", {}, 10s});
    if (!c.fails) {
      ASSERT_TRUE(result) << result.error().text();
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().fault, HttpFault::kTooLarge);
    // Whichever bound was hit, the result is kTooLarge with this one text.
    EXPECT_EQ(result.error().text(), "request or response body error for url (" + server.url() +
                                         "/): the answer's headers are too large");
  }
}

// A URL is sent as a browser would send it: to the server and the path a
// browser reaches, never refused for a blank around it, never with raw bytes
// on the wire; a redirect's Location is read the same way.
TEST_F(HttpClientTest, UrlsAreSentAsBrowsersSendThem) {
  LoopbackServer other([](const RecordedRequest&) { return testing::reply(200, "other"); });
  std::atomic<int> served{0};
  std::string location;
  LoopbackServer server([&](const RecordedRequest&) {
    // The first request of each case is redirected when the case says so.
    if (served++ == 0 && !location.empty())
      return testing::reply(302, "", {"Location: " + location});
    return testing::reply(200, "ok");
  });
  const std::string here = "127.0.0.1:" + std::to_string(server.port());
  const std::string there = "127.0.0.1:" + std::to_string(other.port());
  struct Case {
    std::string url;
    std::string location;              // the first answer's, if any
    std::vector<std::string> targets;  // what the server receives, in order
  } cases[] = {
      {" \t" + server.url() + "/a b/caf\xc3\xa9/%20/%zz?q=x y&r=\xc3\xa9#frag ment \n",
       "",
       {"/a%20b/caf%C3%A9/%20/%zz?q=x%20y&r=%C3%A9"}},
      // "\\" ends the authority: the user name is no host.
      {"http://" + here + "\\@" + there + "/p", "", {"/@" + there + "/p"}},
      {"http:\\\\" + here + "\\a\\..\\b/./c/%2e%2E/d#f", "", {"/b/d"}},
      {"http://0x7f.1:" + std::to_string(server.port()) + "/v4", "", {"/v4"}},
      {server.url() + "/a/b?x=1", "#f", {"/a/b?x=1", "/a/b?x=1"}},
      {server.url() + "/a", "http:/final", {"/a", "/final"}},
      {server.url() + "/a/b", "/%2e%2e/x", {"/a/b", "/x"}},
      {server.url() + "/a/b", "../c d?e f", {"/a/b", "/c%20d?e%20f"}},
      {server.url() + "/a", "\\\\" + here + "\\back", {"/a", "/back"}},
  };
  size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " then " + c.location);
    served = 0;
    location = c.location;
    auto result = send({c.url, {}, 5s});
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(result->body, "ok");
    const auto requests = server.requests();
    // `seen` counts the requests from earlier cases; this case must add exactly one request for
    // each of its targets.
    ASSERT_EQ(requests.size(), seen + c.targets.size());
    for (size_t i = 0; i < c.targets.size(); ++i) {
      EXPECT_EQ(requests[seen + i].request_line(), "GET " + c.targets[i] + " HTTP/1.1");
      // No Authorization is ever sent, which shows that no user name or password was read out of
      // any of these texts.
      EXPECT_EQ(requests[seen + i].header("Authorization"), std::nullopt);
    }
    seen = requests.size();
  }
  // Nothing reached the second server, so no case mistook its host.
  EXPECT_EQ(other.request_count(), 0u);

  // A Location that reads as no URL is the redirect's error, and nothing follows it.
  served = 0;
  // The host part percent-decodes to U+007F, which no host name may hold, so the Location is
  // refused before anything is sent.
  location = "https:/x@%7F/p";
  auto unreadable = send({server.url() + "/", {}, 5s});
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().text(),
            "error following redirect for url (" + server.url() +
                "/): the redirect's Location cannot be read: the host holds a character that no "
                "host name may hold: U+007F");
}

// Starts `count` requests to base + "/0", "/1"… at once and waits for them all.
std::vector<HttpResult> send_at_once(NetworkLoop& loop, const std::string& base, size_t count,
                                     std::chrono::milliseconds limit) {
  // Every promise exists before the first start, so callbacks that run on the network thread while
  // the loop below is still waiting find their slot in place.
  std::vector<std::promise<HttpResult>> outcomes(count);
  for (size_t i = 0; i < count; ++i) {
    loop.start({base + "/" + std::to_string(i), {}, limit},
               [&outcomes, i](HttpResult r) { outcomes[i].set_value(std::move(r)); });
  }
  std::vector<HttpResult> results;
  // Waits in start order; a result that arrives earlier stays in its promise until its turn.
  for (auto& outcome : outcomes) results.push_back(outcome.get_future().get());
  return results;
}

TEST(NetworkLoopTest, WaitingRequestsAreAllInFlightAtOnce) {
  // The server answers none until every request has arrived: a client that
  // ran them one or a few at a time would never get there.
  constexpr size_t kRequests = 40;
  testing::Rendezvous requests(kRequests);
  LoopbackServer server([&](const RecordedRequest& request) {
    requests.arrive_and_wait(30s);
    return testing::json_reply("\"" + request.target() + "\"");
  });

  NetworkLoop loop;
  std::vector<HttpResult> results = send_at_once(loop, server.url(), kRequests, 60s);
  for (size_t i = 0; i < kRequests; ++i) {
    ASSERT_TRUE(results[i]) << results[i].error().text();
    EXPECT_EQ(results[i]->body, "\"/" + std::to_string(i) + "\"");
  }
  EXPECT_TRUE(requests.met());
}

// More requests at once than the process has descriptors: those past the
// connection bound wait their turn instead of failing to connect.
TEST(NetworkLoopTest, RequestsPastTheConnectionBoundWaitTheirTurn) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  // Lowers the soft descriptor limit to 256, or to the hard limit if that is lower, so that 400
  // requests could not each hold a connection.
  low.rlim_cur = std::min<rlim_t>(256, saved.rlim_max);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  struct Restore {
    rlimit limit;
    // Restores the saved limit when the test ends, whether it passes or fails.
    ~Restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
  } restore{saved};

  constexpr size_t kRequests = 400;
  LoopbackServer server([](const RecordedRequest& request) {
    ScriptedReply r = testing::reply(200, request.target());
    // The 50 ms delay keeps connections busy long enough that many requests have to wait for one.
    r.delay = 50ms;
    return r;
  });
  NetworkLoop loop;
  // With at most kMaxConnections (96) open at once, the other requests wait without holding a
  // descriptor, and every one of the 400 must succeed.
  std::vector<HttpResult> results = send_at_once(loop, server.url(), kRequests, 30s);
  for (size_t i = 0; i < kRequests; ++i) {
    ASSERT_TRUE(results[i]) << i << ": " << results[i].error().text();
    EXPECT_EQ(results[i]->body, "/" + std::to_string(i));
  }
}

// libcurl does not count the limit of a request that waits for a free
// connection; the loop does.
TEST(NetworkLoopTest, ARequestWaitingForAConnectionEndsAtItsLimit) {
  LoopbackServer server([](const RecordedRequest&) {
    ScriptedReply never;
    never.stall = ScriptedReply::Stall::kBeforeHead;
    return never;
  });
  NetworkLoop loop;
  // 64 stalled requests take every connection that one host may have, so any later request to it
  // must wait for a connection.
  for (long i = 0; i < kMaxHostConnections; ++i) {
    loop.start({server.url() + "/busy", {}, 20s}, [](HttpResult) {});
  }
  ASSERT_TRUE(server.wait_for_requests(kMaxHostConnections, 20s));
  // Its total limit, or its connection limit (the wait is part of making
  // the connection), whichever runs out first.
  HttpRequest total{server.url() + "/late", {}, 300ms};
  HttpRequest connect{server.url() + "/late", {}, 20s};
  // Here the 20 s total limit is far away; end_overdue takes the earlier of the deadline and the
  // connect deadline, so the 300 ms connect limit ends the request.
  connect.connect_limit = 300ms;
  for (const HttpRequest& request : {total, connect}) {
    std::promise<HttpResult> outcome;
    const auto started = std::chrono::steady_clock::now();
    loop.start(request, [&](HttpResult r) { outcome.set_value(std::move(r)); });
    HttpResult late = outcome.get_future().get();
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().fault, HttpFault::kTimedOut);
    EXPECT_EQ(late.error().text(),
              "error sending request for url (" + server.url() + "/late): operation timed out");
    // Well under 5 s shows that the request ended at its own short limit, not at the 20 s of the
    // stalled requests.
    EXPECT_LT(took, 5s);
  }
  // Still 64: neither late request ever connected or reached the server.
  EXPECT_EQ(server.request_count(), static_cast<size_t>(kMaxHostConnections));
}

// The connection limit ends with the connection made: a request that then
// waits for its answer goes on to its total limit.
TEST(NetworkLoopTest, TheConnectionLimitEndsOnceConnected) {
  LoopbackServer server([](const RecordedRequest&) {
    ScriptedReply late = testing::reply(200, "late");
    // The answer comes 600 ms after the request, long after the 100 ms connect limit, while the
    // total limit is 10 s.
    late.delay = 600ms;
    return late;
  });
  NetworkLoop loop;
  HttpRequest request{server.url() + "/", {}, 10s};
  request.connect_limit = 100ms;
  std::promise<HttpResult> outcome;
  loop.start(request, [&](HttpResult r) { outcome.set_value(std::move(r)); });
  HttpResult result = outcome.get_future().get();
  // The transfer succeeds because its connect limit stopped counting once the connection was made.
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->body, "late");
}

TEST(StatusTextTest, StandardPhraseOrTheNumberAlone) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {{200, "200 OK"},           {404, "404 Not Found"}, {503, "503 Service Unavailable"},
               {418, "418 I'm a teapot"}, {425, "425 Too Early"}, {299, "299"}, {999, "999"}};
  for (const auto& c : cases) EXPECT_EQ(status_text(c.code), c.text);
}

}  // namespace
}  // namespace quorvel
