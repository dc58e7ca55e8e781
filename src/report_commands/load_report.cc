// load_report: a month's report text from the store, else downloaded from the
// server and kept before it is answered.
#include <optional>

#include "report_commands/command_bodies.h"
#include "report_commands/data_answer.h"
#include "state/app_state.h"
#include "util/console.h"

namespace quorvel {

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
  const JsonBudget budget = server.limits.json_budget;
  send_then(server, call, std::move(request), [call, year, month, budget](HttpResult result) {
    if (!result) {
      return call->answer(Err(
          failure_text(result.error(), {"Erreur client: ", "Erreur réseau: ", "Erreur JSON: "})));
    }
    if (!result->success()) return call->answer(Err("Erreur serveur: " + result->status_text()));
    auto answer = read_data_body(*result, budget);
    std::string().swap(result->body);  // not needed past here, and perhaps hundreds of MiB
    if (!answer) return call->answer(Err("Erreur JSON: " + answer.error().text()));
    if (!answer->succeeded) return call->answer(Err(answer->message.value_or("Erreur API")));
    if (!answer->has_data) return call->answer(Err(std::string("Pas de données")));
    if (answer->write_error) {
      return call->answer(Err("Erreur sérialisation: " + *answer->write_error));
    }
    const std::string version = answer->version.value_or("1.0.0");

    {
      auto db = lock_db(call->state<AppState>());
      if (!db) return call->answer(Err(db.error()));
      auto saved = (*db)->save_report(year, month, answer->data_text, version);
      // The caller still gets the report when it cannot be kept.
      if (!saved) console_line("⚠️ Erreur sauvegarde locale: " + saved.error().message());
    }
    call->answer(Json(std::move(answer->data_text)));
  });
}

}  // namespace quorvel
