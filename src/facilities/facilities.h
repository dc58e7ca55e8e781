// The page-side facilities of the shell that need no window: the file
// system within its scope, HTTP, the path helpers and opening with the
// system. The shell adds its dialogs beside them and answers the refused
// ones with refused_facility() (refused.h).
#ifndef QUORVEL_FACILITIES_FACILITIES_H_
#define QUORVEL_FACILITIES_FACILITIES_H_

#include "dispatch/command_table.h"
#include "facilities/fs_scope.h"
#include "facilities/open_rule.h"
#include "http/http_transport.h"

namespace quorvel {

// `transport` (HTTP) must outlive the table.
void add_facility_commands(CommandTable& table, const ScopeFolders& folders, SystemOpener opener,
                           HttpTransport& transport);

}  // namespace quorvel

#endif  // QUORVEL_FACILITIES_FACILITIES_H_
