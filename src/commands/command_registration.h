// The command table the program serves.
#ifndef QUORVEL_COMMANDS_COMMAND_REGISTRATION_H_
#define QUORVEL_COMMANDS_COMMAND_REGISTRATION_H_

#include "dispatch/command_table.h"
#include "http/http_transport.h"

namespace quorvel {

// Every command whose body the program has. The report-server commands send
// through `network`, which outlives the table.
CommandTable build_command_table(HttpTransport& network);

}  // namespace quorvel

#endif  // QUORVEL_COMMANDS_COMMAND_REGISTRATION_H_
