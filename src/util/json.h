// The JSON value type of the whole back end. Objects keep their members in
// document order: answers are written with their keys in a fixed order.
#ifndef QUORVEL_UTIL_JSON_H_
#define QUORVEL_UTIL_JSON_H_

#include <nlohmann/json.hpp>
#include <optional>

namespace quorvel {

using Json = nlohmann::ordered_json;

// The value, or null when there is none: how answers write an absent field.
template <typename T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace quorvel

#endif  // QUORVEL_UTIL_JSON_H_
