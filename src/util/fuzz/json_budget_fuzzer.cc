// Feeds arbitrary text to the JSON reader that works within a memory budget.
// The input's first byte sets the budget (a floor of 0 to 3840 bytes and 1 to
// 16 bytes per byte of text), so that small inputs pass it too; the rest is
// the text. What it reads must be nlohmann's own document of the text (a
// repeated name in its first place with its last value); what it refuses
// must be refused by nlohmann with the same message, or be over the budget,
// told as such; and with room enough it reads whatever nlohmann reads.
#include <cstdint>
#include <string>
#include <string_view>

#include "testing/fuzz_check.h"
#include "util/json.h"
#include "util/json_budget.h"

using quorvel::Json;
using quorvel::JsonBudget;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  JsonBudget budget;
  budget.floor = static_cast<size_t>(data[0] & 0x0f) << 8;
  budget.per_byte = 1 + (data[0] >> 4);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string message;  // nlohmann's, when it refuses the text
  Json reference;
  try {
    reference = Json::parse(text);
  } catch (const Json::exception& e) {  // a syntax error, or a number out of range (1e400)
    message = e.what();
  }

  auto read = quorvel::parse_json(text, budget);
  if (read) {
    QUORVEL_FUZZ_CHECK(message.empty());
    QUORVEL_FUZZ_CHECK(*read == reference);
  } else if (read.error().over_budget) {
    QUORVEL_FUZZ_CHECK(read.error().budget == budget.bytes_for(text.size()));
    QUORVEL_FUZZ_CHECK(read.error().text == quorvel::over_budget_text(read.error().budget));
  } else {
    QUORVEL_FUZZ_CHECK(!message.empty());
    QUORVEL_FUZZ_CHECK(read.error().text == message);
  }

  JsonBudget roomy;
  roomy.floor = size_t{1} << 30;
  auto again = quorvel::parse_json(text, roomy);
  QUORVEL_FUZZ_CHECK(again.ok() == message.empty());
  if (again) QUORVEL_FUZZ_CHECK(*again == reference);
  return 0;
}
