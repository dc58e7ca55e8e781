/*
 * Registers two test-only commands: an asynchronous echo that can wait and throw, and a
 * synchronous command that builds a large JSON answer.
 */
#include "main/test_commands.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "dispatch/arg_reader.h"

namespace quorvel {

void add_test_commands(CommandTable& table) {
  table.add("test_async_echo", CommandKind::kAsync, [](CommandCall& call) -> CommandResult {
    ArgReader args(call);
    const Json* value = args.find("value");
    if (value == nullptr) return Err(args.missing("value"));
    if (const Json* delay = args.find("delayMs")) {
      auto ms = json_to_i32(*delay);
      if (!ms) return Err(args.error("delayMs", ms.error()));
      // A delay of zero or less returns at once without waiting.
      std::this_thread::sleep_for(std::chrono::milliseconds(*ms));
    }
    // A `fail` that is not a string is ignored, and the value is echoed.
    if (const Json* fail = args.find("fail"); fail && fail->is_string())
      throw std::runtime_error(fail->get<std::string>());
    return *value;
  });
  table.add("test_big_object", CommandKind::kSync, [](CommandCall& call) -> CommandResult {
    QUORVEL_ASSIGN_OR_RETURN(auto bytes, ArgReader(call).i32("bytes"));
    // Quotes, backslashes and non-ASCII text: what the escaped form must keep.
    Json items = Json::array();
    size_t size = 0;
    // Adds items until the counted size reaches `bytes`; each item counts its dump plus one for a
    // separator, and a `bytes` of 0 gives an empty array.
    for (int i = 0; size < static_cast<size_t>(bytes); ++i) {
      Json item = {{"i", i}, {"text", "l'été \"déjà\" \\ n°" + std::to_string(i)}};
      size += item.dump().size() + 1;
      items.push_back(std::move(item));
    }
    return Json{{"items", std::move(items)}};
  });
}

}  // namespace quorvel
