/*
 * Implements the test-side responder. make_call builds a CommandCall whose RecordingResponder
 * shares an Answer with the test, so a handler that settles the call on any thread wakes whoever
 * waits in Answer::wait.
 */
#include "testing/recording_responder.h"

#include <chrono>

namespace quorvel::testing {

bool Answer::settled() {
  std::lock_guard<std::mutex> lock(mutex);
  return settle_count > 0;
}

bool Answer::wait(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex);
  return settled_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&] { return settle_count > 0; });
}

Json Answer::value() {
  std::lock_guard<std::mutex> lock(mutex);
  return Json::parse(json_text);
}

void RecordingResponder::resolve(std::string json_text) { settle(true, std::move(json_text)); }

void RecordingResponder::reject(std::string json_text) { settle(false, std::move(json_text)); }

void RecordingResponder::settle(bool resolved, std::string json_text) {
  {
    std::lock_guard<std::mutex> lock(answer_->mutex);
    // Every settle is counted, so a test can catch a call answered twice; the last settle's result
    // and text win.
    ++answer_->settle_count;
    answer_->resolved = resolved;
    answer_->json_text = std::move(json_text);
  }
  // Notifies after the lock is released, so woken waiters need not block on it.
  answer_->settled_cv.notify_all();
}

TestCall make_call(std::string name, Json args, const ManagedState* managed) {
  auto answer = std::make_shared<Answer>();
  CommandCall call;
  call.name = std::move(name);
  call.args = std::move(args);
  call.managed = managed;
  call.responder = std::make_unique<RecordingResponder>(answer);
  return {std::move(call), answer};
}

}  // namespace quorvel::testing
