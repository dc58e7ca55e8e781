// The command table the program serves.
#ifndef QUORVEL_COMMANDS_COMMAND_REGISTRATION_H_
#define QUORVEL_COMMANDS_COMMAND_REGISTRATION_H_

#include "dispatch/command_table.h"

namespace quorvel {

// Every command whose body the program has.
CommandTable build_command_table();

}  // namespace quorvel

#endif  // QUORVEL_COMMANDS_COMMAND_REGISTRATION_H_
