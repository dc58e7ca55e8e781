/*
 * Keeps the commands in a vector and routes each call. invoke_handler finds the entry, runs a
 * synchronous body in place, or hands an asynchronous one to the TaskRunner. run_body turns a
 * throw into a rejection. Workers keep pointers into the vector, so nothing may be added once
 * calls start.
 */
#include "dispatch/command_table.h"

#include <exception>
#include <memory>

#include "util/console.h"

namespace quorvel {
namespace {

// Runs the body; an exception leaving it is confined to this call.
CommandResult run_body(const CommandEntry& entry, CommandCall& call) {
  try {
    return entry.body(call);
  } catch (const std::exception& e) {
    error_line("command " + entry.name + " failed: " + e.what());
    // The rejection keeps the exception's text; the catch-all below has none, so it answers with a
    // fixed text.
    return Err("Erreur interne: " + std::string(e.what()));
  } catch (...) {
    error_line("command " + entry.name + " failed");
    return Err(std::string("Erreur interne: erreur inconnue"));
  }
}

}  // namespace

void CommandTable::add(std::string name, CommandKind kind, CommandBody body) {
  // A repeated name is stored again, but find always returns the first one added.
  entries_.push_back({std::move(name), kind, std::move(body), nullptr});
}

void CommandTable::add_deferred(std::string name, DeferredBody body) {
  entries_.push_back({std::move(name), CommandKind::kAsync, nullptr, std::move(body)});
}

const CommandEntry* CommandTable::find(std::string_view name) const {
  // A linear scan with whole, case-sensitive comparison: "Get_local_report" or a trailing space
  // matches nothing.
  for (const auto& entry : entries_) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& entry : entries_) out.push_back(entry.name);
  return out;
}

void invoke_handler(const CommandTable& table, TaskRunner& runner, CommandCall call) {
  const CommandEntry* entry = table.find(call.name);
  if (entry == nullptr) {
    answer(*call.responder, Err("command " + call.name + " not found"));
    return;
  }
  if (entry->kind == CommandKind::kSync) {
    CommandResult result = run_body(*entry, call);
    answer(*call.responder, result);
    return;
  }
  if (entry->deferred) {
    // The PendingCall owns the call and is shared between this task and whatever the body keeps
    // for later; a throw answers it only if nothing answered first.
    auto pending = std::make_shared<PendingCall>(std::move(call), runner);
    runner.spawn([entry, pending] { pending->run_guarded([&] { entry->deferred(pending); }); });
    return;
  }
  // std::function needs a copyable callable: the call travels behind a shared pointer.
  auto shared = std::make_shared<CommandCall>(std::move(call));
  // Arguments are read inside the body on the worker, so an asynchronous command's argument error
  // appears only when its task runs.
  runner.spawn([entry, shared] {
    CommandResult result = run_body(*entry, *shared);
    answer(*shared->responder, result);
  });
}

}  // namespace quorvel
