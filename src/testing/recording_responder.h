// Test support: a responder that keeps what it was answered.
#ifndef QUORVEL_TESTING_RECORDING_RESPONDER_H_
#define QUORVEL_TESTING_RECORDING_RESPONDER_H_

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "dispatch/command_call.h"
#include "util/json.h"
#include "util/managed_state.h"

namespace quorvel::testing {

// What a call was answered; shared between the responder and the test.
struct Answer {
  std::mutex mutex;
  std::condition_variable settled_cv;
  int settle_count = 0;
  bool resolved = false;
  std::string json_text;

  bool settled();
  // Waits until the call is answered; false after `timeout_ms`.
  bool wait(int timeout_ms = 5000);
  Json value();
};

class RecordingResponder : public Responder {
 public:
  explicit RecordingResponder(std::shared_ptr<Answer> answer) : answer_(std::move(answer)) {}
  void resolve(std::string json_text) override;
  void reject(std::string json_text) override;

 private:
  void settle(bool resolved, std::string json_text);
  std::shared_ptr<Answer> answer_;
};

// A call of `name` with `args`, and where its answer will be found.
struct TestCall {
  CommandCall call;
  std::shared_ptr<Answer> answer;
};
TestCall make_call(std::string name, Json args, const ManagedState* managed);

}  // namespace quorvel::testing

#endif  // QUORVEL_TESTING_RECORDING_RESPONDER_H_
