/*
 * Registers the four report commands, each as a deferred handler that reads its arguments from the
 * call and then hands the call to its body. One ReportServer, built from the transport and limits,
 * is shared by the four handlers through the shared_ptr each lambda captures, so it lives as long
 * as any of them. Arguments are read in a fixed order: apiUrl, year, month when the command has
 * one, then its flag. The first failure answers the call with that error, and the body is then
 * never run.
 */
#include "report_commands/report_commands.h"

#include <memory>

#include "dispatch/arg_reader.h"
#include "report_commands/command_bodies.h"

namespace quorvel {
namespace {

// The arguments every one of the four reads first, in their reading order.
struct Base {
  std::string api_url;
  int32_t year = 0;
  int32_t month = 0;
};

// Reads `apiUrl`, `year` and, when `with_month`, `month`; answers the first
// argument error and gives none.
std::optional<Base> read_base(PendingCall& call, const ArgReader& args, bool with_month) {
  // Fields start at their defaults, so a year-only read leaves month at 0.
  Base base;
  auto api_url = args.text("apiUrl");
  if (!api_url) {
    call.answer(Err(api_url.error()));
    return std::nullopt;
  }
  base.api_url = std::move(api_url).value();
  auto year = args.i32("year");
  if (!year) {
    call.answer(Err(year.error()));
    return std::nullopt;
  }
  base.year = *year;
  // Only get_available_reports passes false; its handler never reads base->month.
  if (with_month) {
    auto month = args.i32("month");
    if (!month) {
      call.answer(Err(month.error()));
      return std::nullopt;
    }
    base.month = *month;
  }
  return base;
}

// Same pattern as read_base: an error answers the call, and nullopt tells the handler to stop.
std::optional<bool> read_flag(PendingCall& call, const ArgReader& args, const char* key) {
  auto flag = args.flag(key);
  if (!flag) {
    call.answer(Err(flag.error()));
    return std::nullopt;
  }
  return *flag;
}

}  // namespace

void add_report_commands(CommandTable& table, HttpTransport& transport, ReportServerLimits limits) {
  // Made once at registration; the handlers copy only the pointer.
  auto server = std::make_shared<ReportServer>(ReportServer{transport, limits});

  table.add_deferred("check_report_status", [server](std::shared_ptr<PendingCall> call) {
    ArgReader args(call->call());
    auto base = read_base(*call, args, true);
    if (!base) return;
    check_report_status(*server, call, base->api_url, base->year, base->month);
  });
  table.add_deferred("get_available_reports", [server](std::shared_ptr<PendingCall> call) {
    ArgReader args(call->call());
    auto base = read_base(*call, args, false);
    if (!base) return;
    get_available_reports(*server, call, base->api_url, base->year);
  });
  table.add_deferred("load_report", [server](std::shared_ptr<PendingCall> call) {
    ArgReader args(call->call());
    auto base = read_base(*call, args, true);
    if (!base) return;
    // The flag is read after the base, so a bad apiUrl is reported before a bad preferLocal or
    // force.
    auto prefer_local = read_flag(*call, args, "preferLocal");
    if (!prefer_local) return;
    load_report(*server, call, base->api_url, base->year, base->month, *prefer_local);
  });
  table.add_deferred("sync_report", [server](std::shared_ptr<PendingCall> call) {
    ArgReader args(call->call());
    auto base = read_base(*call, args, true);
    if (!base) return;
    auto force = read_flag(*call, args, "force");
    if (!force) return;
    sync_report(*server, call, base->api_url, base->year, base->month, *force);
  });
}

}  // namespace quorvel
