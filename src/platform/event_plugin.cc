#include "dispatch/arg_reader.h"
#include "platform/shell_plugins.h"

namespace quorvel {

void add_event_plugin(PluginTable& table) {
  table.add("plugin:event|emit", [](PluginCall& call) -> CommandResult {
    ArgReader args(call.name, call.args);
    QUORVEL_ASSIGN_OR_RETURN(auto name, args.text("event"));
    const Json* payload = args.find("payload");
    // The page's own listeners hear every event the page emits; the
    // updater hears its check and install events.
    call.shell->emit_to_page(name, payload ? *payload : Json(nullptr));
    call.shell->page_emitted(name);
    return Json(nullptr);
  });
}

}  // namespace quorvel
