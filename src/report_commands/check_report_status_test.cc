/*
 * Tests check_report_status: how each server answer weighs against a kept version, the exact
 * answer and request, and the handling of unusable or silent servers. A load test in a private
 * network sends 500 checks to names that a silent name server never resolves. It also counts
 * descriptors and threads before and after, and requires the answering server and the store to
 * stay responsive meanwhile.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "report_commands/report_commands_fixture.h"
#include "testing/private_network.h"

namespace quorvel {
namespace {

using testing::envelope;
using testing::ReportCommandsTest;
using testing::ScriptedReply;

using CheckReportStatusTest = ReportCommandsTest;
using namespace std::chrono_literals;

TEST_F(CheckReportStatusTest, ServerAnswersAgainstTheKeptVersion) {
  const std::string seven = envelope(R"({"exists":true,"version":"7"})");
  struct Case {
    ScriptedReply answer;
    std::optional<std::optional<std::string>> kept;  // none: no row; else its server_version
    bool available;
    Json version;
    bool needs_update;
  } cases[] = {
      {testing::json_reply(seven), std::nullopt, true, "7", true},
      {testing::json_reply(seven), std::optional<std::string>(), true, "7", true},
      {testing::json_reply(seven), "7", true, "7", false},
      {testing::json_reply(envelope(R"({"exists":true,"version":"07"})")), "7", true, "07", true},
      // `result` and `message` are not read.
      {testing::json_reply(R"({"result":1,"data":{"exists":true,"version":"7"},"message":"non"})"),
       "7", true, "7", false},
      {testing::json_reply(envelope(R"({"exists":"true","version":7})")), "7", false, nullptr,
       false},
      {testing::json_reply(envelope(R"({"exists":1,"version":""})")), "", false, "", false},
      {testing::json_reply(envelope(R"({"exists":true,"version":""})")), std::nullopt, true, "",
       true},
      {testing::json_reply(envelope("null")), std::nullopt, false, nullptr, false},
      {testing::json_reply("[1,2]"), std::nullopt, false, nullptr, false},
      // Failures of the server count as not having the month.
      {testing::reply(404, seven), "7", false, nullptr, false},
      {testing::json_reply("{not json"), "7", false, nullptr, false},
  };
  // Each case gets its own month, numbered from 1, so a row kept for one case never affects the
  // next.
  int month = 0;
  for (const auto& c : cases) {
    ++month;
    if (c.kept) keep(2025, month, "{}", *c.kept);
    answer_with(c.answer);
    auto out = call("check_report_status", period_args(2025, month));
    ASSERT_TRUE(out.resolved) << month << ": " << out.value;
    EXPECT_EQ(out.value["is_local"], c.kept.has_value()) << month;
    EXPECT_EQ(out.value["server_available"], c.available) << month;
    EXPECT_EQ(out.value["server_version"], c.version) << month;
    EXPECT_EQ(out.value["needs_update"], c.needs_update) << month;
    // Unlike the list command, this command writes no console line.
    EXPECT_TRUE(out.lines.empty());
  }
}

TEST_F(CheckReportStatusTest, AnswerFormAndRequest) {
  keep(2025, 3, "{}", "7");
  answer_json(envelope(R"({"exists":true,"version":"8"})"));
  auto out =
      call("check_report_status", {{"apiUrl", server_.url() + "//"}, {"year", 2025}, {"month", 3}});
  ASSERT_TRUE(out.resolved);
  // local_info is the kept row in its to_json form.
  const auto kept = row(2025, 3);
  EXPECT_EQ(out.value.dump(), R"({"year":2025,"month":3,"is_local":true,"local_info":)" +
                                  to_json(*kept).dump() +
                                  R"(,"server_available":true,"server_version":"8",)"
                                  R"("needs_update":true})");

  // Months and years go as they are; one "/" before the path.
  out = call("check_report_status", period_args(-1, 13));
  // The scripted reply serves this second call too. No row is kept for -1/13, so it is not local,
  // and the server's version alone makes needs_update true.
  EXPECT_EQ(out.value.dump(), R"({"year":-1,"month":13,"is_local":false,"local_info":null,)"
                              R"("server_available":true,"server_version":"8",)"
                              R"("needs_update":true})");
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The base's trailing slashes are dropped, and year and month go into the query as given.
  EXPECT_EQ(requests[0].request_line(),
            "GET /api/v2/markets/report/version?year=2025&month=3 HTTP/1.1");
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_EQ(requests[1].target(), "/api/v2/markets/report/version?year=-1&month=13");
}

TEST_F(CheckReportStatusTest, AnUnusableOrSilentServerIsNoError) {
  keep(2025, 3, "{}", "7");
  answer_with(testing::silent());
  // An empty base, a slashes-only base, a closed port and a server that never replies must each
  // resolve with the kept row and nothing from the server.
  for (const std::string& base :
       {std::string(""), std::string("///"), testing::closed_url(), server_.url()}) {
    auto out = call("check_report_status", {{"apiUrl", base}, {"year", 2025}, {"month", 3}});
    ASSERT_TRUE(out.resolved) << base << ": " << out.value;
    EXPECT_EQ(out.value["is_local"], true);
    EXPECT_EQ(out.value["local_info"]["server_version"], "7");
    EXPECT_EQ(out.value["server_available"], false);
    EXPECT_EQ(out.value["server_version"], nullptr);
    EXPECT_EQ(out.value["needs_update"], false);
  }
}

// Short limits, so that 500 checks of names that never answer end quickly.
class HangingNamesTest : public ReportCommandsTest {
 protected:
  HangingNamesTest() : ReportCommandsTest(ReportServerLimits{300ms, 300ms, 3s, 300ms}) {}
};

// A dead name server, and 500 status checks of names it never answers: each
// counts its month as not on the server within its limit, and meanwhile a
// server that answers is still reached and a kept month still read, with the
// descriptors and threads the lookups hold bounded.
TEST_F(HangingNamesTest, ManyLookupsThatNeverAnswerLeaveTheStoreAndOtherServersWorking) {
  // Outside a private network, the test reruns itself inside one and reports that run's result, or
  // skips with the reason the rerun gives.
  if (!testing::in_private_network()) {
    const testing::PrivateNetworkRun run = testing::rerun_in_private_network();
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    EXPECT_TRUE(run.passed);
    return;
  }
  rlimit files{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  // Descriptors are capped at 160, or at the hard limit if that is lower. That is far below 500,
  // so the calls could not each hold one open at the same time.
  files.rlim_cur = std::min<rlim_t>(files.rlim_max, 160);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
  testing::SilentNameServer name_server;
  const std::string kept = R"({"_version":"3","markets":[]})";
  keep(2025, 3, kept, "3");
  answer_json(envelope(R"({"exists":true,"version":"7"})"));
  // A first check, answered by the scripted server, runs before the counts are taken, so they
  // start after one call has already gone through.
  ASSERT_TRUE(call("check_report_status", period_args(2025, 4)).resolved);
  const size_t fds_before = testing::open_descriptors();
  const size_t threads_before = testing::thread_count();

  using Clock = std::chrono::steady_clock;
  const Clock::time_point started = Clock::now();
  std::vector<testing::TestCall> calls;
  // All 500 calls start before any is awaited. They are spread over 50 names, each asked 10 times,
  // and none of them is ever resolved.
  for (int i = 0; i < 500; ++i) {
    Json args = period_args(2025, 5);
    args["apiUrl"] = "http://n" + std::to_string(i % 50) + ".lookup-hangs.test";
    calls.push_back(testing::make_call("check_report_status", args, &managed_));
    invoke_handler(table_, pool_, std::move(calls.back().call));
  }
  for (auto& c : calls) {
    // Each call must answer within 10 s and resolve, with its month counted as not on the server.
    ASSERT_TRUE(c.answer->wait(10000)) << "a status check never answered";
    ASSERT_TRUE(c.answer->resolved) << c.answer->value();
    EXPECT_EQ(c.answer->value()["server_available"], false);
  }
  const long long all_answered =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
  const size_t fds_after = testing::open_descriptors();
  const size_t threads_after = testing::thread_count();

  // After the flood, two calls are measured: a check against the answering server and a read of
  // the kept month.
  const Clock::time_point asked = Clock::now();
  auto status = call("check_report_status", period_args(2025, 3));
  const auto status_took = Clock::now() - asked;
  auto read = call("load_report", with(period_args(2025, 3), "preferLocal", true));
  // The figures are printed before the skip check, so they show even when the run is then skipped.
  std::printf(
      "500 status checks of names that never answer: answered after %lld ms; %zu "
      "descriptors and %zu threads before, %zu and %zu after\n",
      all_answered, fds_before, threads_before, fds_after, threads_after);
  // The silent name server got no query, so names were resolved some other way and the timings
  // below would not reflect hanging lookups.
  if (name_server.queries() == 0) {
    const char* reason = "names are not looked up through /etc/resolv.conf on this machine";
    testing::skip_private_network(reason);
    GTEST_SKIP() << reason;
  }
  // All 500 calls must answer within 3 s, the answering server within 300 ms, and the kept text
  // must read back unchanged.
  EXPECT_LT(all_answered, 3000);
  ASSERT_TRUE(status.resolved) << status.value;
  EXPECT_EQ(status.value["server_available"], true);
  EXPECT_LT(status_took, 300ms);
  ASSERT_TRUE(read.resolved) << read.value;
  EXPECT_EQ(read.value, kept);
  // Descriptors may grow by at most three per allowed lookup plus four, and threads by one per
  // allowed lookup plus two. Both bounds come from kMaxLookups rather than from the 500 calls.
  EXPECT_LE(fds_after, fds_before + 3 * kMaxLookups + 4);
  EXPECT_LE(threads_after, threads_before + kMaxLookups + 2);
}

}  // namespace
}  // namespace quorvel
