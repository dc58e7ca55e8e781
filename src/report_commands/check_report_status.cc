// check_report_status: the period's kept row beside the server's version of
// it. The server's failures only make it count as not having the month.
#include <optional>

#include "report_commands/command_bodies.h"
#include "report_commands/server_json.h"
#include "state/app_state.h"

namespace quorvel {

// Unlike the list command, only a client-stage failure is an error. A network failure, a
// non-success status or an unparsable body all leave the month unavailable with no version.
void check_report_status(const ReportServer& server, std::shared_ptr<PendingCall> call,
                         const std::string& api_url, int32_t year, int32_t month) {
  std::optional<ReportIndex> row;
  {
    auto db = lock_db(call->state<AppState>());
    if (!db) return call->answer(Err(db.error()));
    auto found = (*db)->get_report_index(year, month);
    if (!found) return call->answer(Err("Erreur DB: " + found.error().message()));
    row = std::move(found).value();
  }

  HttpRequest request{without_trailing_slashes(api_url) + kVersionPath + period_query(year, month),
                      {kAcceptJson},
                      server.limits.status};
  const JsonBudget budget = server.limits.json_budget;
  send_then(server, call, std::move(request), [call, row, year, month, budget](HttpResult result) {
    if (!result && result.error().stage == HttpStage::kClient) {
      return call->answer(Err("Erreur client: " + result.error().text()));
    }
    bool available = false;
    std::optional<std::string> version;
    if (result && result->success()) {
      if (auto answer = parse_body(*result, budget)) {
        const Json& data = member(*answer, "data");
        const Json& exists = member(data, "exists");
        // `exists` counts only when it is the JSON boolean true; 1 or "true" leave the month
        // unavailable.
        available = exists.is_boolean() && exists.get<bool>();
        version = server_text(member(data, "version"));
      }
    }
    // An update is needed when the server gave a text version and nothing is kept, the kept row
    // has no server version, or the two differ. An empty server version against a kept "" is no
    // update.
    const bool needs_update =
        version && (!row || !row->server_version || *row->server_version != *version);

    Json status = Json::object();
    status["year"] = year;
    status["month"] = month;
    status["is_local"] = row.has_value();
    status["local_info"] = row ? to_json(*row) : Json(nullptr);
    status["server_available"] = available;
    status["server_version"] = optional_json(version);
    status["needs_update"] = needs_update;
    call->answer(std::move(status));
  });
}

}  // namespace quorvel
