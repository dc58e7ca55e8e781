#include "commands/command_registration.h"

#include "http/network_loop.h"
#include "local_store/local_store_commands.h"
#include "packages/package_commands.h"
#include "report_commands/report_commands.h"
#include "settings/settings_commands.h"

namespace quorvel {

CommandTable build_command_table() {
  CommandTable table;
  add_local_store_commands(table);
  add_settings_commands(table);
  add_package_commands(table);
  // The report-server commands' network thread (started by the first request)
  // lives as long as the process, which ends without waiting for it.
  static NetworkLoop* const network = new NetworkLoop();
  add_report_commands(table, *network);
  return table;
}

}  // namespace quorvel
