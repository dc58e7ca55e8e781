// Feeds arbitrary text to the reader of the page's messages, as the page's
// bridge would post it; "@KEY@" in the input stands for this run's invoke
// key. A message it accepts is the text's own members; a refused call is
// answered through the failure id the text holds; no problem text passes
// its bound; and a text the JSON reader takes is refused only for its form.
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/invoke_key.h"
#include "bridge/page_message.h"
#include "testing/fuzz_check.h"
#include "util/json.h"

namespace {

using quorvel::Json;
using quorvel::ParsedMessage;
using Status = ParsedMessage::Status;

const quorvel::InvokeKey& key() {
  static const quorvel::InvokeKey k = quorvel::InvokeKey::generate().value();
  return k;
}

std::string with_key(std::string_view input) {
  std::string text;
  text.reserve(input.size());
  for (size_t at = 0; at < input.size();) {
    if (input.substr(at, 5) == "@KEY@") {
      text += key().text();
      at += 5;
    } else {
      text += input[at++];
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = with_key(std::string_view(reinterpret_cast<const char*>(data), size));
  const ParsedMessage p = quorvel::parse_page_message(text, key());
  QUORVEL_FUZZ_CHECK(p.problem.size() <= quorvel::kMaxProblemBytes);
  QUORVEL_FUZZ_CHECK((p.status == Status::kOk || p.status == Status::kWrongKey) ==
                     p.problem.empty());

  // nlohmann's own reading of the text, without a budget: inputs stay small.
  const Json whole = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (whole.is_discarded()) {
    QUORVEL_FUZZ_CHECK(p.status == Status::kRefused || p.status == Status::kMalformed);
    return 0;
  }
  auto member = [&](const char* name) {
    return whole.is_object() && whole.contains(name) ? whole[name] : Json();
  };
  switch (p.status) {
    case Status::kOk: {
      QUORVEL_FUZZ_CHECK(member("__invokeKey") == key().text());
      QUORVEL_FUZZ_CHECK(member("cmd") == p.message.cmd);
      QUORVEL_FUZZ_CHECK(member("callback") == p.message.callback);
      QUORVEL_FUZZ_CHECK(member("error") == p.message.error);
      Json args = whole;
      for (const char* shell_member : {"cmd", "callback", "error", "__invokeKey"})
        args.erase(shell_member);
      QUORVEL_FUZZ_CHECK(args == p.message.args);
      break;
    }
    case Status::kWrongKey:
      QUORVEL_FUZZ_CHECK(whole.is_object() && member("__invokeKey") != key().text());
      break;
    case Status::kRefused:
      QUORVEL_FUZZ_CHECK(member("__invokeKey") == key().text());
      QUORVEL_FUZZ_CHECK(member("error") == p.message.error);
      break;
    case Status::kMalformed:
      break;
  }
  return 0;
}
