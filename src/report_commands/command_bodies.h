// The bodies of the four report-server commands, each given its arguments
// already read. Each answers `call` itself, once.
#ifndef QUORVEL_REPORT_COMMANDS_COMMAND_BODIES_H_
#define QUORVEL_REPORT_COMMANDS_COMMAND_BODIES_H_

#include <cstdint>
#include <memory>
#include <string>

#include "dispatch/pending_call.h"
#include "report_commands/report_server.h"

namespace quorvel {

void check_report_status(const ReportServer& server, std::shared_ptr<PendingCall> call,
                         const std::string& api_url, int32_t year, int32_t month);
void get_available_reports(const ReportServer& server, std::shared_ptr<PendingCall> call,
                           const std::string& api_url, int32_t year);
void load_report(const ReportServer& server, std::shared_ptr<PendingCall> call,
                 const std::string& api_url, int32_t year, int32_t month, bool prefer_local);
void sync_report(const ReportServer& server, std::shared_ptr<PendingCall> call,
                 const std::string& api_url, int32_t year, int32_t month, bool force);

}  // namespace quorvel

#endif  // QUORVEL_REPORT_COMMANDS_COMMAND_BODIES_H_
