// The data endpoint's answer as load_report and sync_report take it, read
// without building the document: what they need of the envelope, and the
// compact writing of its `data`, made while the text is parsed. A month's
// answer can be hundreds of megabytes; as a document it would take many
// times that.
#ifndef QUORVEL_REPORT_COMMANDS_DATA_ANSWER_H_
#define QUORVEL_REPORT_COMMANDS_DATA_ANSWER_H_

#include <optional>
#include <string>
#include <string_view>

#include "http/http_types.h"
#include "util/json_budget.h"
#include "util/result.h"

namespace quorvel {

// Each member is what the whole document would give through member(),
// envelope_succeeded() and write_compact() (server_json.h).
struct DataAnswer {
  bool succeeded = false;                   // the envelope's success test
  std::optional<std::string> message;       // `message`, when a JSON text
  bool has_data = false;                    // the answer is an object with a `data` member
  bool data_is_null = false;                // that member is null
  std::string data_text;                    // the compact writing of `data` ("null" without one)
  std::optional<std::string> write_error;   // the writer's message, when it could not write it
  std::optional<std::string> version;       // `data._version`, when a JSON text
  std::optional<std::string> generated_at;  // `data.meta.generated_at`, when a JSON text
};

// Reads `text` in one pass that keeps only what DataAnswer holds, so that its
// memory is about that of the compact text: within `budget`, else refused
// with over_budget_text. The same document is refused as parse_document
// refuses it, with the same message. A name that an object within `data`
// repeats keeps its first place and its last value, folded in the compact
// text as the object ends, without a document; only an answer whose folding
// would move more than 8 times its size is read again as a document
// (parse_document, with the same budget).
Result<DataAnswer, std::string> read_data_answer(std::string_view text,
                                                 const JsonBudget& budget = {});

// read_data_answer of an answer's body; fails as decoding_error.
Result<DataAnswer, HttpError> read_data_body(const HttpResponse& response,
                                             const JsonBudget& budget = {});

}  // namespace quorvel

#endif  // QUORVEL_REPORT_COMMANDS_DATA_ANSWER_H_
