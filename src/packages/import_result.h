// What import_package answers: the counts of one import and its summary.
#ifndef QUORVEL_PACKAGES_IMPORT_RESULT_H_
#define QUORVEL_PACKAGES_IMPORT_RESULT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "util/json.h"

namespace quorvel {

struct ImportResult {
  bool success = false;  // true exactly when `errors` is empty
  std::string message;
  int32_t imported_count = 0;
  int32_t skipped_count = 0;
  std::vector<std::string> errors;  // one per failed entry, in entry order
};

// The result of an import that ran to its end, with its message:
// "2 rapport(s) importé(s), 1 ignoré(s)" without errors,
// "2 importé(s), 1 ignoré(s), 1 erreur(s)" with some.
ImportResult make_import_result(int32_t imported, int32_t skipped, std::vector<std::string> errors);

// {"success", "message", "imported_count", "skipped_count", "errors"}.
Json to_json(const ImportResult& result);

}  // namespace quorvel

#endif  // QUORVEL_PACKAGES_IMPORT_RESULT_H_
