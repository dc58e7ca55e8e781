// Test support of the report commands' tests: the four commands over the
// real network thread and a two-worker pool (as on a two-core machine),
// against a loopback server whose answers each test scripts.
#ifndef QUORVEL_REPORT_COMMANDS_REPORT_COMMANDS_FIXTURE_H_
#define QUORVEL_REPORT_COMMANDS_REPORT_COMMANDS_FIXTURE_H_

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "http/network_loop.h"
#include "report_commands/report_commands.h"
#include "runtime/worker_pool.h"
#include "settings/settings_commands.h"
#include "state/app_state.h"
#include "testing/loopback_server.h"
#include "testing/recording_responder.h"
#include "testing/temp_data_home.h"

namespace quorvel {
namespace testing {

using namespace std::chrono_literals;

// The error text tests expect once the store's lock is in the state poison_db leaves.
inline constexpr const char* kPoisoned =
    "Erreur lock DB: poisoned lock: another task failed inside";

// getline splits on '\n' and drops it. A trailing newline adds no empty last line, and empty text
// gives no lines.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// `data` is pasted in raw, so it must be JSON text: envelope("[]", 1) gives
// {"result":1,"data":[],"message":"OK"}.
inline std::string envelope(const std::string& data, int result = 0) {
  return R"({"result":)" + std::to_string(result) + R"(,"data":)" + data + R"(,"message":"OK"})";
}

class ReportCommandsTest : public ::testing::Test {
 protected:
  // Each of the four limits is 3 s here. Opening the store under the temporary home throws on
  // failure, so no test runs without a store.
  explicit ReportCommandsTest(ReportServerLimits limits = {3s, 3s, 3s, 3s})
      : server_([this](const RecordedRequest& r) { return handle(r); }) {
    auto db = Database::open(home_.path());
    if (!db) throw std::runtime_error(db.error().message());
    auto state = std::make_unique<AppState>(std::move(db).value());
    state_ = state.get();
    managed_.manage(std::move(state));
    add_report_commands(table_, network_, limits);
    add_settings_commands(table_);
  }

  // The reply is copied under the lock and called outside it. A reply that blocks then holds up
  // neither answer_with nor the server's other requests.
  ScriptedReply handle(const RecordedRequest& r) {
    std::function<ScriptedReply(const RecordedRequest&)> reply;
    {
      std::lock_guard<std::mutex> lock(reply_mutex_);
      reply = reply_;
    }
    return reply(r);  // may block: other requests are served meanwhile
  }
  void answer_with(std::function<ScriptedReply(const RecordedRequest&)> reply) {
    std::lock_guard<std::mutex> lock(reply_mutex_);
    reply_ = std::move(reply);
  }
  // The one reply is copied into the lambda, so every request gets the same answer.
  void answer_with(ScriptedReply reply) {
    answer_with([reply](const RecordedRequest&) { return reply; });
  }
  void answer_json(const std::string& body) { answer_with(json_reply(body)); }

  struct Outcome {
    bool resolved = false;
    Json value;
    std::vector<std::string> lines;  // standard output during the call
  };
  // Calls `name` (through `table`, or the fixture's) and waits for the answer.
  Outcome call(const std::string& name, Json args, const CommandTable* table = nullptr) {
    ::testing::internal::CaptureStdout();
    auto t = make_call(name, std::move(args), &managed_);
    invoke_handler(table ? *table : table_, pool_, std::move(t.call));
    // The wait is bounded, so a command that never answers fails the test instead of hanging it.
    const bool settled = t.answer->wait(60000);
    // Standard output is captured before the call is made and read back after the wait, so it
    // holds what the command printed.
    Outcome out{t.answer->resolved, Json(), lines_of(::testing::internal::GetCapturedStdout())};
    EXPECT_TRUE(settled) << name << " never answered";
    if (settled) out.value = t.answer->value();
    // Checks the call was settled exactly once, neither twice nor never.
    EXPECT_EQ(t.answer->settle_count, 1);
    return out;
  }

  Json period_args(int32_t year, int32_t month) {
    return {{"apiUrl", server_.url()}, {"year", year}, {"month", month}};
  }
  Json with(Json args, const char* key, Json value) {
    args[key] = std::move(value);
    return args;
  }

  // The ASSERTs return from this void helper on failure, ending the test's setup step.
  void keep(int32_t year, int32_t month, const std::string& text,
            std::optional<std::string> version) {
    auto db = state_->db.lock();
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->save_report(year, month, text, version));
  }
  std::optional<ReportIndex> row(int32_t year, int32_t month) {
    auto db = state_->db.lock();
    return *(*db)->get_report_index(year, month);
  }
  // The exception is thrown while the guard is held and is swallowed here, so the guard goes out
  // of scope during unwinding.
  void poison_db() {
    try {
      auto guard = state_->db.lock();
      throw std::runtime_error("failed while holding the store");
    } catch (const std::runtime_error&) {
    }
  }

  TempDataHome home_;
  ManagedState managed_;
  AppState* state_ = nullptr;  // owned by managed_
  // Two workers, so tests exercise commands competing for workers.
  WorkerPool pool_{2};
  NetworkLoop network_;
  CommandTable table_;
  std::mutex reply_mutex_;
  // Until a test scripts an answer, every request gets a 500 with "{}".
  std::function<ScriptedReply(const RecordedRequest&)> reply_ = [](const RecordedRequest&) {
    return reply(500, "{}");
  };
  // Declared last, so it is built after reply_mutex_ and reply_ and destroyed before them; handle
  // never touches either outside their lifetime.
  LoopbackServer server_;
};

inline ScriptedReply silent() {
  ScriptedReply r;
  // The server takes the request but stalls before the head, so a command waits until a limit ends
  // it.
  r.stall = ScriptedReply::Stall::kBeforeHead;
  return r;
}

// A server address where nothing listens.
inline std::string closed_url() {
  // The server is destroyed on return, so the address it gives has nothing listening.
  LoopbackServer gone([](const RecordedRequest&) { return ScriptedReply{}; });
  return gone.url();
}

}  // namespace testing
}  // namespace quorvel

#endif  // QUORVEL_REPORT_COMMANDS_REPORT_COMMANDS_FIXTURE_H_
