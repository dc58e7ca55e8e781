// The commands that read and change the local store. Each body locks `db`
// for its whole run, makes one store call and answers; a store error becomes
// "Erreur: " (or "Erreur sauvegarde: " for a save) and its message.
#ifndef QUORVEL_LOCAL_STORE_LOCAL_STORE_COMMANDS_H_
#define QUORVEL_LOCAL_STORE_LOCAL_STORE_COMMANDS_H_

#include <cstdint>
#include <string>

#include "dispatch/command_result.h"
#include "dispatch/command_table.h"
#include "state/app_state.h"

namespace quorvel {

// The report text, or null.
CommandResult get_report_data(AppState& state, int32_t year, int32_t month);
// {"found": true, "data": text} or {"found": false, "data": null}.
CommandResult get_local_report(AppState& state, int32_t year, int32_t month);
// Keeps `data` unchanged, without a server version; answers true.
CommandResult save_report_locally(AppState& state, int32_t year, int32_t month,
                                  const std::string& data);
CommandResult delete_local_report(AppState& state, int32_t year, int32_t month);
CommandResult delete_all_local_reports(AppState& state);
CommandResult get_storage_info(AppState& state);
// The body of both get_local_reports and list_local_reports.
CommandResult list_local_reports(AppState& state);

// Adds the eight commands to the table.
void add_local_store_commands(CommandTable& table);

}  // namespace quorvel

#endif  // QUORVEL_LOCAL_STORE_LOCAL_STORE_COMMANDS_H_
