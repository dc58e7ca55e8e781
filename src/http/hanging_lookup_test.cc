// A name server that never answers costs only the request that asked it:
// the network thread never waits for a lookup, so the request ends at its
// limit, or when cancelled, and every other request goes on meanwhile.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <thread>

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
  ASSERT_FALSE(cancelled_result);
  EXPECT_EQ(cancelled_result.error().fault, HttpFault::kCancelled);
  for (HttpResult* r : {&beside_result, &after_limit_result, &after_cancel_result}) {
    ASSERT_TRUE(*r) << r->error().text();
    EXPECT_EQ((*r)->body, "1");
  }
}

}  // namespace
}  // namespace quorvel
