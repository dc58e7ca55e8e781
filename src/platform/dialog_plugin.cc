#include "bridge/dialog_options.h"
#include "dispatch/arg_reader.h"
#include "platform/file_dialog.h"
#include "platform/shell_plugins.h"

namespace quorvel {

void add_dialog_plugin(PluginTable& table) {
  table.add_deferred("plugin:dialog|open", [](PluginCall call) {
    ArgReader args(call.name, call.args);
    const Json* raw = args.find("options");
    auto options = read_dialog_options(raw ? *raw : Json(nullptr));
    if (!options) return answer(*call.responder, Err(args.error("options", options.error())));
    std::shared_ptr<Responder> pending = std::move(call.responder);
    open_file_dialog(call.shell->main_window(), *options,
                     [pending](std::optional<std::string> path) {
                       answer(*pending, path ? Json(*path) : Json(nullptr));
                     });
  });
}

}  // namespace quorvel
