/*
 * Registers the page's dialog commands on a plugin table as deferred bodies. Each body reads its
 * arguments and rejects bad options at once; otherwise it opens a native dialog and answers later
 * from that dialog's callback. The responder moves out of the call into a shared pointer that the
 * callback holds, because the call is gone once the body returns. Open and save share answer_path,
 * and the three message commands share one body that tells them apart by the call's name.
 */
#include "bridge/dialog_options.h"
#include "dispatch/arg_reader.h"
#include "facilities/dialog_requests.h"
#include "platform/file_dialog.h"
#include "platform/message_dialog.h"
#include "platform/shell_plugins.h"

namespace quorvel {
namespace {

// Settles `call` with the chosen path, or null when cancelled; a path that
// is no text rejects it with a text for the user.
std::function<void(std::optional<std::string>)> answer_path(PluginCall& call) {
  // A shared pointer is used because the callback goes into a std::function, which must be
  // copyable, so a unique_ptr capture would not compile. After this move the call's responder is
  // empty, so this runs once per call.
  std::shared_ptr<Responder> pending = std::move(call.responder);
  return [pending](std::optional<std::string> path) {
    auto chosen = chosen_path_answer(path);
    if (!chosen) return answer(*pending, Err(chosen.error()));
    answer(*pending, *chosen);
  };
}

}  // namespace

void add_dialog_plugin(PluginTable& table) {
  table.add_deferred("plugin:dialog|open", [](PluginCall call) {
    ArgReader args(call.name, call.args);
    const Json* raw = args.find("options");
    // A missing "options" key is read as null, so the dialog opens with whatever
    // read_dialog_options gives for null.
    auto options = read_dialog_options(raw ? *raw : Json(nullptr));
    if (!options) return answer(*call.responder, Err(args.error("options", options.error())));
    open_file_dialog(call.shell->main_window(), *options, answer_path(call));
  });
  table.add_deferred("plugin:dialog|save", [](PluginCall call) {
    ArgReader args(call.name, call.args);
    const Json* raw = args.find("options");
    // The options are kept whole because both read_dialog_options and read_default_path read them.
    // Either failing rejects the call under the key "options" before any dialog shows.
    const Json options = raw ? *raw : Json(nullptr);
    auto read = read_dialog_options(options);
    if (!read) return answer(*call.responder, Err(args.error("options", read.error())));
    auto start = read_default_path(options);
    if (!start) return answer(*call.responder, Err(args.error("options", start.error())));
    save_file_dialog(call.shell->main_window(), *read, *start, answer_path(call));
  });
  for (const char* name : {"plugin:dialog|message", "plugin:dialog|ask", "plugin:dialog|confirm"}) {
    table.add_deferred(name, [](PluginCall call) {
      // This body is registered only under the three names in the loop, so message_buttons is
      // always given one of those names.
      const MessageButtons buttons = *message_buttons(call.name);
      auto request = read_message_request(ArgReader(call.name, call.args), buttons);
      if (!request) return answer(*call.responder, Err(request.error()));
      std::shared_ptr<Responder> pending = std::move(call.responder);
      // The buttons are captured by value so message_answer can shape the accepted flag for each
      // kind of box.
      show_message_dialog(call.shell->main_window(), *request, [pending, buttons](bool accepted) {
        answer(*pending, message_answer(buttons, accepted));
      });
    });
  }
}

}  // namespace quorvel
