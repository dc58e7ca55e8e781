// The messages the page's bridge posts, as JSON text:
//   {"cmd": name, "callback": id, "error": id, "__invokeKey": key, ...args}
// where the two ids name the page's one-shot success and failure callbacks.
#ifndef QUORVEL_BRIDGE_PAGE_MESSAGE_H_
#define QUORVEL_BRIDGE_PAGE_MESSAGE_H_

#include <cstddef>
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
    kRefused,    // the key is right, the rest is refused: the call's
                 // failure callback `message.error` gets `problem`
    kMalformed,  // no call it belongs to can be told: only a console error
  };
  Status status = Status::kMalformed;
  PageMessage message;  // whole when kOk; its `error` id when kRefused
  std::string problem;  // when kRefused or kMalformed: what is wrong, at
                        // most kMaxProblemBytes
};

// A problem text is cut to this many bytes, whatever it holds: a guard, as
// the JSON reader's syntax errors quote only the last bytes read and stay
// well under it (util/json_sax.h).
inline constexpr size_t kMaxProblemBytes = 1024;

// Parses and checks one posted text. The key is checked before the rest of
// the form, so a message without the key learns nothing. A text that is not
// JSON the bridge can read (a lone surrogate escape, a document past the
// memory budget) is still scanned, without building any value, for its
// top-level key and failure id: when the key is right and the id can be
// read, the call is refused (kRefused) rather than left without an answer.
// Linear in the text's length.
ParsedMessage parse_page_message(std::string_view text, const InvokeKey& key);

// Names starting with this go to the shell's own modules, never to the
// command handler.
inline constexpr std::string_view kPluginPrefix = "plugin:";

}  // namespace quorvel

#endif  // QUORVEL_BRIDGE_PAGE_MESSAGE_H_
