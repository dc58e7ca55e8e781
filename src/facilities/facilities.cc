/*
 * Puts every window-free page command on one table: the fs commands over a scope built from the
 * folders, the fetch command through the transport, the path helpers and opening with the system.
 */
#include "facilities/facilities.h"

#include <memory>

#include "facilities/fs_commands.h"
#include "facilities/http_fetch.h"
#include "facilities/path_helpers.h"

namespace quorvel {

void add_facility_commands(CommandTable& table, const ScopeFolders& folders, SystemOpener opener,
                           HttpTransport& transport) {
  // Each fs command's closure holds a copy of this shared scope, so the scope lives as long as the
  // table does.
  add_fs_commands(table, std::make_shared<const FsScope>(folders));
  add_fetch_command(table, transport);
  add_path_commands(table, folders);
  add_open_command(table, std::move(opener));
}

}  // namespace quorvel
