#include "settings/app_settings.h"

#include <array>
#include <optional>
#include <string_view>

#include "dispatch/arg_reader.h"

namespace quorvel {
namespace {

constexpr std::array<std::string_view, 4> kFields = {"api_url", "auto_sync", "theme", "language"};

// Reads the value of field `index` (auto_sync is the flag) into `out`.
std::optional<std::string> read_field(size_t index, const Json& value, AppSettings& out) {
  if (index == 1) {
    if (!value.is_boolean()) return invalid_type(value, "a boolean");
    out.auto_sync = value.get<bool>();
    return std::nullopt;
  }
  if (!value.is_string()) return invalid_type(value, "a string");
  std::string& target = index == 0 ? out.api_url : index == 2 ? out.theme : out.language;
  target = value.get<std::string>();
  return std::nullopt;
}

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
  if (value.is_object()) {
    std::array<bool, 4> seen{};
    for (const auto& [key, member] : value.items()) {
      for (size_t i = 0; i < kFields.size(); ++i) {
        if (key != kFields[i]) continue;
        if (auto reason = read_field(i, member, out)) return Err(std::move(*reason));
        seen[i] = true;
      }
    }
    for (size_t i = 0; i < kFields.size(); ++i) {
      if (!seen[i]) return Err("missing field `" + std::string(kFields[i]) + "`");
    }
    return out;
  }
  if (value.is_array()) {
    const size_t n = value.size();
    for (size_t i = 0; i < kFields.size(); ++i) {
      if (i == n) {
        return Err("invalid length " + std::to_string(n) +
                   ", expected struct AppSettings with 4 elements");
      }
      if (auto reason = read_field(i, value[i], out)) return Err(std::move(*reason));
    }
    if (n > kFields.size()) {
      return Err("invalid length " + std::to_string(n) + ", expected fewer elements in array");
    }
    return out;
  }
  return Err(invalid_type(value, "struct AppSettings"));
}

}  // namespace quorvel
