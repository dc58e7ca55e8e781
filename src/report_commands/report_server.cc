/*
 * Shared steps of the report commands: trimming a base URL, forming the period query, sending a
 * request whose outcome resumes the call on a worker, and turning a failed request's stage into
 * its prefixed text.
 */
#include "report_commands/report_server.h"

namespace quorvel {

std::string without_trailing_slashes(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base);
}

std::string period_query(int32_t year, int32_t month) {
  return "?year=" + std::to_string(year) + "&month=" + std::to_string(month);
}

void send_then(const ReportServer& server, std::shared_ptr<PendingCall> call, HttpRequest request,
               std::function<void(HttpResult)> then) {
  // The server's bound replaces any bound the request carried.
  request.max_body_bytes = server.limits.max_body_bytes;
  // Called back on the network thread: hand the rest to a worker at once.
  server.transport.start(std::move(request), [call = std::move(call),
                                              then = std::move(then)](HttpResult result) mutable {
    // resume hands the continuation to a worker, and the moved call and `then` live until it runs.
    PendingCall::resume(call, [then = std::move(then), result = std::move(result)]() mutable {
      then(std::move(result));
    });
  });
}

std::string failure_text(const HttpError& error, const FailurePrefixes& prefixes) {
  switch (error.stage) {
    case HttpStage::kClient:
      return prefixes.client + error.text();
    case HttpStage::kSend:
      return prefixes.send + error.text();
    case HttpStage::kBody:
      return prefixes.body + error.text();
  }
  // Reached only for a stage value outside the three cases, which gets the send prefix.
  return prefixes.send + error.text();
}

}  // namespace quorvel
