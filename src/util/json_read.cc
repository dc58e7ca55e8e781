/*
 * Turns JSON values into typed fields and phrases each failure as a message. found_text() names
 * what was found, and invalid_type() and the range checks build on it. The JsonCursor overloads
 * read one value with read_head() and add the cursor's place to messages built here. Syntax
 * failures from the cursor come through unchanged, already placed.
 */
#include "util/json_read.h"

#include <limits>

#include "util/text.h"

namespace quorvel {

std::string found_text(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + quote_text(value.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "unexpected value";
  }
}

std::string invalid_type(const Json& found, std::string_view expected) {
  return "invalid type: " + found_text(found) + ", expected " + std::string(expected);
}

Result<int32_t, std::string> json_to_i32(const Json& value) {
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  // nlohmann counts unsigned values as integers too, so the signed case must exclude them.
  // Negative numbers only arrive signed.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    int64_t v = value.get<int64_t>();
    if (v >= kMin && v <= kMax) return static_cast<int32_t>(v);
    return Err("invalid value: " + found_text(value) + ", expected i32");
  }
  if (value.is_number_unsigned()) {
    uint64_t v = value.get<uint64_t>();
    // An unsigned value passes only up to INT32_MAX. For example, 3000000000 gives "invalid value:
    // integer `3000000000`, expected i32".
    if (v <= static_cast<uint64_t>(kMax)) return static_cast<int32_t>(v);
    return Err("invalid value: " + found_text(value) + ", expected i32");
  }
  // Floats, even 1.0, are refused by type rather than converted.
  return Err(invalid_type(value, "i32"));
}

Result<int64_t, std::string> json_to_i64(const Json& value) {
  // Unsigned values above INT64_MAX are refused. Every other integer, signed or unsigned, is
  // returned as int64_t.
  if (value.is_number_unsigned()) {
    const uint64_t v = value.get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return Err("invalid value: " + found_text(value) + ", expected i64");
    }
    return static_cast<int64_t>(v);
  }
  if (!value.is_number_integer()) return Err(invalid_type(value, "i64"));
  return value.get<int64_t>();
}

std::string missing_field(std::string_view key) {
  return "missing field `" + std::string(key) + "`";
}

// Count 2, name N and fields 3 give "invalid length 2, expected struct N with 3 elements".
std::string too_few_elements(size_t count, std::string_view name, size_t fields) {
  return "invalid length " + std::to_string(count) + ", expected struct " + std::string(name) +
         " with " + std::to_string(fields) + " elements";
}

JsonRead read_string(const Json& value, std::string& out) {
  if (!value.is_string()) return Err(invalid_type(value, "a string"));
  out = value.get<std::string>();
  return {};
}

JsonRead read_flag(const Json& value, bool& out) {
  if (!value.is_boolean()) return Err(invalid_type(value, "a boolean"));
  out = value.get<bool>();
  return {};
}

JsonRead read_string(JsonCursor& cur, std::string& out) {
  QUORVEL_ASSIGN_OR_RETURN(Json v, cur.read_head());
  // The place is where the value ended. For an object or array only its bracket was read, so the
  // message names a map or sequence there.
  if (!v.is_string()) return Err(cur.error(invalid_type(v, "a string")));
  // Moved out of the value read_head() built, saving a copy.
  out = std::move(v.get_ref<std::string&>());
  return {};
}

JsonRead read_optional_string(JsonCursor& cur, std::optional<std::string>& out) {
  QUORVEL_ASSIGN_OR_RETURN(Json v, cur.read_head());
  // A null clears any string already held in `out`.
  if (v.is_null()) {
    out.reset();
    return {};
  }
  if (!v.is_string()) return Err(cur.error(invalid_type(v, "a string")));
  out = std::move(v.get_ref<std::string&>());
  return {};
}

JsonRead read_i32(JsonCursor& cur, int32_t& out) {
  QUORVEL_ASSIGN_OR_RETURN(Json v, cur.read_head());
  auto n = json_to_i32(v);
  // Range and type messages gain the place here. A syntax failure from read_head() already has its
  // place and returns above unchanged.
  if (!n) return Err(cur.error(n.error()));
  out = *n;
  return {};
}

JsonRead read_i64(JsonCursor& cur, int64_t& out) {
  QUORVEL_ASSIGN_OR_RETURN(Json v, cur.read_head());
  auto n = json_to_i64(v);
  if (!n) return Err(cur.error(n.error()));
  out = *n;
  return {};
}

}  // namespace quorvel
