// The commands the page can call, and the single entry point that serves
// every call: invoke_handler.
#ifndef QUORVEL_DISPATCH_COMMAND_TABLE_H_
#define QUORVEL_DISPATCH_COMMAND_TABLE_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/command_call.h"
#include "dispatch/command_result.h"
#include "dispatch/pending_call.h"
#include "dispatch/task_runner.h"

namespace quorvel {

enum class CommandKind {
  kSync,   // runs inside invoke_handler, on the main thread
  kAsync,  // handed whole to a worker; arguments are read there
};

// Reads the call's arguments in the command's order and runs its body.
using CommandBody = std::function<CommandResult(CommandCall& call)>;

// An asynchronous body that answers its call itself (see PendingCall). It
// runs on a worker and reads the arguments there.
using DeferredBody = std::function<void(std::shared_ptr<PendingCall> call)>;

struct CommandEntry {
  std::string name;
  CommandKind kind;
  CommandBody body;
  DeferredBody deferred;  // set instead of `body` for a deferred command
};

// Filled on the main thread before the shell runs and read-only after: the
// main thread looks commands up, workers keep pointers to their entries.
class CommandTable {
 public:
  void add(std::string name, CommandKind kind, CommandBody body);
  // An asynchronous command whose body answers when it is done waiting.
  void add_deferred(std::string name, DeferredBody body);
  // Exact, case-sensitive match of the whole name; null when none matches.
  const CommandEntry* find(std::string_view name) const;
  // Every command's name, in the order added.
  std::vector<std::string> names() const;

 private:
  std::vector<CommandEntry> entries_;
};

// Serves one page call: an unknown name is rejected with
// "command {name} not found"; a synchronous command is run and answered
// before this returns; an asynchronous one is handed to `runner` untouched
// and answered from its worker (a deferred body answers by itself). A body that throws is answered
// "Erreur interne: " + the error (a lock it held stays poisoned).
void invoke_handler(const CommandTable& table, TaskRunner& runner, CommandCall call);

}  // namespace quorvel

#endif  // QUORVEL_DISPATCH_COMMAND_TABLE_H_
