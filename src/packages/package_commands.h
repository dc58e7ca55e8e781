// The two commands that open report packages: analyze_package tests a
// package and answers its manifest for display; import_package copies the
// chosen months into the local store and answers an ImportResult.
#ifndef QUORVEL_PACKAGES_PACKAGE_COMMANDS_H_
#define QUORVEL_PACKAGES_PACKAGE_COMMANDS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/command_result.h"
#include "dispatch/command_table.h"
#include "state/app_state.h"

namespace quorvel {

// Checks, in order, that the path exists, that its extension is "qvp" or
// "zip", that it opens as a ZIP archive holding a readable "manifest.json"
// whose text is a manifest of format "1.0" for "Quorvel Pro", and answers
// that manifest. Takes no lock and never touches the store.
CommandResult analyze_package(const std::string& file_path);

// Reads the manifest of the package at `file_path` (any extension, any
// format or application), then, holding `db` until the end, takes its
// entries in order: those whose month is not in `selected_months` (when
// given) and those already kept while `overwrite` is false are skipped;
// every other one is read from a fresh opening of the package and saved
// with its checksum as the version text. A failed entry is recorded and the
// import goes on; failing to open the package again ends the whole command,
// keeping what was saved before.
CommandResult import_package(AppState& state, const std::string& file_path,
                             const std::optional<std::vector<int32_t>>& selected_months,
                             bool overwrite);

// Adds analyze_package (filePath) and import_package (state, filePath,
// selectedMonths, overwrite) to the table.
void add_package_commands(CommandTable& table);

}  // namespace quorvel

#endif  // QUORVEL_PACKAGES_PACKAGE_COMMANDS_H_
