/*
 * Implements the two settings commands over the store's settings rows, each holding the store lock
 * for its whole run. Reading fills AppSettings from four rows, using fallbacks for rows not yet
 * written. Saving writes four text rows, storing auto_sync as "true" or "false".
 * add_settings_commands registers both as synchronous commands that unpack their argument from the
 * call.
 */
#include "settings/settings_commands.h"

#include "config/build_config.h"
#include "dispatch/arg_reader.h"

namespace quorvel {

CommandResult get_app_settings(AppState& state) {
  QUORVEL_ASSIGN_OR_RETURN(auto db, lock_db(state));
  AppSettings settings;
  struct Row {
    const char* key;
    const char* fallback;
    std::string* target;
  };
  std::string auto_sync;
  // auto_sync is read into a string first because every row is text; it becomes a bool only after
  // the loop.
  const Row rows[] = {{"api_url", build_config::kReportServerUrl, &settings.api_url},
                      {"auto_sync", "false", &auto_sync},
                      {"theme", "light", &settings.theme},
                      {"language", "fr", &settings.language}};
  // value_or supplies the fallback when a row is absent, while a read error ends the command with
  // nothing answered.
  for (const Row& row : rows) {
    auto value = db->get_setting(row.key);
    if (!value) return Err("Erreur: " + value.error().message());
    *row.target = value->value_or(row.fallback);
  }
  // Only the exact text "true" counts, so "True", "1" or " true" all read as false.
  settings.auto_sync = auto_sync == "true";
  return to_json(settings);
}

CommandResult save_app_settings(AppState& state, const AppSettings& settings) {
  QUORVEL_ASSIGN_OR_RETURN(auto db, lock_db(state));
  const std::pair<const char*, std::string_view> rows[] = {
      {"api_url", settings.api_url},
      {"auto_sync", settings.auto_sync ? "true" : "false"},
      {"theme", settings.theme},
      {"language", settings.language}};
  // Rows are written one at a time with no rollback, so a failure leaves the rows before it
  // already changed.
  for (const auto& [key, value] : rows) {
    if (auto r = db->set_setting(key, value); !r) return Err("Erreur: " + r.error().message());
  }
  return Json(nullptr);
}

void add_settings_commands(CommandTable& table) {
  table.add("get_app_settings", CommandKind::kSync, [](CommandCall& call) -> CommandResult {
    return get_app_settings(call.state<AppState>());
  });
  table.add("save_app_settings", CommandKind::kSync, [](CommandCall& call) -> CommandResult {
    ArgReader args(call);
    const Json* value = args.find("settings");
    // Both a missing key and an unreadable value go through ArgReader, so each error names the
    // argument and the command.
    if (value == nullptr) return Err(args.missing("settings"));
    auto settings = app_settings_from_json(*value);
    if (!settings) return Err(args.error("settings", settings.error()));
    return save_app_settings(call.state<AppState>(), *settings);
  });
}

}  // namespace quorvel
