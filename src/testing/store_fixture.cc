#include "testing/store_fixture.h"

#include <stdexcept>

#include "main/command_registration.h"

namespace quorvel::testing {
namespace {

class NoRunner : public TaskRunner {
 public:
  void spawn(std::function<void()>) override { ADD_FAILURE() << "unexpected asynchronous call"; }
};

}  // namespace

StoreFixture::StoreFixture() : table_(build_command_table()) {
  auto db = Database::open();
  if (!db) throw std::runtime_error(db.error().message());
  state_ = std::make_unique<AppState>(std::move(db).value());
}

StoreFixture::Outcome StoreFixture::call(const std::string& name, Json args) {
  auto t = make_call(name, std::move(args), state_.get());
  NoRunner runner;
  invoke_handler(table_, runner, std::move(t.call));
  EXPECT_EQ(t.answer->settle_count, 1) << name;
  return {t.answer->resolved, t.answer->settle_count ? t.answer->value() : Json()};
}

void StoreFixture::poison_db() {
  try {
    auto guard = state_->db.lock();
    throw std::runtime_error("failed while holding the store");
  } catch (const std::runtime_error&) {
  }
}

}  // namespace quorvel::testing
