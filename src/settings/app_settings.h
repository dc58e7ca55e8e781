// The four user settings the back end keeps, and the JSON forms in which
// they are answered and accepted.
#ifndef QUORVEL_SETTINGS_APP_SETTINGS_H_
#define QUORVEL_SETTINGS_APP_SETTINGS_H_

#include <string>

#include "util/json.h"
#include "util/result.h"

namespace quorvel {

struct AppSettings {
  std::string api_url;
  bool auto_sync = false;
  std::string theme;
  std::string language;
};

// {"api_url", "auto_sync", "theme", "language"} in that order.
Json to_json(const AppSettings& settings);

// Accepts an object with the four keys (any order, other members ignored) or
// an array of the four values in order. The error is the reason alone, such
// as "missing field `theme`" or "invalid length 3, expected struct
// AppSettings with 4 elements".
Result<AppSettings, std::string> app_settings_from_json(const Json& value);

}  // namespace quorvel

#endif  // QUORVEL_SETTINGS_APP_SETTINGS_H_
