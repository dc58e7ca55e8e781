/*
 * Keeps plugin commands as a list of names and deferred bodies, found by a linear search on the
 * exact, case-sensitive name. add wraps an immediate body so its result answers the call before
 * the wrapper returns.
 */
#include "platform/plugin_table.h"

namespace quorvel {

void PluginTable::add(std::string name, PluginBody body) {
  add_deferred(std::move(name), [body = std::move(body)](PluginCall call) {
    CommandResult result = body(call);
    answer(*call.responder, result);
  });
}

void PluginTable::add_deferred(std::string name, DeferredPluginBody body) {
  entries_.push_back({std::move(name), std::move(body)});
}

const PluginTable::Entry* PluginTable::find(std::string_view name) const {
  for (const auto& entry : entries_) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

void PluginTable::refuse(std::function<std::optional<std::string>(std::string_view)> rule) {
  refused_ = std::move(rule);
}

void PluginTable::serve(PluginCall call) const {
  const Entry* entry = find(call.name);
  // The refusal rule is asked only about names with no entry, and only when a rule was set. A rule
  // that gives none falls through to "not found".
  if (entry == nullptr && refused_) {
    if (auto why = refused_(call.name)) return answer(*call.responder, Err(*why));
  }
  if (entry == nullptr) {
    answer(*call.responder, Err("plugin command " + call.name + " not found"));
    return;
  }
  entry->body(std::move(call));
}

}  // namespace quorvel
