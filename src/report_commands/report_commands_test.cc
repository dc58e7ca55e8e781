/*
 * Tests of the four report commands, check_report_status, get_available_reports, load_report and
 * sync_report, run through the fixture's command table against a loopback server whose replies
 * each test scripts. A test calls a command, then checks the answer's text or JSON, how many
 * requests reached the server, and what the store kept as rows and as files under the reports
 * directory. Subclasses of the fixture pass their own ReportServerLimits to shrink the body bound
 * or the JSON budget. RecordingTransport replaces the network to check each request's URL, time
 * limit and headers, and the last tests run many calls at once.
 */
#include "report_commands/report_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

#include "report_commands/report_commands_fixture.h"
#include "report_commands/version_stamp.h"
#include "testing/rendezvous.h"

namespace quorvel {
namespace {

using testing::LoopbackServer;
using testing::RecordedRequest;
using testing::ReportCommandsTest;
using testing::ScriptedReply;
using namespace std::chrono_literals;

// ---------------------------------------------------------------- arguments and the lock

TEST_F(ReportCommandsTest, ArgumentErrorsRejectBeforeAnyStoreOrNetworkStep) {
  // Each case pairs a command with arguments that fail decoding and the exact text it must reject
  // with; with both `year` and `force` missing, the text names `year`.
  struct Case {
    const char* command;
    Json args;
    const char* error;
  } cases[] = {
      {"load_report",
       {{"apiUrl", "x"}, {"year", "2025"}, {"month", 3}, {"preferLocal", false}},
       "invalid args `year` for command `load_report`: invalid type: string \"2025\", expected "
       "i32"},
      {"sync_report",
       {{"apiUrl", "x"}, {"month", 3}},
       "invalid args `year` for command `sync_report`: command sync_report missing required key "
       "year"},
      {"load_report",
       {{"apiUrl", "x"}, {"year", 2025}, {"month", 3}, {"preferLocal", nullptr}},
       "invalid args `preferLocal` for command `load_report`: invalid type: null, expected a "
       "boolean"},
      {"sync_report",
       {{"apiUrl", "x"}, {"year", 2025}, {"month", 3}},
       "invalid args `force` for command `sync_report`: command sync_report missing required key "
       "force"},
      {"check_report_status",
       {{"apiUrl", "x"}, {"year", 2025}, {"month", 2025.0}},
       "invalid args `month` for command `check_report_status`: invalid type: floating point "
       "`2025.0`, expected i32"},
      {"get_available_reports",
       {{"apiUrl", 7}, {"year", 2025}},
       "invalid args `apiUrl` for command `get_available_reports`: invalid type: integer `7`, "
       "expected a string"},
  };
  // `resolved` false means the command rejected, and `value` then holds the rejection text.
  for (const auto& c : cases) {
    auto out = call(c.command, c.args);
    EXPECT_FALSE(out.resolved) << c.command;
    EXPECT_EQ(out.value, c.error);
  }
  // No case reached the server, since decoding fails before any request is formed.
  EXPECT_EQ(server_.request_count(), 0u);
}

// With the store's lock poisoned, every command must reject with the fixture's poisoned text
// before it prints anything or sends a request.
TEST_F(ReportCommandsTest, APoisonedLockAnswersItsTextAndSendsNothing) {
  poison_db();
  Json args = period_args(2025, 3);
  for (const auto& [command, extra] :
       std::vector<std::pair<std::string, Json>>{{"check_report_status", Json::object()},
                                                 {"get_available_reports", Json::object()},
                                                 {"load_report", {{"preferLocal", false}}},
                                                 {"sync_report", {{"force", true}}}}) {
    // A fresh copy for each command, so that one command's extra key does not reach the next.
    Json a = args;
    a.update(extra);
    auto out = call(command, a);
    EXPECT_FALSE(out.resolved) << command;
    EXPECT_EQ(out.value, testing::kPoisoned) << command;
    EXPECT_TRUE(out.lines.empty()) << command;
  }
  EXPECT_EQ(server_.request_count(), 0u);
}

// The server never answers, so the load waits until its data time limit runs out while the test
// probes the lock.
TEST_F(ReportCommandsTest, TheLockIsFreeWhileARequestWaits) {
  answer_with(testing::silent());
  auto waiting = testing::make_call("load_report", with(period_args(2025, 3), "preferLocal", false),
                                    &managed_);
  // invoke_handler returns before the call is answered; waiting for the request to reach the
  // server ensures the load is really waiting before the probe.
  invoke_handler(table_, pool_, std::move(waiting.call));
  ASSERT_TRUE(server_.wait_for_requests(1, 30s));

  // A store command answers at once; were the lock held, it would wait.
  auto settings = std::async(std::launch::async, [&] {
    auto t = testing::make_call("get_app_settings", Json::object(), &managed_);
    invoke_handler(table_, pool_, std::move(t.call));
    return t.answer;
  });
  // The 20-second bound turns a settings call stuck behind the lock into a failure instead of a
  // hang.
  ASSERT_EQ(settings.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(settings.get()->resolved);
  // The load is still unsettled, so the settings answer did not wait for it.
  EXPECT_FALSE(waiting.answer->settled());

  ASSERT_TRUE(waiting.answer->wait(30000));
  // A timed-out request rejects with the "Erreur réseau: " prefix and the full URL it was sent to.
  EXPECT_EQ(waiting.answer->value(), "Erreur réseau: error sending request for url (" +
                                         server_.url() +
                                         "/api/v2/markets/report/data?year=2025&month=3): "
                                         "operation timed out");
}

// The kept row for 2025/3 lets load_report with preferLocal answer from the store without asking
// the server.
TEST_F(ReportCommandsTest, AKeptCopyIsAnsweredWithTheLockReleased) {
  keep(2025, 3, R"({"kept":true})", "v");
  // A responder that, while it answers, asks another thread for the lock.
  struct LockProbe : Responder {
    LockProbe(std::unique_ptr<Responder> inner, AppState& state, std::promise<bool>& free)
        : inner(std::move(inner)), state(state), free(free) {}
    // Runs inside the command's answer: another thread takes and drops state.db, and if the
    // command still held the lock, that thread would not finish within ten seconds and `free`
    // would get false.
    void resolve(std::string text) override {
      auto got = std::make_shared<std::promise<void>>();
      // The thread unlocks before it tells, so that the state it locked may
      // go once the test has heard.
      std::thread([got, this] {
        { auto guard = state.db.lock(); }
        got->set_value();
      }).detach();
      // Records whether the lock was free before passing the answer on, so the test can check it
      // after the call settles.
      free.set_value(got->get_future().wait_for(10s) == std::future_status::ready);
      inner->resolve(std::move(text));
    }
    // Rejections pass straight to the wrapped responder without probing.
    void reject(std::string text) override { inner->reject(std::move(text)); }
    std::unique_ptr<Responder> inner;
    AppState& state;
    std::promise<bool>& free;
  };
  std::promise<bool> free;
  auto t =
      testing::make_call("load_report", with(period_args(2025, 3), "preferLocal", true), &managed_);
  // Wrapping the call's responder puts the probe on the path the answer takes.
  t.call.responder = std::make_unique<LockProbe>(std::move(t.call.responder), *state_, free);
  ::testing::internal::CaptureStdout();
  invoke_handler(table_, pool_, std::move(t.call));
  ASSERT_TRUE(t.answer->wait(30000));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(t.answer->value(), R"({"kept":true})");
  EXPECT_TRUE(free.get_future().get()) << "the lock was held while the answer was written";
}

// ---------------------------------------------------------------- what a server can send

class SmallBoundTest : public ReportCommandsTest {
 protected:
  // Every time limit is three seconds and the body bound is 64 KiB, the 65536 bytes named in the
  // expected causes.
  SmallBoundTest() : ReportCommandsTest(ReportServerLimits{3s, 3s, 3s, 3s, 64 * 1024}) {}
};

// A body that never ends, or declares more than the bound, ends its transfer
// at the bound and counts as unreadable: each command answers its own row.
TEST_F(SmallBoundTest, AnswersPastTheBoundAreUnreadableBodiesForEveryCommand) {
  // A kept month 4 sends sync_report down its kept path, which asks the version before
  // downloading.
  keep(2025, 4, "{}", "v");
  const std::string data = "/api/v2/markets/report/data?year=2025&month=";
  // Two replies that pass the bound: one that never ends, and one that declares a length of
  // 9000000000.
  struct Answer {
    const char* what;
    ScriptedReply reply;
    const char* cause;
  } answers[] = {
      {"endless", testing::endless_reply(), "the answer is larger than the bound of 65536 bytes"},
      {"declared", testing::endless_reply("9000000000"),
       "the answer declares a body larger than the bound of 65536 bytes"},
  };
  for (const auto& a : answers) {
    SCOPED_TRACE(a.what);
    answer_with(a.reply);
    const std::string body_error =
        std::string("request or response body error for url (") + server_.url();
    const std::string tail = std::string("): ") + a.cause;

    // The status check does not reject on an unreadable body: it answers with the server
    // unavailable and no version.
    auto status = call("check_report_status", period_args(2025, 3));
    ASSERT_TRUE(status.resolved);
    EXPECT_EQ(status.value["server_available"], false);
    EXPECT_EQ(status.value["server_version"], nullptr);

    auto available = call("get_available_reports", {{"apiUrl", server_.url()}, {"year", 2025}});
    // Each command puts its own prefix before the same body error: "Erreur parsing: " here,
    // "Erreur JSON: " for load_report.
    EXPECT_EQ(available.value, "Erreur parsing: " + body_error +
                                   "/api/v2/markets/report/available?year=2025" + tail);
    auto load = call("load_report", with(period_args(2025, 3), "preferLocal", false));
    EXPECT_EQ(load.value, "Erreur JSON: " + body_error + data + "3" + tail);
    // Forced, and kept: the endless version answer goes on to the download.
    for (const auto& [month, force] : {std::pair{3, true}, std::pair{4, false}}) {
      auto sync = call("sync_report", with(period_args(2025, month), "force", force));
      EXPECT_FALSE(sync.resolved);
      EXPECT_EQ(sync.value, "Erreur parsing: " + body_error + data + std::to_string(month) + tail);
    }
    // The failed download stores nothing for month 3, and the kept row for month 4 keeps its
    // version "v".
    EXPECT_FALSE(row(2025, 3).has_value());
    EXPECT_EQ(row(2025, 4)->server_version, "v");
  }
}

class SmallBudgetTest : public ReportCommandsTest {
 protected:
  // The body bound stays at its default while the JSON budget's first value, 64 KiB, matches the
  // size over_budget_text is given below.
  SmallBudgetTest()
      : ReportCommandsTest(
            ReportServerLimits{3s, 3s, 3s, 3s, kDefaultMaxBodyBytes, JsonBudget{64 << 10, 0}}) {}
};

// An answer under its byte bound whose reading would take more memory than
// its budget is an undecodable body for every command.
TEST_F(SmallBudgetTest, AnswersPastTheMemoryBudgetAreUndecodableForEveryCommand) {
  // A valid envelope whose array of empty objects grows to about 256 KiB: far under the default
  // body bound, but over the 64 KiB budget once read.
  std::string small_values = R"({"result":0,"data":{"exists":true,"version":"v","x":[{})";
  while (small_values.size() < (256 << 10)) small_values += ",{}";
  answer_json(small_values + "]}}");
  keep(2025, 4, "{}", "v");
  const std::string refused = "error decoding response body: " + over_budget_text(64 << 10);

  auto status = call("check_report_status", period_args(2025, 3));
  ASSERT_TRUE(status.resolved);
  EXPECT_EQ(status.value["server_available"], false);
  EXPECT_EQ(status.value["server_version"], nullptr);
  EXPECT_EQ(call("get_available_reports", {{"apiUrl", server_.url()}, {"year", 2025}}).value,
            "Erreur parsing: " + refused);
  EXPECT_EQ(call("load_report", with(period_args(2025, 3), "preferLocal", false)).value,
            "Erreur JSON: " + refused);
  // Kept with the version the answer names: the version step cannot read
  // it either, and the download follows.
  auto sync = call("sync_report", with(period_args(2025, 4), "force", false));
  // The version step's failure does not stop the sync: its download fails the same way and gives
  // this text.
  EXPECT_EQ(sync.value, "Erreur parsing: " + refused);
  // Five requests: status, available, load, and sync's version step and download.
  EXPECT_EQ(server_.request_count(), 5u);
  EXPECT_FALSE(row(2025, 3).has_value());
  // The kept file for month 4 still holds "{}" after the failed download.
  EXPECT_EQ(testing::read_file(home_.reports_dir() / "2025_04.json"), "{}");
}

// A base that is no absolute http(s) URL with a host is never sent: libcurl
// would have guessed "http://" for it, and a NUL would cut the URL short.
TEST_F(ReportCommandsTest, BasesThatCannotBeSentCountAsAServerWithoutTheMonth) {
  // Host and port without a scheme.
  const std::string hostport = "127.0.0.1:" + std::to_string(server_.port());
  answer_json(testing::envelope(R"({"exists":true,"version":"v"})"));
  struct Case {
    const char* what;
    std::string base;
  } cases[] = {
      {"no scheme", hostport},
      {"a bare host name", "reports.example.com"},
      {"a NUL", server_.url() + std::string("/x\0y", 4)},
      {"too long for the client", server_.url() + "/" + std::string(8'000'000, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto status = call("check_report_status", {{"apiUrl", c.base}, {"year", 2025}, {"month", 3}});
    // The dump is cut to 200 characters so a failure with the eight-million-character base stays
    // readable.
    ASSERT_TRUE(status.resolved) << status.value.dump().substr(0, 200);
    EXPECT_EQ(status.value["server_available"], false);
    auto load = call("load_report",
                     {{"apiUrl", c.base}, {"year", 2025}, {"month", 3}, {"preferLocal", false}});
    ASSERT_FALSE(load.resolved);
    // Only the prefix is checked, since the rest of the text carries the whole base.
    EXPECT_TRUE(load.value.get<std::string>().starts_with("Erreur réseau: builder error for url ("))
        << load.value.get<std::string>().substr(0, 200);
  }
  // None of these bases reached the server, and nothing was stored.
  EXPECT_EQ(server_.request_count(), 0u);
  EXPECT_FALSE(row(2025, 3).has_value());
}

// A reply that has a body but no status line is refused by the client as HTTP/0.9.
TEST_F(ReportCommandsTest, AnAnswerWithoutAStatusLineFailsAsSent) {
  ScriptedReply bare;
  bare.body = R"({"result":0,"data":{}})";
  answer_with(bare);
  auto load = call("load_report", with(period_args(2025, 3), "preferLocal", false));
  EXPECT_EQ(load.value, "Erreur réseau: error sending request for url (" + server_.url() +
                            "/api/v2/markets/report/data?year=2025&month=3): Received HTTP/0.9 "
                            "when not allowed");
  EXPECT_FALSE(row(2025, 3).has_value());
}

// A transport that keeps each request and fails it at once at `stage`.
class RecordingTransport : public HttpTransport {
 public:
  // `stage` picks the stage every request fails at.
  explicit RecordingTransport(HttpStage stage) : stage_(stage) {}
  // Keeps the request under the mutex, then fails it at once through `done` on the calling thread,
  // before start returns.
  TransferId start(HttpRequest request, HttpCallback done) override {
    // A client-stage failure carries no URL, matching a client that was never built.
    std::string url = stage_ == HttpStage::kClient ? "" : request.url;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(std::move(request));
    }
    done(Err(HttpError{stage_, "builder error", url, "no transfer here"}));
    // One fixed transfer id; since each transfer is finished by the time start returns, nothing is
    // ever cancelled.
    return 1;
  }
  void cancel(TransferId) override {}
  // Returns a copy taken under the lock, so the caller can read it while calls still record.
  std::vector<HttpRequest> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  HttpStage stage_;
  std::mutex mutex_;
  std::vector<HttpRequest> requests_;
};

// Failing every request at send lets each command's requests be checked, and the kept sync still
// goes on from its failed version step to the download.
TEST_F(ReportCommandsTest, EachRequestCarriesItsTimeLimitAndAccept) {
  RecordingTransport transport(HttpStage::kSend);
  CommandTable table;
  add_report_commands(table, transport);
  keep(2025, 3, "{}", "v");
  const Json period = {{"apiUrl", "http://h"}, {"year", 2025}, {"month", 3}};
  call("check_report_status", period, &table);
  call("get_available_reports", {{"apiUrl", "http://h"}, {"year", 2025}}, &table);
  call("load_report", with(with(period, "month", 4), "preferLocal", false), &table);
  call("sync_report", with(period, "force", false), &table);  // kept: its version is asked first

  struct Expected {
    std::string url;
    long long limit_ms;
    std::vector<std::string> headers;
  };
  const std::vector<std::string> json = {"Accept: application/json"};
  // The limits match the defaults of ReportServerLimits (5000, 10000, 60000 and 5000 ms), and only
  // the version step is sent without an Accept header.
  std::vector<Expected> expected = {
      {"http://h/api/v2/markets/report/version?year=2025&month=3", 5000, json},
      {"http://h/api/v2/markets/report/available?year=2025", 10000, json},
      {"http://h/api/v2/markets/report/data?year=2025&month=4", 60000, json},
      {"http://h/api/v2/markets/report/version?year=2025&month=3", 5000, {}},
      {"http://h/api/v2/markets/report/data?year=2025&month=3", 60000, json},
  };
  auto requests = transport.requests();
  ASSERT_EQ(requests.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(requests[i].url, expected[i].url);
    ASSERT_TRUE(requests[i].time_limit) << i;
    EXPECT_EQ(requests[i].time_limit->count(), expected[i].limit_ms) << i;
    EXPECT_EQ(requests[i].headers, expected[i].headers) << i;
  }
}

// Client-stage failures give the "Erreur client: " prefix and the error's text with no URL.
TEST_F(ReportCommandsTest, AClientThatCannotBeCreated) {
  RecordingTransport transport(HttpStage::kClient);
  CommandTable table;
  add_report_commands(table, transport);
  const std::string error = "Erreur client: builder error: no transfer here";
  const Json period = {{"apiUrl", "http://h"}, {"year", 2025}, {"month", 3}};
  EXPECT_EQ(call("check_report_status", period, &table).value, error);
  EXPECT_EQ(call("get_available_reports", {{"apiUrl", "http://h"}, {"year", 2025}}, &table).value,
            error);
  EXPECT_EQ(call("load_report", with(period, "preferLocal", false), &table).value, error);
  EXPECT_EQ(call("sync_report", with(period, "force", true), &table).value, error);
  // Kept: the version step's client fails too, and the download follows.
  keep(2025, 3, "{}", "v");
  auto out = call("sync_report", with(period, "force", false), &table);
  EXPECT_EQ(out.value, error);
  // Six requests: one for each of the first four calls, since the forced sync skips the version
  // step, then the kept sync's version step and download.
  EXPECT_EQ(transport.requests().size(), 6u);
}

class DefaultLimitsTest : public ReportCommandsTest {
 protected:
  // Default limits, so the status check waits its full five seconds.
  DefaultLimitsTest() : ReportCommandsTest(ReportServerLimits{}) {}
};

TEST_F(DefaultLimitsTest, AStatusCheckGivesUpOnASilentServerAfterItsLimit) {
  answer_with(testing::silent());
  auto out = call("check_report_status", period_args(2025, 3));
  ASSERT_TRUE(out.resolved);
  EXPECT_EQ(out.value["server_available"], false);
  // The silent server got exactly one request, so the check gave up without retrying.
  EXPECT_EQ(server_.request_count(), 1u);
}

// Calls all at once and waits for every answer.
std::vector<std::shared_ptr<testing::Answer>> call_all(const CommandTable& table, TaskRunner& pool,
                                                       const ManagedState* state,
                                                       std::vector<Json> args, const char* name) {
  // Every call is started before any is waited on, so they all run at once.
  std::vector<std::shared_ptr<testing::Answer>> answers;
  for (auto& a : args) {
    auto t = testing::make_call(name, std::move(a), state);
    answers.push_back(t.answer);
    invoke_handler(table, pool, std::move(t.call));
  }
  // Each answer gets up to two minutes; one that never settles fails the test instead of hanging
  // it.
  for (auto& answer : answers) EXPECT_TRUE(answer->wait(120000));
  return answers;
}

TEST_F(ReportCommandsTest, FiftySynchronisationsAtOnceKeepFiftyWholeReports) {
  // Each month's document carries its own generated_at text and a pad 50000 plus month bytes long,
  // so every file differs in size and content.
  auto document = [](int month) {
    return R"({"meta":{"generated_at":"m)" + std::to_string(month) + R"("},"pad":")" +
           std::string(50000 + month, 'x') + "\"}";
  };
  answer_with([&](const RecordedRequest& r) {
    // The month is the number after the target's last '=': "...&month=7" gives 7.
    int month = std::stoi(r.target().substr(r.target().rfind('=') + 1));
    return testing::json_reply(testing::envelope(document(month)));
  });
  std::vector<Json> args;
  for (int m = 1; m <= 50; ++m) args.push_back(with(period_args(2030, m), "force", false));
  auto answers = call_all(table_, pool_, &managed_, std::move(args), "sync_report");
  for (int m = 1; m <= 50; ++m) {
    EXPECT_TRUE(answers[m - 1]->resolved) << answers[m - 1]->json_text;
    char name[32];
    std::snprintf(name, sizeof name, "2030_%02d.json", m);
    // Zero-padded names, e.g. "2030_07.json", and each file must equal its month's whole document.
    EXPECT_EQ(testing::read_file(home_.reports_dir() / name), document(m));
  }
  auto db = state_->db.lock();
  auto rows = (*db)->list_reports();
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 50u);
  // Each row's version is the MD5 hex of its document's generated_at text, e.g. md5_hex("m7") for
  // month 7.
  for (const auto& r : *rows) EXPECT_EQ(r.server_version, md5_hex("m" + std::to_string(r.month)));
}

TEST_F(ReportCommandsTest, WaitingLoadsHoldNoWorker) {
  // Each answer comes one second after its request, and none before all 64
  // requests are in: with two workers, loads that held their worker while
  // waiting would arrive two at a time and never all be in.
  constexpr int kCalls = 64;
  // The server handler for each request waits until all 64 have arrived, up to 60 seconds.
  testing::Rendezvous requests(kCalls);
  answer_with([&](const RecordedRequest& r) {
    // The one second counts from the request's arrival, so waiting at the rendezvous does not add
    // to it.
    const auto due = std::chrono::steady_clock::now() + 1s;
    requests.arrive_and_wait(60s);
    std::this_thread::sleep_until(due);
    return testing::json_reply(testing::envelope(R"({"target":")" + r.target() + "\"}"));
  });
  std::vector<Json> args;
  for (int i = 0; i < kCalls; ++i) {
    args.push_back(
        {{"apiUrl", server_.url()}, {"year", 2000 + i}, {"month", 1}, {"preferLocal", false}});
  }
  const auto start = std::chrono::steady_clock::now();
  auto answers = call_all(table_, pool_, &managed_, std::move(args), "load_report");
  const auto elapsed = std::chrono::steady_clock::now() - start;
  for (auto& a : answers) EXPECT_TRUE(a->resolved) << a->json_text;
  // met() is true only if all 64 requests were waiting at once.
  EXPECT_TRUE(requests.met()) << "only " << requests.arrived() << " requests were waiting at once";
  // The elapsed time is recorded as a test property and is not checked against any bound.
  RecordProperty(
      "elapsed_ms",
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
}

}  // namespace
}  // namespace quorvel
