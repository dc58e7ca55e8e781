// get_available_reports: the server's reports of a year merged with every
// kept month, newest first, with the server's years, recommended month and
// year range. Malformed members fall back to their defaults.
#include <algorithm>
#include <optional>
#include <vector>

#include "report_commands/command_bodies.h"
#include "report_commands/server_json.h"
#include "state/app_state.h"
#include "util/console.h"

namespace quorvel {
namespace {

// One line of the answer's `available` list. Fields left at their defaults serialize as 0, "",
// null or false.
struct Entry {
  int32_t year = 0;
  int32_t month = 0;
  std::string month_name;
  std::string version;
  std::optional<int32_t> markets_count;
  std::optional<std::string> calculated_at;
  bool is_local = false;
  std::optional<std::string> local_version;
  bool needs_update = false;
};

Json to_json(const Entry& e) {
  Json j = Json::object();
  j["year"] = e.year;
  j["month"] = e.month;
  j["month_name"] = e.month_name;
  j["version"] = e.version;
  j["markets_count"] = optional_json(e.markets_count);
  j["calculated_at"] = optional_json(e.calculated_at);
  j["is_local"] = e.is_local;
  j["local_version"] = optional_json(e.local_version);
  j["needs_update"] = e.needs_update;
  return j;
}

// Reads one server item against the kept rows. A missing or mistyped member falls back: year and
// month to 0, texts to "", count and date to none. A non-object item therefore still yields an
// entry for 0/0. The first kept row with the same year and month marks the entry local and lends
// it its server_version, which may itself be none.
Entry server_entry(const Json& item, const std::vector<ReportIndex>& rows) {
  Entry e;
  e.year = server_int(member(item, "year")).value_or(0);
  e.month = server_int(member(item, "month")).value_or(0);
  std::optional<std::string> version = server_text(member(item, "version"));
  e.version = version.value_or("");
  e.month_name = server_text(member(item, "month_name")).value_or("");
  e.markets_count = server_int(member(item, "markets_count"));
  e.calculated_at = server_text(member(item, "calculated_at"));
  auto row = std::find_if(rows.begin(), rows.end(), [&](const ReportIndex& r) {
    return r.year == e.year && r.month == e.month;
  });
  if (row != rows.end()) {
    e.is_local = true;
    e.local_version = row->server_version;
  }
  // An update is needed only when the server gave a text version and nothing is kept or the kept
  // version differs. Server "ABC" against kept "abc" gives true, "abc" against "abc" gives false,
  // and a version with no kept row gives true.
  e.needs_update = version && (!e.local_version || *e.local_version != *version);
  return e;
}

// A kept month that the server did not list. Its version is the kept server_version or "", and it
// has no count, no date and no update flag.
Entry local_entry(const ReportIndex& row) {
  Entry e;
  e.year = row.year;
  e.month = row.month;
  e.month_name = row.month_name;
  e.version = row.server_version.value_or("");
  e.is_local = true;
  e.local_version = row.server_version;
  return e;
}

// `data` may be any JSON value. A non-object reads as if every member were missing, and the
// defaults below cover that case.
Json answer_of(int32_t requested_year, const Json& data, const std::vector<ReportIndex>& rows) {
  std::vector<Entry> entries;
  const Json& available = member(data, "available");
  if (available.is_array()) {
    for (const Json& item : available) entries.push_back(server_entry(item, rows));
  }
  // Each kept period that no entry covers yet is added once, so a month that is kept but no longer
  // offered still shows.
  for (const ReportIndex& row : rows) {
    const bool listed = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) {
      return e.year == row.year && e.month == row.month;
    });
    if (!listed) entries.push_back(local_entry(row));
  }
  // Sorts newest first, by year and then by month. stable_sort keeps repeated items of one period
  // in the order the server sent them.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.year != b.year ? a.year > b.year : a.month > b.month;
  });

  Json years = Json::array();
  const Json& server_years = member(data, "years");
  // A server `years` array keeps only its integer members, so "2023" and 2022.0 are dropped, and
  // the list may end up empty. The list falls back to the requested year only when the member is
  // not an array.
  if (server_years.is_array()) {
    for (const Json& y : server_years) {
      if (auto year = server_int(y)) years.push_back(*year);
    }
  } else {
    years.push_back(requested_year);
  }
  const Json& recommended = member(data, "recommended");

  Json answer = Json::object();
  answer["requested_year"] = requested_year;
  answer["available"] = Json::array();
  for (const Entry& e : entries) answer["available"].push_back(to_json(e));
  answer["years"] = std::move(years);
  // Each bound defaults to the requested year when it is missing or not an integer. For example,
  // max_year "2026" gives 2025 for a 2025 request.
  answer["min_year"] = server_int(member(data, "min_year")).value_or(requested_year);
  answer["max_year"] = server_int(member(data, "max_year")).value_or(requested_year);
  // Each member defaults on its own, also when `recommended` is not an object: the requested year,
  // month 1 and an empty name.
  answer["recommended"] = {
      {"year", server_int(member(recommended, "year")).value_or(requested_year)},
      {"month", server_int(member(recommended, "month")).value_or(1)},
      {"month_name", server_text(member(recommended, "month_name")).value_or("")},
  };
  return answer;
}

}  // namespace

void get_available_reports(const ReportServer& server, std::shared_ptr<PendingCall> call,
                           const std::string& api_url, int32_t year) {
  // The kept rows are read first, inside a block so that the database handle goes out of scope
  // before the request is sent. A store failure answers at once, and nothing is fetched.
  std::vector<ReportIndex> rows;
  {
    auto db = lock_db(call->state<AppState>());
    if (!db) return call->answer(Err(db.error()));
    auto listed = (*db)->list_reports();
    if (!listed) return call->answer(Err("Erreur DB: " + listed.error().message()));
    rows = std::move(listed).value();
  }

  HttpRequest request{
      without_trailing_slashes(api_url) + kAvailablePath + "?year=" + std::to_string(year),
      {kAcceptJson},
      server.limits.available};
  console_line("🌐 Fetching available reports: " + request.url);
  const JsonBudget budget = server.limits.json_budget;
  // The callback runs later, so it copies the rows, year and budget. Every path through it answers
  // `call` exactly once.
  send_then(server, call, std::move(request), [call, rows, year, budget](HttpResult result) {
    // Failures are checked in this order: transport (its prefix is chosen by the failing stage),
    // HTTP status, body parsing, then the envelope's own refusal. For a refusal, its message or
    // "Erreur inconnue" becomes the error text.
    if (!result) {
      return call->answer(Err(failure_text(
          result.error(), {"Erreur client: ", "Erreur réseau: ", "Erreur parsing: "})));
    }
    if (!result->success()) return call->answer(Err("Erreur API: " + result->status_text()));
    auto answer = parse_body(*result, budget);
    if (!answer) return call->answer(Err("Erreur parsing: " + answer.error().text()));
    if (!envelope_succeeded(*answer)) {
      return call->answer(Err(refusal_text(*answer, "Erreur inconnue")));
    }
    call->answer(answer_of(year, member(*answer, "data"), rows));
  });
}

}  // namespace quorvel
