// sync_report: unless forced, asks the server whether the kept copy is still
// current; otherwise downloads the month, stamps it with the MD5 of its
// `meta.generated_at` and keeps it.
#include <optional>

#include "report_commands/command_bodies.h"
#include "report_commands/data_answer.h"
#include "report_commands/server_json.h"
#include "report_commands/version_stamp.h"
#include "state/app_state.h"
#include "util/console.h"

namespace quorvel {
namespace {

struct SyncPeriod {
  std::string base;  // without trailing "/"
  int32_t year;
  int32_t month;
  bool kept;  // a valid row existed when the call began

  std::string text() const { return std::to_string(month) + "/" + std::to_string(year); }
};

Json sync_result(const SyncPeriod& p, const std::string& message, int64_t file_size,
                 bool was_update) {
  Json result = Json::object();
  result["success"] = true;
  result["message"] = message;
  result["year"] = p.year;
  result["month"] = p.month;
  result["file_size"] = file_size;
  result["was_update"] = was_update;
  return result;
}

void save_download(std::shared_ptr<PendingCall> call, const SyncPeriod& p, const JsonBudget& budget,
                   HttpResult result) {
  if (!result) {
    return call->answer(Err(
        failure_text(result.error(), {"Erreur client: ", "Erreur réseau: ", "Erreur parsing: "})));
  }
  if (!result->success()) return call->answer(Err("Erreur API: " + result->status_text()));
  auto answer = read_data_body(*result, budget);
  std::string().swap(result->body);  // not needed past here, and perhaps hundreds of MiB
  if (!answer) return call->answer(Err("Erreur parsing: " + answer.error().text()));
  if (!answer->succeeded) return call->answer(Err(answer->message.value_or("Erreur inconnue")));
  // Nothing to keep: the kept report stays as it is.
  if (!answer->has_data || answer->data_is_null) {
    return call->answer(Err(std::string("Pas de données")));
  }
  if (answer->write_error) {
    return call->answer(Err("Erreur sérialisation: " + *answer->write_error));
  }
  const std::string& text = answer->data_text;
  const std::optional<std::string> stamp = version_stamp(answer->generated_at);
  const int64_t size = static_cast<int64_t>(text.size());
  console_line("📦 Report size: " + std::to_string(size) + " bytes");

  {
    auto db = lock_db(call->state<AppState>());
    if (!db) return call->answer(Err(db.error()));
    auto saved = (*db)->save_report(p.year, p.month, text,
                                    stamp ? std::optional<std::string_view>(*stamp) : std::nullopt);
    if (!saved) return call->answer(Err("Erreur sauvegarde: " + saved.error().message()));
  }
  const std::string kilobytes = std::to_string(size / 1024);
  const std::string message = p.kept ? "Rapport " + p.text() + " mis à jour (" + kilobytes + " Ko)"
                                     : "Rapport " + p.text() + " téléchargé (" + kilobytes + " Ko)";
  call->answer(sync_result(p, message, size, p.kept));
}

void download(const ReportServer& server, std::shared_ptr<PendingCall> call, SyncPeriod p) {
  HttpRequest request{
      p.base + kDataPath + period_query(p.year, p.month), {kAcceptJson}, server.limits.data};
  console_line("📥 Downloading report: " + request.url);
  send_then(server, call, std::move(request),
            [call, p, budget = server.limits.json_budget](HttpResult result) {
              save_download(call, p, budget, std::move(result));
            });
}

}  // namespace

void sync_report(const ReportServer& server, std::shared_ptr<PendingCall> call,
                 const std::string& api_url, int32_t year, int32_t month, bool force) {
  SyncPeriod p{without_trailing_slashes(api_url), year, month, false};
  std::optional<std::string> local_version;
  {
    auto db = lock_db(call->state<AppState>());
    if (!db) return call->answer(Err(db.error()));
    // Failed lookups count as nothing kept.
    auto kept = (*db)->has_report(year, month);
    p.kept = kept && *kept;
    auto version = (*db)->get_server_version(year, month);
    if (version) local_version = std::move(version).value();
  }
  if (force || !p.kept) return download(server, call, std::move(p));

  // The version step: any failure, or another version, goes on to the download.
  // The status is not tested: any answer with the same version will do.
  HttpRequest request{p.base + kVersionPath + period_query(year, month),
                      {},
                      server.limits.version,
                      /*body_of_any_status=*/true};
  send_then(server, call, std::move(request), [server, call, p, local_version](HttpResult result) {
    if (result && local_version) {
      if (auto answer = parse_body(*result, server.limits.json_budget)) {
        auto version = server_text(member(member(*answer, "data"), "version"));
        if (version && *version == *local_version) {
          return call->answer(
              sync_result(p, "Le rapport " + p.text() + " est déjà à jour", 0, false));
        }
      }
    }
    download(server, call, p);
  });
}

}  // namespace quorvel
