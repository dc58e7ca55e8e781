/*
 * Binds the local report store to named synchronous commands. Each wrapper reads its arguments
 * with ArgReader and hands them, with the AppState, to a body. The body locks the database, makes
 * one store call and turns the result into JSON. The lock is held as `db` until the body returns.
 * An argument error or a failed lock returns early through QUORVEL_ASSIGN_OR_RETURN, before the
 * store is touched.
 */
#include "local_store/local_store_commands.h"

#include "dispatch/arg_reader.h"

namespace quorvel {
namespace {

// Prefix for every store error except a save's, which has its own.
constexpr const char* kError = "Erreur: ";

template <typename T>
CommandResult store_failure(StoreResult<T>& r, const char* prefix = kError) {
  return Err(prefix + r.error().message());
}

// Reads `year` then `month` and runs `body` with them.
template <typename Body>
CommandBody with_period(Body body) {
  // The closure keeps its own copy of `body`; a missing or non-i32 `year` answers the reader's
  // error before `month` is read.
  return [body](CommandCall& call) -> CommandResult {
    ArgReader args(call);
    QUORVEL_ASSIGN_OR_RETURN(auto year, args.i32("year"));
    QUORVEL_ASSIGN_OR_RETURN(auto month, args.i32("month"));
    return body(call.state<AppState>(), year, month);
  };
}

template <typename Body>
CommandBody with_state(Body body) {
  return [body](CommandCall& call) -> CommandResult { return body(call.state<AppState>()); };
}

}  // namespace

CommandResult get_report_data(AppState& state, int32_t year, int32_t month) {
  QUORVEL_ASSIGN_OR_RETURN(auto db, lock_db(state));
  auto text = db->read_report(year, month);
  if (!text) return store_failure(text);
  // The store result holds an optional text: empty means no readable report for the month and
  // answers null, otherwise the text is moved out as a JSON string.
  return *text ? Json(std::move(**text)) : Json(nullptr);
}

CommandResult get_local_report(AppState& state, int32_t year, int32_t month) {
  QUORVEL_ASSIGN_OR_RETURN(auto db, lock_db(state));
  auto text = db->read_report(year, month);
  if (!text) return store_failure(text);
  Json answer = Json::object();
  // "found" is true exactly when "data" is not null.
  answer["found"] = text->has_value();
  answer["data"] = *text ? Json(std::move(**text)) : Json(nullptr);
  return answer;
}

CommandResult save_report_locally(AppState& state, int32_t year, int32_t month,
                                  const std::string& data) {
  QUORVEL_ASSIGN_OR_RETURN(auto db, lock_db(state));
  // A local save passes no server version, so the list later shows its server_version as null.
  auto saved = db->save_report(year, month, data, std::nullopt);
  if (!saved) return Err("Erreur sauvegarde: " + saved.error().message());
  return Json(true);
}

CommandResult delete_local_report(AppState& state, int32_t year, int32_t month) {
  QUORVEL_ASSIGN_OR_RETURN(auto db, lock_db(state));
  auto deleted = db->delete_report(year, month);
  if (!deleted) return store_failure(deleted);
  return Json(*deleted);
}

CommandResult delete_all_local_reports(AppState& state) {
  QUORVEL_ASSIGN_OR_RETURN(auto db, lock_db(state));
  auto count = db->delete_all_reports();
  if (!count) return store_failure(count);
  return Json(*count);
}

CommandResult get_storage_info(AppState& state) {
  QUORVEL_ASSIGN_OR_RETURN(auto db, lock_db(state));
  auto info = db->storage_info();
  if (!info) return store_failure(info);
  return to_json(*info);
}

CommandResult list_local_reports(AppState& state) {
  QUORVEL_ASSIGN_OR_RETURN(auto db, lock_db(state));
  auto rows = db->list_reports();
  if (!rows) return store_failure(rows);
  return to_json(*rows);
}

void add_local_store_commands(CommandTable& table) {
  table.add("get_report_data", CommandKind::kSync, with_period(get_report_data));
  table.add("get_local_report", CommandKind::kSync, with_period(get_local_report));
  // Written out instead of with_period because it also needs `data`, which the reader takes only
  // as a JSON string.
  table.add("save_report_locally", CommandKind::kSync, [](CommandCall& call) -> CommandResult {
    ArgReader args(call);
    QUORVEL_ASSIGN_OR_RETURN(auto year, args.i32("year"));
    QUORVEL_ASSIGN_OR_RETURN(auto month, args.i32("month"));
    QUORVEL_ASSIGN_OR_RETURN(auto data, args.text("data"));
    return save_report_locally(call.state<AppState>(), year, month, data);
  });
  table.add("delete_local_report", CommandKind::kSync, with_period(delete_local_report));
  table.add("delete_all_local_reports", CommandKind::kSync, with_state(delete_all_local_reports));
  table.add("get_storage_info", CommandKind::kSync, with_state(get_storage_info));
  // Two command names with one body, so both answer the same list.
  table.add("get_local_reports", CommandKind::kSync, with_state(list_local_reports));
  table.add("list_local_reports", CommandKind::kSync, with_state(list_local_reports));
}

}  // namespace quorvel
