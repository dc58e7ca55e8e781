// The shell's own page-side commands: every name that starts with "plugin:",
// such as "plugin:dialog|open". They need the window or the page, so they
// stay in the shell; the application's commands are in CommandTable.
//
// A facility adds its commands in a file of its own and one line in
// shell_plugins.cc:
//   void add_dialog_plugin(PluginTable& table) {
//     table.add_deferred("plugin:dialog|open", [](PluginCall call) { ... });
//   }
#ifndef QUORVEL_PLATFORM_PLUGIN_TABLE_H_
#define QUORVEL_PLATFORM_PLUGIN_TABLE_H_

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/command_call.h"
#include "dispatch/command_result.h"
#include "dispatch/task_runner.h"
#include "util/json.h"

namespace quorvel {

// What a plugin command may use of the running shell. The shell calls the
// bodies on the main thread; window() is for the main thread only.
class ShellHost {
 public:
  virtual ~ShellHost() = default;
  // The window "main", or null once it is closed.
  virtual GtkWindow* main_window() const = 0;
  // Hands an event to the page's listeners; from any thread.
  virtual void emit_to_page(const std::string& name, const Json& payload) = 0;
  // The async runtime, for work that must not hold up the main loop.
  virtual TaskRunner& task_runner() = 0;
  // The page emitted `name`: the shell's own listeners (the updater) hear
  // it. Main thread.
  virtual void page_emitted(std::string_view name) = 0;
};

struct PluginCall {
  std::string name;                      // the whole name, such as "plugin:event|emit"
  Json args = Json::object();            // the named arguments
  std::unique_ptr<Responder> responder;  // answers the call once, from any thread
  ShellHost* shell = nullptr;
};

// Gives the answer when it returns.
using PluginBody = std::function<CommandResult(PluginCall& call)>;
// Answers through call.responder itself, now or later (from a dialog's
// callback, a worker...).
using DeferredPluginBody = std::function<void(PluginCall call)>;

class PluginTable {
 public:
  void add(std::string name, PluginBody body);
  void add_deferred(std::string name, DeferredPluginBody body);

  // Names the table answers with an error and nothing else: `rule` gives the
  // error text for such a name, none for others.
  void refuse(std::function<std::optional<std::string>(std::string_view name)> rule);

  // Serves one call on the main thread: a refused name is rejected with its
  // text, any other unknown name with "plugin command {name} not found".
  void serve(PluginCall call) const;

 private:
  struct Entry {
    std::string name;
    DeferredPluginBody body;
  };
  const Entry* find(std::string_view name) const;

  std::vector<Entry> entries_;
  std::function<std::optional<std::string>(std::string_view)> refused_;
};

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_PLUGIN_TABLE_H_
