/*
 * Converts AppSettings to and from JSON. to_json writes the four fields in a fixed key order.
 * Reading goes through kSettingsRecord, which gives each key a reader that fills one field, and
 * read_record applies those readers to the object or array form.
 */
#include "settings/app_settings.h"

#include "util/json_read.h"

namespace quorvel {
namespace {

// The entries' order is the element order of the array form, and 4 is the length an array must
// have.
const JsonRecord<const Json, AppSettings, 4> kSettingsRecord = {
    "AppSettings",
    {{
        {"api_url", true, [](const Json& v, AppSettings& s) { return read_string(v, s.api_url); }},
        {"auto_sync", true,
         [](const Json& v, AppSettings& s) { return read_flag(v, s.auto_sync); }},
        {"theme", true, [](const Json& v, AppSettings& s) { return read_string(v, s.theme); }},
        {"language", true,
         [](const Json& v, AppSettings& s) { return read_string(v, s.language); }},
    }}};

}  // namespace

Json to_json(const AppSettings& settings) {
  Json j = Json::object();
  j["api_url"] = settings.api_url;
  j["auto_sync"] = settings.auto_sync;
  j["theme"] = settings.theme;
  j["language"] = settings.language;
  return j;
}

Result<AppSettings, std::string> app_settings_from_json(const Json& value) {
  AppSettings out;
  // Any reader's error leaves this function at once through QUORVEL_TRY; out is returned only when
  // every field was read.
  QUORVEL_TRY(read_record(value, kSettingsRecord, out));
  return out;
}

}  // namespace quorvel
