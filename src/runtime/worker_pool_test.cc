/*
 * Tests WorkerPool on its own and the dispatcher's hand-off of asynchronous commands to it. The
 * first two tests check four things. The pool starts only on its first spawn, runs four tasks at
 * once on threads other than the caller's, keeps serving after tasks throw, and runs queued work
 * in its destructor. The fixture registers four commands on a CommandTable over a fresh store and
 * calls them through invoke_handler, expecting each answer to settle exactly once. Its tests cover
 * argument reading on a worker, the French text of a failed body, and a throw while the store is
 * locked poisoning that lock for every later command.
 */
#include "runtime/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <stdexcept>
#include <thread>

#include "dispatch/arg_reader.h"
#include "dispatch/command_table.h"
#include "state/app_state.h"
#include "testing/recording_responder.h"
#include "testing/temp_data_home.h"

namespace quorvel {
namespace {

using testing::make_call;

TEST(WorkerPool, StartsOnFirstTaskAndRunsTasksAtTheSameTimeOffTheCaller) {
  WorkerPool pool(4);
  EXPECT_FALSE(pool.started());

  // Each task waits for all four: this finishes only if four run at once.
  std::latch all_running(4);
  // Counting down after the barrier means done.wait() returns only once all four tasks have passed
  // it together.
  std::latch done(4);
  // Incremented from worker threads, so it is atomic; any task run inline on the test thread would
  // show up here.
  std::atomic<int> on_caller{0};
  const auto caller = std::this_thread::get_id();
  for (int i = 0; i < 4; ++i) {
    pool.spawn([&] {
      if (std::this_thread::get_id() == caller) ++on_caller;
      all_running.arrive_and_wait();
      done.count_down();
    });
  }
  EXPECT_TRUE(pool.started());
  done.wait();
  // Read only after done.wait(), so every task has already recorded which thread it ran on.
  EXPECT_EQ(on_caller.load(), 0);
}

TEST(WorkerPool, AFailingTaskLeavesTheWorkerServing) {
  std::atomic<int> ran{0};
  {
    // A single worker, so the last task can only run on the same thread that ran the two that
    // threw.
    WorkerPool pool(1);
    pool.spawn([] { throw std::runtime_error("boom"); });
    // A thrown value that is not a std::exception is covered too.
    pool.spawn([] { throw 7; });
    pool.spawn([&] { ++ran; });
  }  // the destructor runs what was queued before joining
  EXPECT_EQ(ran.load(), 1);
}

// The hand-off of asynchronous commands through the dispatcher.
class AsyncCommandTest : public ::testing::Test {
 protected:
  // The AppState handed to managed_ is what call.state<AppState>() returns inside the bodies; a
  // failed open stops the test before any command is added.
  void SetUp() override {
    auto db = Database::open(home_.path());
    ASSERT_TRUE(db.ok()) << db.error().message();
    managed_.manage(std::make_unique<AppState>(std::move(db).value()));

    // Records the body's thread so a test can compare it with its own.
    table_.add("echo_year", CommandKind::kAsync, [this](CommandCall& call) -> CommandResult {
      body_thread_ = std::this_thread::get_id();
      auto year = ArgReader(call).i32("year");
      if (!year) return Err(year.error());
      return Json(*year);
    });
    // Throws while its DbGuard is alive, so the guard is destroyed during unwinding and poisons
    // the store's lock.
    table_.add("fail_holding_db", CommandKind::kAsync, [](CommandCall& call) -> CommandResult {
      auto db = lock_db(call.state<AppState>());
      if (!db) return Err(db.error());
      throw std::runtime_error("disque plein");
    });
    // Throws with no lock held, so the store's lock stays usable.
    table_.add("fail_without_db", CommandKind::kAsync,
               [](CommandCall&) -> CommandResult { throw std::runtime_error("boom"); });
    table_.add("touch_db", CommandKind::kSync, [](CommandCall& call) -> CommandResult {
      auto db = lock_db(call.state<AppState>());
      if (!db) return Err(db.error());
      return Json(true);
    });
  }

  // Calls `name` and waits for its answer.
  std::pair<bool, Json> call(const std::string& name, Json args = Json::object()) {
    auto c = make_call(name, std::move(args), &managed_);
    invoke_handler(table_, pool_, std::move(c.call));
    // A settle_count of 1 checks that the answer is neither dropped nor given twice, even when the
    // body throws.
    EXPECT_TRUE(c.answer->wait()) << name << " never settled";
    EXPECT_EQ(c.answer->settle_count, 1);
    return {c.answer->resolved, c.answer->value()};
  }

  testing::TempDataHome home_;
  ManagedState managed_;
  CommandTable table_;
  // Declared after managed_ and table_, so it is destroyed before them while bodies may still be
  // using them.
  WorkerPool pool_{2};
  std::thread::id body_thread_;
};

TEST_F(AsyncCommandTest, ReadsArgumentsOnAWorkerWithTheSameTexts) {
  // The extra `state` member is ignored; only `year` is read.
  EXPECT_EQ(call("echo_year", {{"year", 2025}, {"state", "ignored"}}),
            std::make_pair(true, Json(2025)));
  EXPECT_NE(body_thread_, std::this_thread::get_id());
  // A JSON string is not coerced to i32; the rejection names the argument and the command before
  // the reason.
  EXPECT_EQ(call("echo_year", {{"year", "2025"}}),
            std::make_pair(false, Json("invalid args `year` for command `echo_year`: invalid "
                                       "type: string \"2025\", expected i32")));
}

TEST_F(AsyncCommandTest, AFatalErrorRejectsInFrenchAndPoisonsTheLockItHeld) {
  EXPECT_EQ(call("fail_without_db"), std::make_pair(false, Json("Erreur interne: boom")));
  // A failure that held no lock leaves the store reachable.
  EXPECT_EQ(call("touch_db"), std::make_pair(true, Json(true)));

  EXPECT_EQ(call("fail_holding_db"), std::make_pair(false, Json("Erreur interne: disque plein")));
  // lock_db's "Erreur lock DB: " prefix followed by kPoisonedLockText.
  const Json poisoned("Erreur lock DB: poisoned lock: another task failed inside");
  EXPECT_EQ(call("touch_db"), std::make_pair(false, poisoned));
  // Now fails at lock_db and returns before reaching its throw, so the answer is the poisoned
  // text, not the internal error.
  EXPECT_EQ(call("fail_holding_db"), std::make_pair(false, poisoned));
  // The workers go on serving.
  EXPECT_EQ(call("echo_year", {{"year", 1}}), std::make_pair(true, Json(1)));
}

}  // namespace
}  // namespace quorvel
