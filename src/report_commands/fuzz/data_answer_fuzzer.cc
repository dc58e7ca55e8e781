// Feeds arbitrary text to the one-pass reader of the data endpoint's answer.
// The input's first byte sets the budget (as for the JSON reader's fuzzer),
// the rest is the answer. Each member it gives must be what the whole
// document gives (parse_document, member(), envelope_succeeded(),
// write_compact()); above all the compact writing of `data` parses back
// equal to the document's `data`, a repeated name in its first place with
// its last value. What it refuses, the document refuses with the same
// message, unless the budget was passed.
#include <cstdint>
#include <string>
#include <string_view>

#include "report_commands/data_answer.h"
#include "report_commands/server_json.h"
#include "testing/fuzz_check.h"
#include "util/json.h"
#include "util/json_budget.h"

using quorvel::Json;
using quorvel::JsonBudget;
using quorvel::member;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  JsonBudget budget;
  budget.floor = static_cast<size_t>(data[0] & 0x0f) << 8;
  budget.per_byte = 1 + (data[0] >> 4);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  JsonBudget roomy;
  roomy.floor = size_t{1} << 30;
  const auto document = quorvel::parse_document(text, roomy);
  const auto answer = quorvel::read_data_answer(text, budget);
  if (!answer) {
    const std::string over = quorvel::over_budget_text(budget.bytes_for(text.size()));
    QUORVEL_FUZZ_CHECK(answer.error() == over || (!document && answer.error() == document.error()));
    return 0;
  }
  QUORVEL_FUZZ_CHECK(document);
  const Json& envelope = *document;
  const Json& value = member(envelope, "data");

  QUORVEL_FUZZ_CHECK(answer->succeeded == quorvel::envelope_succeeded(envelope));
  QUORVEL_FUZZ_CHECK(answer->message == quorvel::server_text(member(envelope, "message")));
  QUORVEL_FUZZ_CHECK(answer->has_data == (envelope.is_object() && envelope.contains("data")));
  QUORVEL_FUZZ_CHECK(answer->data_is_null == value.is_null());  // a missing `data` reads as null
  QUORVEL_FUZZ_CHECK(answer->version == quorvel::server_text(member(value, "_version")));
  QUORVEL_FUZZ_CHECK(answer->generated_at ==
                     quorvel::server_text(member(member(value, "meta"), "generated_at")));

  const auto written = quorvel::write_compact(value);
  QUORVEL_FUZZ_CHECK(answer->write_error.has_value() == !written.ok());
  if (!written) return 0;
  QUORVEL_FUZZ_CHECK(answer->data_text == *written);
  const Json back = Json::parse(answer->data_text, nullptr, /*allow_exceptions=*/false);
  QUORVEL_FUZZ_CHECK(!back.is_discarded() && back == value);
  return 0;
}
