/*
 * Fills one CommandTable with the local store, settings, package and report command groups, in
 * that order; only the report group receives the network transport.
 */
#include "commands/command_registration.h"

#include "local_store/local_store_commands.h"
#include "packages/package_commands.h"
#include "report_commands/report_commands.h"
#include "settings/settings_commands.h"

namespace quorvel {

CommandTable build_command_table(HttpTransport& network) {
  CommandTable table;
  add_local_store_commands(table);
  add_settings_commands(table);
  add_package_commands(table);
  add_report_commands(table, network);
  return table;
}

}  // namespace quorvel
