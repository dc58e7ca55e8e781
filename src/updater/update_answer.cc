/*
 * Turns the update endpoint's HTTP status and body into an offer, no offer, or an English error.
 * The status is decided before the body is read: 204 means no offer, and any status other than 200
 * is an error. A 200 body is parsed within a memory budget, and its fields are read in a fixed
 * order. Only then is the version compared with the running one, so a malformed answer is an error
 * even when it offers nothing newer.
 */
#include "updater/update_answer.h"

#include "util/json.h"
#include "util/json_budget.h"

namespace quorvel {
namespace {

// A missing key and a value that is not a non-empty string give different errors; the key's name
// appears in each.
Result<std::string, std::string> required_text(const Json& answer, const char* key) {
  auto it = answer.find(key);
  if (it == answer.end()) return Err(std::string("the update answer has no `") + key + "`");
  if (!it->is_string() || it->get_ref<const std::string&>().empty())
    return Err(std::string("the update answer's `") + key + "` is not a non-empty text");
  return it->get<std::string>();
}

// Absent and null both mean no value. An empty string is kept as a value, and any other type is an
// error.
Result<std::optional<std::string>, std::string> optional_text(const Json& answer, const char* key) {
  auto it = answer.find(key);
  if (it == answer.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return Err(std::string("the update answer's `") + key + "` is not a text");
  return std::optional<std::string>(it->get<std::string>());
}

}  // namespace

Result<std::optional<UpdateOffer>, std::string> read_update_answer(long http_status,
                                                                   std::string_view body,
                                                                   const Version& running,
                                                                   const JsonBudget& budget) {
  if (http_status == 204) return std::optional<UpdateOffer>();
  if (http_status != 200)
    return Err("the update endpoint answered HTTP " + std::to_string(http_status));
  auto parsed = parse_json(body, budget);
  if (!parsed) {
    // A parse that failed on its budget reports the budget's text rather than "not JSON".
    if (!parsed.error().over_budget) return Err(std::string("the update answer is not JSON"));
    return Err(over_budget_text(parsed.error().budget, "the update answer"));
  }
  const Json& answer = *parsed;
  if (!answer.is_object()) return Err(std::string("the update answer is not a JSON object"));

  UpdateOffer offer;
  // The first failing field in this order decides the error: version, url, signature, then notes,
  // then pub_date.
  QUORVEL_ASSIGN_OR_RETURN(auto version, required_text(answer, "version"));
  QUORVEL_ASSIGN_OR_RETURN(auto url, required_text(answer, "url"));
  QUORVEL_ASSIGN_OR_RETURN(auto signature, required_text(answer, "signature"));
  QUORVEL_ASSIGN_OR_RETURN(auto notes, optional_text(answer, "notes"));
  QUORVEL_ASSIGN_OR_RETURN(auto date, optional_text(answer, "pub_date"));

  auto offered = parse_version(version);
  if (!offered) return Err("the offered version \"" + version + "\" is not a semantic version");
  if (!url.starts_with("https://"))
    return Err(std::string("the update archive's address is not an https:// address"));
  // An equal or older offer gives no offer rather than an error; the checks above have already
  // passed.
  if (compare_versions(*offered, running) <= 0) return std::optional<UpdateOffer>();

  offer.version = std::move(version);
  offer.url = std::move(url);
  offer.signature = std::move(signature);
  offer.notes = notes.value_or("");
  offer.pub_date = std::move(date);
  return std::optional<UpdateOffer>(std::move(offer));
}

}  // namespace quorvel
