// The two settings commands over the store's `settings` rows.
#ifndef QUORVEL_SETTINGS_SETTINGS_COMMANDS_H_
#define QUORVEL_SETTINGS_SETTINGS_COMMANDS_H_

#include "dispatch/command_result.h"
#include "dispatch/command_table.h"
#include "settings/app_settings.h"
#include "state/app_state.h"

namespace quorvel {

// The four settings, with defaults for the rows that do not exist yet: the
// built-in report-server URL, auto_sync false, theme "light", language "fr".
CommandResult get_app_settings(AppState& state);
// Writes the four rows in order; the first failure stops the writing.
CommandResult save_app_settings(AppState& state, const AppSettings& settings);

void add_settings_commands(CommandTable& table);

}  // namespace quorvel

#endif  // QUORVEL_SETTINGS_SETTINGS_COMMANDS_H_
