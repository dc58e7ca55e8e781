// One page call as the shell hands it to the dispatcher.
#ifndef QUORVEL_DISPATCH_COMMAND_CALL_H_
#define QUORVEL_DISPATCH_COMMAND_CALL_H_

#include <memory>
#include <string>

#include "dispatch/command_result.h"
#include "util/json.h"
#include "util/managed_state.h"

namespace quorvel {

// Settles one page call. The shell implements it; the dispatcher uses it
// exactly once per call. resolve and reject take the compact JSON text of
// the value.
//
// Threads: resolve() or reject() is called on the thread that finishes the
// call: the main thread for a synchronous command and for the shell's
// dialog, the worker that ran it for an asynchronous one. An implementation
// must therefore accept either; the shell's builds the answer script on the
// calling thread and hands only its evaluation to the main thread.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void resolve(std::string json_text) = 0;
  virtual void reject(std::string json_text) = 0;

  // Resolves with a value. By default it writes the value's JSON text and
  // resolves with it, or rejects with the JSON writer's message when the
  // writer refuses the value; a responder that writes the value straight
  // into its answer (big reports) does the same in its own way.
  virtual void resolve_value(const Json& value);
};

struct CommandCall {
  std::string name;                       // exactly as the page sent it
  Json args = Json::object();             // the named arguments
  const ManagedState* managed = nullptr;  // the shell's state container
  std::unique_ptr<Responder> responder;   // answers the call once

  // The managed state of type T, such as AppState. The program manages
  // every state a command takes before the first call.
  template <typename T>
  T& state() const {
    return managed->get<T>();
  }
};

// Writes `result` as JSON and settles the call with it: a value resolves, a
// message rejects as a JSON string. A value the JSON writer refuses rejects
// with the writer's message.
void answer(Responder& responder, const CommandResult& result);

}  // namespace quorvel

#endif  // QUORVEL_DISPATCH_COMMAND_CALL_H_
