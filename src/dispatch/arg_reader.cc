#include "dispatch/arg_reader.h"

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
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    int64_t v = value.get<int64_t>();
    if (v >= kMin && v <= kMax) return static_cast<int32_t>(v);
    return Err("invalid value: " + found_text(value) + ", expected i32");
  }
  if (value.is_number_unsigned()) {
    uint64_t v = value.get<uint64_t>();
    if (v <= static_cast<uint64_t>(kMax)) return static_cast<int32_t>(v);
    return Err("invalid value: " + found_text(value) + ", expected i32");
  }
  return Err(invalid_type(value, "i32"));
}

const Json* ArgReader::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

std::string ArgReader::error(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
         "`: " + std::string(reason);
}

std::string ArgReader::missing(std::string_view key) const {
  return error(key,
               "command " + std::string(command_) + " missing required key " + std::string(key));
}

ArgResult<int32_t> ArgReader::i32(std::string_view key) const {
  const Json* v = find(key);
  if (v == nullptr) return Err(missing(key));
  auto n = json_to_i32(*v);
  if (!n) return Err(error(key, n.error()));
  return *n;
}

ArgResult<std::string> ArgReader::text(std::string_view key) const {
  const Json* v = find(key);
  if (v == nullptr) return Err(missing(key));
  if (!v->is_string()) return Err(error(key, invalid_type(*v, "a string")));
  return v->get<std::string>();
}

ArgResult<bool> ArgReader::flag(std::string_view key) const {
  const Json* v = find(key);
  if (v == nullptr) return Err(missing(key));
  if (!v->is_boolean()) return Err(error(key, invalid_type(*v, "a boolean")));
  return v->get<bool>();
}

ArgResult<std::optional<std::vector<int32_t>>> ArgReader::optional_i32_list(
    std::string_view key) const {
  using List = std::optional<std::vector<int32_t>>;
  const Json* v = find(key);
  if (v == nullptr || v->is_null()) return List();
  if (!v->is_array()) return Err(error(key, invalid_type(*v, "a sequence")));
  std::vector<int32_t> out;
  out.reserve(v->size());
  for (const Json& element : *v) {
    auto n = json_to_i32(element);
    if (!n) return Err(error(key, n.error()));
    out.push_back(*n);
  }
  return List(std::move(out));
}

}  // namespace quorvel
