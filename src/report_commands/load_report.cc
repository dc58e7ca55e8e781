// load_report: a month's report text from the store, else downloaded from the
// server and kept before it is answered.
#include <optional>

#include "report_commands/command_bodies.h"
#include "report_commands/server_json.h"
#include "state/app_state.h"
#include "util/console.h"

namespace quorvel {
namespace {

// The version kept with a downloaded report.
std::string report_version(const Json& data) {
  return server_text(member(data, "_version")).value_or("1.0.0");
}

}  // namespace

void load_report(const ReportServer& server, std::shared_ptr<PendingCall> call,
                 const std::string& api_url, int32_t year, int32_t month, bool prefer_local) {
  const std::string period = std::to_string(month) + "/" + std::to_string(year);
  std::optional<std::string> kept;
  {
    auto db = lock_db(call->state<AppState>());
    if (!db) return call->answer(Err(db.error()));
    // A failed read counts as no copy: the server may give a good one.
    auto text = (*db)->read_report(year, month);
    if (text && *text) kept = std::move(**text);
  }
  // Answered with the lock released: writing a large report's answer must
  // not keep other commands from the store.
  if (kept) {
    console_line("📂 Loaded from local: " + period);
    return call->answer(Json(std::move(*kept)));
  }
  if (prefer_local) return call->answer(Json(nullptr));

  // The base is used as given: a trailing "/" stays.
  HttpRequest request{
      api_url + kDataPath + period_query(year, month), {kAcceptJson}, server.limits.data};
  send_then(server, call, std::move(request), [call, year, month](HttpResult result) {
    if (!result) {
      return call->answer(Err(
          failure_text(result.error(), {"Erreur client: ", "Erreur réseau: ", "Erreur JSON: "})));
    }
    if (!result->success()) return call->answer(Err("Erreur serveur: " + result->status_text()));
    auto answer = parse_body(*result);
    if (!answer) return call->answer(Err("Erreur JSON: " + answer.error().text()));
    if (!envelope_succeeded(*answer)) return call->answer(Err(refusal_text(*answer, "Erreur API")));
    if (!answer->is_object() || !answer->contains("data")) {
      return call->answer(Err(std::string("Pas de données")));
    }
    const Json& data = (*answer)["data"];
    auto text = write_compact(data);
    if (!text) return call->answer(Err("Erreur sérialisation: " + text.error()));
    const std::string version = report_version(data);

    {
      auto db = lock_db(call->state<AppState>());
      if (!db) return call->answer(Err(db.error()));
      auto saved = (*db)->save_report(year, month, *text, version);
      // The caller still gets the report when it cannot be kept.
      if (!saved) console_line("⚠️ Erreur sauvegarde locale: " + saved.error().message());
    }
    call->answer(Json(std::move(text).value()));
  });
}

}  // namespace quorvel
