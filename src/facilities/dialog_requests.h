// What the page may ask of the native dialogs beyond the file-open one
// (whose options bridge code reads): the save dialog's starting path, and
// the message and question boxes:
//   plugin:dialog|save    {options?: {title?, filters?, defaultPath?}}
//                         -> the chosen path, or null when cancelled
//   plugin:dialog|message {message, title?, kind?}  -> null once closed
//   plugin:dialog|ask     {message, title?, kind?}  -> true for yes
//   plugin:dialog|confirm {message, title?, kind?}  -> true for OK
// where kind is "info" (the default), "warning" or "error".
#ifndef QUORVEL_FACILITIES_DIALOG_REQUESTS_H_
#define QUORVEL_FACILITIES_DIALOG_REQUESTS_H_

#include <optional>
#include <string>

#include "dispatch/arg_reader.h"
#include "util/json.h"
#include "util/result.h"

namespace quorvel {

enum class MessageKind { kInfo, kWarning, kError };
enum class MessageButtons { kOk, kYesNo, kOkCancel };

struct MessageRequest {
  std::string message;
  std::optional<std::string> title;
  MessageKind kind = MessageKind::kInfo;
  MessageButtons buttons = MessageButtons::kOk;
};

// options.defaultPath of a save dialog: a file name, a folder or a whole
// path to start from; none when absent or null.
Result<std::optional<std::string>, std::string> read_default_path(const Json& options);

// The buttons of a "plugin:dialog|…" name: none for any other name.
std::optional<MessageButtons> message_buttons(std::string_view cmd);

Result<MessageRequest, std::string> read_message_request(const ArgReader& args,
                                                         MessageButtons buttons);

// The answer of a file dialog: the chosen path, or null when cancelled. A
// path that is not UTF-8 text (this system allows any bytes in names)
// cannot reach the page as text, nor be handed back as the same path:
// refused with a text for the user that shows it, its other bytes as
// "\xNN", never passed on changed.
Result<Json, std::string> chosen_path_answer(const std::optional<std::string>& path);

// The answer once the user closed the box: null for a plain message, else
// whether yes (or OK) was chosen; closing the box any other way is no.
Json message_answer(MessageButtons buttons, bool accepted);

}  // namespace quorvel

#endif  // QUORVEL_FACILITIES_DIALOG_REQUESTS_H_
