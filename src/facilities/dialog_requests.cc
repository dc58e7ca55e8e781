/*
 * Reads the page's dialog requests and shapes their answers. It covers the save dialog's starting
 * path, a message box's text, title and kind, the button set chosen by command name, and the
 * chosen path or button answer. Each rejection names the argument and its actual type.
 */
#include "facilities/dialog_requests.h"

#include "util/text.h"

namespace quorvel {

Result<std::optional<std::string>, std::string> read_default_path(const Json& options) {
  using Path = std::optional<std::string>;
  // Options that are not an object give no starting path rather than an error, just like an absent
  // key.
  if (!options.is_object()) return Path();
  auto p = options.find("defaultPath");
  if (p == options.end() || p->is_null()) return Path();
  if (!p->is_string()) return Err("defaultPath: " + invalid_type(*p, "a string"));
  if (p->get_ref<const std::string&>().find('\0') != std::string::npos)
    return Err(std::string("defaultPath: the path holds a NUL byte"));
  return Path(p->get<std::string>());
}

std::optional<MessageButtons> message_buttons(std::string_view cmd) {
  if (cmd == "plugin:dialog|message") return MessageButtons::kOk;
  if (cmd == "plugin:dialog|ask") return MessageButtons::kYesNo;
  if (cmd == "plugin:dialog|confirm") return MessageButtons::kOkCancel;
  return std::nullopt;
}

Result<MessageRequest, std::string> read_message_request(const ArgReader& args,
                                                         MessageButtons buttons) {
  MessageRequest out;
  out.buttons = buttons;
  // message is required and must be a string; the reader's error already carries the full prefix.
  QUORVEL_ASSIGN_OR_RETURN(auto message, args.text("message"));
  out.message = std::move(message);
  if (const Json* t = args.find("title"); t && !t->is_null()) {
    if (!t->is_string()) return Err(args.error("title", invalid_type(*t, "a string")));
    out.title = t->get<std::string>();
  }
  if (const Json* k = args.find("kind"); k && !k->is_null()) {
    // A non-string kind becomes "" and falls through to the same rejection, which names its actual
    // type: kind 3 gives "invalid type: integer `3`, expected …".
    const std::string kind = k->is_string() ? k->get<std::string>() : "";
    if (kind == "info") {
      out.kind = MessageKind::kInfo;
    } else if (kind == "warning") {
      out.kind = MessageKind::kWarning;
    } else if (kind == "error") {
      out.kind = MessageKind::kError;
    } else {
      return Err(args.error("kind", invalid_type(*k, "\"info\", \"warning\" or \"error\"")));
    }
  }
  return out;
}

Json message_answer(MessageButtons buttons, bool accepted) {
  // A plain message answers null whatever accepted holds.
  if (buttons == MessageButtons::kOk) return Json(nullptr);
  return Json(accepted);
}

Result<Json, std::string> chosen_path_answer(const std::optional<std::string>& path) {
  if (!path) return Json(nullptr);
  // The path is checked before the Json is built, so the writer never meets non-UTF-8 bytes.
  if (!is_valid_utf8(*path)) {
    return Err("le chemin du fichier choisi n'est pas du texte UTF-8 et ne peut pas être transmis : " +
               bytes_as_text(*path));
  }
  return Json(*path);
}

}  // namespace quorvel
