/*
 * Builds the summary of one finished import from its counts and error texts, and turns it into the
 * JSON the import command answers.
 */
#include "packages/import_result.h"

namespace quorvel {

ImportResult make_import_result(int32_t imported, int32_t skipped,
                                std::vector<std::string> errors) {
  ImportResult result;
  // Success depends only on errors: 0 imported and 3 skipped with no errors is still a success.
  result.success = errors.empty();
  if (errors.empty()) {
    result.message = std::to_string(imported) + " rapport(s) importé(s), " +
                     std::to_string(skipped) + " ignoré(s)";
  } else {
    result.message = std::to_string(imported) + " importé(s), " + std::to_string(skipped) +
                     " ignoré(s), " + std::to_string(errors.size()) + " erreur(s)";
  }
  result.imported_count = imported;
  result.skipped_count = skipped;
  result.errors = std::move(errors);
  return result;
}

Json to_json(const ImportResult& result) {
  Json j = Json::object();
  j["success"] = result.success;
  j["message"] = result.message;
  j["imported_count"] = result.imported_count;
  j["skipped_count"] = result.skipped_count;
  j["errors"] = result.errors;
  return j;
}

}  // namespace quorvel
