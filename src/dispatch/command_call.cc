/*
 * Turns a command's outcome into the JSON text a Responder settles with: values go through the
 * library's dump, and messages go out as JSON strings.
 */
#include "dispatch/command_call.h"

namespace quorvel {
namespace {

std::string error_text(const std::string& message) {
  // The replace handler writes invalid UTF-8 bytes as substitutes, so any message text can be
  // written without throwing.
  return Json(message).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

void Responder::resolve_value(const Json& value) {
  std::string text;
  try {
    // The value is written before settling, so a refused value rejects instead of throwing out of
    // the caller.
    text = value.dump();
  } catch (const Json::exception& e) {
    reject(error_text(e.what()));
    return;
  }
  resolve(std::move(text));
}

void answer(Responder& responder, const CommandResult& result) {
  if (result.ok()) {
    responder.resolve_value(result.value());
  } else {
    responder.reject(error_text(result.error()));
  }
}

}  // namespace quorvel
