// Test support: a fresh store in a private data folder, its AppState and the
// program's command table, with a way to call commands as the page does.
#ifndef QUORVEL_TESTING_STORE_FIXTURE_H_
#define QUORVEL_TESTING_STORE_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>

#include "dispatch/command_table.h"
#include "state/app_state.h"
#include "testing/recording_responder.h"
#include "testing/temp_data_home.h"
#include "util/json.h"
#include "util/managed_state.h"

namespace quorvel::testing {

class StoreFixture : public ::testing::Test {
 protected:
  StoreFixture();

  // What a call settled with: resolved or not, and the JSON value (the
  // answer, or the rejection's text).
  struct Outcome {
    bool resolved = false;
    Json value;
  };
  // Calls a synchronous command and returns its answer. Any thread may call.
  Outcome call(const std::string& name, Json args = Json::object());
  // Poisons `db` the way a failing holder does.
  void poison_db();

  TempDataHome home_;
  ManagedState managed_;
  AppState* state_ = nullptr;  // the one in managed_
  CommandTable table_;
};

}  // namespace quorvel::testing

#endif  // QUORVEL_TESTING_STORE_FIXTURE_H_
