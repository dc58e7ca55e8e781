/*
 * Opens a fresh store in a temporary data folder and hands its AppState to managed_. Commands then
 * run through the real command table, answered by a RecordingResponder, with any attempt to go
 * asynchronous failing the test.
 */
#include "testing/store_fixture.h"

#include <memory>
#include <stdexcept>

#include "commands/command_registration.h"
#include "http/network_loop.h"

namespace quorvel::testing {
namespace {

class NoRunner : public TaskRunner {
 public:
  // The task is dropped, so its answer never settles and call also reports a settle count of 0.
  void spawn(std::function<void()>) override { ADD_FAILURE() << "unexpected asynchronous call"; }
};

// The store's commands send nothing; the table only needs somewhere to send.
HttpTransport& unused_network() {
  // Never deleted, so it outlives every fixture and command table that refers to it.
  static NetworkLoop* const loop = new NetworkLoop();
  return *loop;
}

}  // namespace

StoreFixture::StoreFixture() : table_(build_command_table(unused_network())) {
  auto db = Database::open(home_.path());
  if (!db) throw std::runtime_error(db.error().message());
  auto state = std::make_unique<AppState>(std::move(db).value());
  // state_ points into the object that managed_ owns from the next line on.
  state_ = state.get();
  managed_.manage(std::move(state));
}

StoreFixture::Outcome StoreFixture::call(const std::string& name, Json args) {
  auto t = make_call(name, std::move(args), &managed_);
  NoRunner runner;
  invoke_handler(table_, runner, std::move(t.call));
  EXPECT_EQ(t.answer->settle_count, 1) << name;
  // An unsettled call gives Json() instead of parsing empty text.
  return {t.answer->resolved, t.answer->settle_count ? t.answer->value() : Json()};
}

void StoreFixture::poison_db() {
  try {
    // Throwing while db's lock guard is alive ends the guard during unwinding, as a failing holder
    // does; the exception is then swallowed.
    auto guard = state_->db.lock();
    throw std::runtime_error("failed while holding the store");
  } catch (const std::runtime_error&) {
  }
}

}  // namespace quorvel::testing
