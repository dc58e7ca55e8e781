// A name server that never answers costs only the request that asked it:
// the network thread never waits for a lookup, so the request ends at its
// limit, or when cancelled, and every other request goes on meanwhile; and
// however many requests ask it, the lookups left waiting are bounded, so
// that they never take the process's threads and descriptors.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http/network_loop.h"
#include "testing/loopback_server.h"
#include "testing/private_network.h"

namespace quorvel {
namespace {

using testing::LoopbackServer;
using testing::RecordedRequest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A name that only the silent name server could answer.
constexpr const char* kHangingUrl = "http://reports.lookup-hangs.test/api/v2/markets/report/version";
// Far below the resolver's own give-up time, so that a network thread that
// waited for the lookup could not pass.
constexpr auto kBound = 15s;
static_assert(kBound * 2 < testing::kResolverGivesUpAfter);

long long ms_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

struct Outcome {
  std::future<HttpResult> result;
  Clock::time_point started = Clock::now();
  std::shared_ptr<std::atomic<long long>> took = std::make_shared<std::atomic<long long>>(-1);
};

Outcome start(NetworkLoop& loop, HttpRequest request, TransferId* id = nullptr) {
  Outcome outcome;
  auto promise = std::make_shared<std::promise<HttpResult>>();
  outcome.result = promise->get_future();
  const TransferId started =
      loop.start(std::move(request), [promise, took = outcome.took, at = outcome.started](
                                         HttpResult r) {
        *took = ms_since(at);
        promise->set_value(std::move(r));
      });
  if (id != nullptr) *id = started;
  return outcome;
}

// The outcome within kBound; a network thread held by the lookup would keep
// the process from ending, so the test ends here without waiting for it.
HttpResult await(Outcome& outcome, const char* what) {
  if (outcome.result.wait_for(kBound) != std::future_status::ready) {
    ADD_FAILURE() << what << " did not end within " << kBound.count()
                  << " s: the network thread waits for the name lookup";
    std::fflush(nullptr);
    ::_exit(1);
  }
  return outcome.result.get();
}

TEST(HangingLookupTest, EndsOnlyTheRequestThatAskedAndNeverHoldsTheOthers) {
  if (!testing::in_private_network()) {
    const testing::PrivateNetworkRun run = testing::rerun_in_private_network();
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    EXPECT_TRUE(run.passed);
    return;
  }
  testing::SilentNameServer name_server;
  LoopbackServer server([](const RecordedRequest&) { return testing::json_reply("1"); });
  NetworkLoop loop;
  const auto local = [&] { return HttpRequest{server.url() + "/", {}, kBound}; };

  // Ended by its time limit: at once, a request sent as it starts and one
  // sent once its limit has run out (while it is being ended) both answer.
  constexpr auto kLimit = 1s;
  Outcome hanging = start(loop, {kHangingUrl, {}, kLimit});
  Outcome beside = start(loop, local());
  std::this_thread::sleep_until(hanging.started + kLimit + 200ms);
  Outcome after_limit = start(loop, local());
  HttpResult after_limit_result = await(after_limit, "a request sent after the limit");
  HttpResult hanging_result = await(hanging, "the hanging request");
  HttpResult beside_result = await(beside, "a request sent beside it");

  // Ended by its connection limit, the lookup being part of the connection.
  HttpRequest connect{kHangingUrl};
  connect.connect_limit = 500ms;
  Outcome connect_limited = start(loop, connect);
  HttpResult connect_limited_result = await(connect_limited, "the request with a connection limit");

  // Ended by cancel: the same.
  TransferId id = 0;
  Outcome cancelled = start(loop, {kHangingUrl}, &id);
  std::this_thread::sleep_for(300ms);
  const Clock::time_point cancel_at = Clock::now();
  loop.cancel(id);
  Outcome after_cancel = start(loop, local());
  HttpResult cancelled_result = await(cancelled, "the cancelled request");
  const long long cancel_took = ms_since(cancel_at);
  HttpResult after_cancel_result = await(after_cancel, "a request sent after the cancel");

  std::printf("hanging lookup: limit %lld ms, ended after %lld ms; beside it %lld ms; sent after "
              "its limit %lld ms; cancel ended it after %lld ms; sent after the cancel %lld ms\n",
              static_cast<long long>(std::chrono::milliseconds(kLimit).count()),
              hanging.took->load(), beside.took->load(), after_limit.took->load(), cancel_took,
              after_cancel.took->load());
  if (name_server.queries() == 0) {
    const char* reason = "names are not looked up through /etc/resolv.conf on this machine";
    testing::skip_private_network(reason);
    GTEST_SKIP() << reason;
  }

  ASSERT_FALSE(hanging_result);
  EXPECT_EQ(hanging_result.error().fault, HttpFault::kTimedOut) << hanging_result.error().text();
  EXPECT_EQ(hanging_result.error().text(),
            std::string("error sending request for url (") + kHangingUrl +
                "): operation timed out");
  EXPECT_LT(hanging.took->load(), std::chrono::milliseconds(3 * kLimit).count());
  ASSERT_FALSE(connect_limited_result);
  EXPECT_EQ(connect_limited_result.error().text(), std::string("error sending request for url (") +
                                                       kHangingUrl + "): operation timed out");
  EXPECT_LT(connect_limited.took->load(), 3 * 500);
  ASSERT_FALSE(cancelled_result);
  EXPECT_EQ(cancelled_result.error().fault, HttpFault::kCancelled);
  for (HttpResult* r : {&beside_result, &after_limit_result, &after_cancel_result}) {
    ASSERT_TRUE(*r) << r->error().text();
    EXPECT_EQ((*r)->body, "1");
  }
}

std::vector<Outcome> start_many(NetworkLoop& loop, size_t count,
                                const std::function<std::string(size_t)>& url,
                                std::chrono::milliseconds limit) {
  std::vector<Outcome> outcomes;
  for (size_t i = 0; i < count; ++i) outcomes.push_back(start(loop, {url(i), {}, limit}));
  return outcomes;
}

TEST(HangingLookupTest, LookupsThatNeverAnswerAreBoundedInNumber) {
  if (!testing::in_private_network()) {
    const testing::PrivateNetworkRun run = testing::rerun_in_private_network();
    if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
    EXPECT_TRUE(run.passed);
    return;
  }
  // Few descriptors, as a process may be given: unbounded, the lookups left
  // waiting would take them all, and every request after them would fail.
  rlimit files{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  files.rlim_cur = std::min<rlim_t>(files.rlim_max, 160);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);

  testing::SilentNameServer name_server;
  LoopbackServer server([](const RecordedRequest&) { return testing::json_reply("1"); });
  // Each name once: a name looked up before is known without a lookup.
  int names_used = 0;
  auto named = [&] {
    return "http://" + testing::answering_name(names_used++) + ":" + std::to_string(server.port()) +
           "/";
  };
  NetworkLoop loop;
  Outcome first = start(loop, {server.url() + "/", {}, kBound});
  ASSERT_TRUE(await(first, "the first request"));
  const size_t fds_before = testing::open_descriptors();
  const size_t threads_before = testing::thread_count();

  // 200 requests to one name: the lookups of one name are bounded, so that
  // another name is still looked up at once.
  constexpr auto kLimit = 300ms;
  const std::string one = "reports.lookup-hangs.test";
  std::vector<Outcome> one_name = start_many(
      loop, 200, [&](size_t) { return "http://" + one + "/v"; }, kLimit);
  Outcome other_name = start(loop, {named(), {}, kBound});
  HttpResult other_name_result = await(other_name, "a request to another name");
  // 300 requests to 30 names: the lookups in all are bounded.
  std::vector<Outcome> many_names = start_many(
      loop, 300,
      [](size_t i) { return "http://n" + std::to_string(i % 30) + ".lookup-hangs.test/v"; },
      kLimit);
  std::vector<HttpResult> hanging;
  for (auto* batch : {&one_name, &many_names}) {
    for (Outcome& outcome : *batch) hanging.push_back(await(outcome, "a hanging request"));
  }
  const size_t fds_after = testing::open_descriptors();
  const size_t threads_after = testing::thread_count();
  // An address needs no lookup; a name waits for one, within its limit.
  Outcome address = start(loop, {server.url() + "/", {}, kBound});
  const std::string waiting_url = named();
  Outcome waiting = start(loop, {waiting_url, {}, 500ms});
  HttpResult address_result = await(address, "a request to an address");
  HttpResult waiting_result = await(waiting, "a request waiting for a lookup");
  std::printf(
      "500 hanging lookups: %zu descriptors and %zu threads before, %zu and %zu after "
      "their requests ended; a request to an address %lld ms, to another name %lld ms\n",
      fds_before, threads_before, fds_after, threads_after, address.took->load(),
      other_name.took->load());
  if (name_server.queries() == 0) {
    const char* reason = "names are not looked up through /etc/resolv.conf on this machine";
    testing::skip_private_network(reason);
    GTEST_SKIP() << reason;
  }

  size_t looked_up = 0;
  for (size_t i = 0; i < hanging.size(); ++i) {
    const HttpResult& r = hanging[i];
    ASSERT_FALSE(r) << i;
    EXPECT_EQ(r.error().fault, HttpFault::kTimedOut) << r.error().text();
    EXPECT_TRUE(r.error().cause.starts_with("operation timed out")) << r.error().text();
    if (r.error().cause == "operation timed out") {
      ++looked_up;
    } else if (i < one_name.size()) {
      EXPECT_EQ(r.error().cause,
                "operation timed out waiting for a free name lookup: 8 lookups of " + one +
                    " have not answered");
    }
  }
  for (auto* batch : {&one_name, &many_names}) {
    for (Outcome& outcome : *batch) EXPECT_LT(outcome.took->load(), 2000);
  }
  // The one name's eight, then as many of the others as the bound in all leaves.
  EXPECT_EQ(looked_up, kMaxLookups);
  // Each lookup holds a descriptor pair to tell its end and the resolver's socket.
  EXPECT_LE(fds_after, fds_before + 3 * kMaxLookups + 4);
  EXPECT_LE(threads_after, threads_before + kMaxLookups + 2);
  for (HttpResult* r : {&other_name_result, &address_result}) {
    ASSERT_TRUE(*r) << r->error().text();
    EXPECT_EQ((*r)->body, "1");
  }
  ASSERT_FALSE(waiting_result);
  EXPECT_EQ(waiting_result.error().fault, HttpFault::kTimedOut);
  EXPECT_EQ(waiting_result.error().text(),
            "error sending request for url (" + waiting_url +
                "): operation timed out waiting for a free name lookup: 32 lookups have not "
                "answered");

  // Once the name server answers, the lookups end and give back what they held.
  name_server.answer_all();
  const Clock::time_point answered = Clock::now();
  while ((testing::open_descriptors() > fds_before + 4 ||
          testing::thread_count() > threads_before + 2) &&
         Clock::now() - answered < 10s) {
    std::this_thread::sleep_for(20ms);
  }
  std::printf("once the name server answers: %zu descriptors and %zu threads after %lld ms\n",
              testing::open_descriptors(), testing::thread_count(), ms_since(answered));
  EXPECT_LE(testing::open_descriptors(), fds_before + 4);
  EXPECT_LE(testing::thread_count(), threads_before + 2);
  Outcome after = start(loop, {named(), {}, kBound});
  HttpResult after_result = await(after, "a request once the lookups ended");
  ASSERT_TRUE(after_result) << after_result.error().text();
}

}  // namespace
}  // namespace quorvel
