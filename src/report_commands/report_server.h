// What the four report-server commands share: their transport and time
// limits, how they form URLs, and how a body goes on after a request.
#ifndef QUORVEL_REPORT_COMMANDS_REPORT_SERVER_H_
#define QUORVEL_REPORT_COMMANDS_REPORT_SERVER_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "dispatch/pending_call.h"
#include "http/http_transport.h"
#include "http/http_types.h"
#include "util/json_budget.h"

namespace quorvel {

// Total time limit of each request, and the bound of every answer's body. A
// request without a limit would keep its call for ever on a server that never
// answers, and a body without a bound would grow the program until it dies,
// so every request has both. A body past the bound counts as unreadable.
struct ReportServerLimits {
  std::chrono::milliseconds status{5000};      // check_report_status
  std::chrono::milliseconds available{10000};  // get_available_reports
  std::chrono::milliseconds data{60000};       // load_report, sync_report's download
  std::chrono::milliseconds version{5000};     // sync_report's version step
  size_t max_body_bytes = kDefaultMaxBodyBytes;  // 256 MiB
  // The memory an answer may take once read (json_budget.h): a body under
  // its bound could still take many times its size as a document.
  JsonBudget json_budget{};
};

struct ReportServer {
  HttpTransport& transport;
  ReportServerLimits limits;
};

inline constexpr const char* kAcceptJson = "Accept: application/json";
inline constexpr const char* kDataPath = "/api/v2/markets/report/data";
inline constexpr const char* kVersionPath = "/api/v2/markets/report/version";
inline constexpr const char* kAvailablePath = "/api/v2/markets/report/available";

// `base` without any trailing "/".
std::string without_trailing_slashes(std::string_view base);
// "?year=2025&month=3".
std::string period_query(int32_t year, int32_t month);

// Sends `request`, bounded by the server's body bound, and runs `then` with
// its outcome on a worker, where the call's body goes on. No worker is held
// while the request waits.
void send_then(const ReportServer& server, std::shared_ptr<PendingCall> call, HttpRequest request,
               std::function<void(HttpResult)> then);

// The stage prefixes of a failed request: kClient gives `client`, kSend
// `send` and kBody `body`, each followed by the error's text.
struct FailurePrefixes {
  const char* client;
  const char* send;
  const char* body;
};
std::string failure_text(const HttpError& error, const FailurePrefixes& prefixes);

}  // namespace quorvel

#endif  // QUORVEL_REPORT_COMMANDS_REPORT_SERVER_H_
