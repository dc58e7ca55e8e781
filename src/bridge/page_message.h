// The messages the page's bridge posts, as JSON text:
//   {"cmd": name, "callback": id, "error": id, "__invokeKey": key, ...args}
// where the two ids name the page's one-shot success and failure callbacks.
#ifndef QUORVEL_BRIDGE_PAGE_MESSAGE_H_
#define QUORVEL_BRIDGE_PAGE_MESSAGE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/invoke_key.h"
#include "util/json.h"

namespace quorvel {

struct PageMessage {
  std::string cmd;
  uint32_t callback = 0;       // success callback id
  uint32_t error = 0;          // failure callback id
  Json args = Json::object();  // every other member
};

struct ParsedMessage {
  enum class Status {
    kOk,
    kWrongKey,   // key missing or wrong: dropped without an answer
    kMalformed,  // not JSON of the bridge's form: only a console error
  };
  Status status = Status::kMalformed;
  PageMessage message;  // when kOk
  std::string problem;  // when kMalformed: what is wrong, for the console
};

// Parses and checks one posted text. The key is checked before the rest of
// the form, so a message without the key learns nothing.
ParsedMessage parse_page_message(std::string_view text, const InvokeKey& key);

// Names starting with this go to the shell's own modules, never to the
// command handler.
inline constexpr std::string_view kPluginPrefix = "plugin:";

}  // namespace quorvel

#endif  // QUORVEL_BRIDGE_PAGE_MESSAGE_H_
