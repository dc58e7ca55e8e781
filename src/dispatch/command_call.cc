#include "dispatch/command_call.h"

namespace quorvel {

void answer(Responder& responder, const CommandResult& result) {
  if (result.ok()) {
    std::string text;
    try {
      text = result.value().dump();
    } catch (const Json::exception& e) {
      responder.reject(Json(e.what()).dump(-1, ' ', false, Json::error_handler_t::replace));
      return;
    }
    responder.resolve(std::move(text));
  } else {
    responder.reject(Json(result.error()).dump(-1, ' ', false, Json::error_handler_t::replace));
  }
}

}  // namespace quorvel
