/*
 * Each reader finds its key, turns absence into the missing-key text and a wrong type into error's
 * prefixed text, and otherwise converts the value. The reader borrows the command name and the
 * args object, so both must outlive it.
 */
#include "dispatch/arg_reader.h"

namespace quorvel {

const Json* ArgReader::find(std::string_view key) const {
  // Args that are not an object (array, null, scalar) act as if every key were absent, so required
  // readers report the key as missing.
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

std::string ArgReader::error(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
         "`: " + std::string(reason);
}

std::string ArgReader::missing(std::string_view key) const {
  // The reason repeats the command and key, giving for example "invalid args `year` for command
  // `get_local_report`: command get_local_report missing required key year".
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
  // Absence and an explicit null both give an empty optional here, whereas null is a type error
  // for the required readers.
  if (v == nullptr || v->is_null()) return List();
  if (!v->is_array()) return Err(error(key, invalid_type(*v, "a sequence")));
  std::vector<int32_t> out;
  out.reserve(v->size());
  for (const Json& element : *v) {
    auto n = json_to_i32(element);
    // The first bad element rejects the whole list; no partial list is returned.
    if (!n) return Err(error(key, n.error()));
    out.push_back(*n);
  }
  return List(std::move(out));
}

}  // namespace quorvel
