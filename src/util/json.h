// The JSON value type of the whole back end. Objects keep their members in
// document order: answers are written with their keys in a fixed order.
#ifndef QUORVEL_UTIL_JSON_H_
#define QUORVEL_UTIL_JSON_H_

#include <nlohmann/json.hpp>

namespace quorvel {

using Json = nlohmann::ordered_json;

}  // namespace quorvel

#endif  // QUORVEL_UTIL_JSON_H_
