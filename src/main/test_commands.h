// Commands that only test builds (QUORVEL_AUTOMATION) serve, for the
// end-to-end tests of the bridge and the async runtime.
#ifndef QUORVEL_MAIN_TEST_COMMANDS_H_
#define QUORVEL_MAIN_TEST_COMMANDS_H_

#include "dispatch/command_table.h"

namespace quorvel {

// test_async_echo (asynchronous): answers its `value` from a worker after
// `delayMs` milliseconds; with `fail` set to a text it throws that text.
// test_big_object (synchronous): answers {"items": [...]} whose JSON text is
// `bytes` long at least.
void add_test_commands(CommandTable& table);

}  // namespace quorvel

#endif  // QUORVEL_MAIN_TEST_COMMANDS_H_
