// The four asynchronous commands that query the report server themselves:
//   check_report_status    a month's kept row beside the server's version of it
//   get_available_reports  a year's reports on the server merged with every kept month
//   load_report            a month from the store, else downloaded and kept
//   sync_report            a kept month brought up to date with the server
// Each runs on the runtime's workers and waits for the server without holding
// one: the requests go through `transport` (the program's network thread).
// The `db` lock is taken around each store step only, never while a request
// waits.
#ifndef QUORVEL_REPORT_COMMANDS_REPORT_COMMANDS_H_
#define QUORVEL_REPORT_COMMANDS_REPORT_COMMANDS_H_

#include "dispatch/command_table.h"
#include "http/http_transport.h"
#include "report_commands/report_server.h"

namespace quorvel {

// Registers the four commands. `transport` must outlive the table.
void add_report_commands(CommandTable& table, HttpTransport& transport,
                         ReportServerLimits limits = {});

}  // namespace quorvel

#endif  // QUORVEL_REPORT_COMMANDS_REPORT_COMMANDS_H_
