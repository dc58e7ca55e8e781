// Reading typed values out of JSON, with the texts that say what was wrong:
//   invalid type: string "2025", expected i32
//   missing field `theme`
// A record (a struct read from an object by key or from an array by
// position) is described once, as a table of its fields, and read from a
// parsed value or, with the place of each fault, from JSON text through a
// JsonCursor.
#ifndef QUORVEL_UTIL_JSON_READ_H_
#define QUORVEL_UTIL_JSON_READ_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/json_cursor.h"
#include "util/result.h"

namespace quorvel {

// Every reader here fails with the whole reason.
using JsonRead = Result<void, std::string>;

// How a refused JSON value is named in messages: "null", "boolean `true`",
// "integer `7`", "floating point `2024.5`", "string \"2025\"", "sequence", "map".
std::string found_text(const Json& value);

// "invalid type: {found}, expected {expected}".
std::string invalid_type(const Json& found, std::string_view expected);

// Reads a JSON integer in the 32-bit signed range; gives the reason on failure
// ("invalid type: …, expected i32" or "invalid value: integer `…`, expected i32").
Result<int32_t, std::string> json_to_i32(const Json& value);
// The same for the 64-bit signed range ("…, expected i64").
Result<int64_t, std::string> json_to_i64(const Json& value);

// One key of a record: its name, whether an object must hold it, and how its
// value is read into the record. `Source` is `const Json` for parsed values
// or JsonCursor for text.
template <typename Source, typename T>
struct JsonField {
  std::string_view key;
  bool required;
  JsonRead (*read)(Source& in, T& out);
};

template <typename Source, typename T, size_t N>
struct JsonRecord {
  std::string_view name;  // as the messages name it: "struct {name}"
  std::array<JsonField<Source, T>, N> fields;

  // The index of the field named `key`, or N.
  size_t index_of(std::string_view key) const {
    for (size_t i = 0; i < N; ++i) {
      if (fields[i].key == key) return i;
    }
    return N;
  }
};

// "missing field `{key}`".
std::string missing_field(std::string_view key);
// "invalid length {count}, expected struct {name} with {fields} elements".
std::string too_few_elements(size_t count, std::string_view name, size_t fields);

// Field readers of parsed values.
JsonRead read_string(const Json& value, std::string& out);
JsonRead read_flag(const Json& value, bool& out);

// Reads a record from a parsed value: an object (its members in document
// order, other keys ignored, then each required key that was missing) or an
// array of the values in field order (too few, then too many elements
// fail: "invalid length 5, expected fewer elements in array").
template <typename T, size_t N>
JsonRead read_record(const Json& value, const JsonRecord<const Json, T, N>& record, T& out) {
  if (value.is_object()) {
    std::array<bool, N> seen{};
    for (const auto& [key, member] : value.items()) {
      const size_t i = record.index_of(key);
      if (i == N) continue;
      QUORVEL_TRY(record.fields[i].read(member, out));
      seen[i] = true;
    }
    for (size_t i = 0; i < N; ++i) {
      if (record.fields[i].required && !seen[i]) return Err(missing_field(record.fields[i].key));
    }
    return {};
  }
  if (value.is_array()) {
    const size_t n = value.size();
    for (size_t i = 0; i < N; ++i) {
      if (i == n) return Err(too_few_elements(n, record.name, N));
      QUORVEL_TRY(record.fields[i].read(value[i], out));
    }
    if (n > N) {
      return Err("invalid length " + std::to_string(n) + ", expected fewer elements in array");
    }
    return {};
  }
  return Err(invalid_type(value, "struct " + std::string(record.name)));
}

// Field readers of JSON text: each reads the next value whole.
JsonRead read_string(JsonCursor& cur, std::string& out);
// Null reads as none.
JsonRead read_optional_string(JsonCursor& cur, std::optional<std::string>& out);
JsonRead read_i32(JsonCursor& cur, int32_t& out);
JsonRead read_i64(JsonCursor& cur, int64_t& out);

// Reads a record from JSON text, the value starting here: an object (keys
// exact, other keys skipped with their values, no key twice, then each
// required key that was missing) or an array of its values in field order
// (all of them: a missing one fails, one more is "trailing characters").
// Every failure ends with the place of the fault.
template <typename T, size_t N>
JsonRead read_record(JsonCursor& cur, const JsonRecord<JsonCursor, T, N>& record, T& out) {
  const int c = cur.peek();
  if (c != '{' && c != '[') {
    QUORVEL_ASSIGN_OR_RETURN(Json v, cur.read_head());
    return Err(cur.error(invalid_type(v, "struct " + std::string(record.name))));
  }
  cur.advance();
  QUORVEL_TRY(cur.enter());

  if (c == '[') {
    size_t count = 0;
    for (bool first = true;; first = false) {
      QUORVEL_ASSIGN_OR_RETURN(bool more, cur.next_element(first));
      if (!more) break;
      if (count == N) return Err(cur.error("trailing characters"));
      QUORVEL_TRY(record.fields[count].read(cur, out));
      ++count;
    }
    if (count < N) return Err(cur.error(too_few_elements(count, record.name, N)));
    return {};
  }

  std::array<bool, N> seen{};
  for (bool first = true;; first = false) {
    QUORVEL_ASSIGN_OR_RETURN(std::optional<std::string> key, cur.next_key(first));
    if (!key) break;
    const size_t index = record.index_of(*key);
    if (index < N && seen[index]) return Err(cur.error("duplicate field `" + *key + "`"));
    QUORVEL_TRY(cur.read_colon());
    if (index == N) {
      QUORVEL_TRY(cur.skip_value());
      continue;
    }
    seen[index] = true;
    QUORVEL_TRY(record.fields[index].read(cur, out));
  }
  for (size_t i = 0; i < N; ++i) {
    if (record.fields[i].required && !seen[i]) {
      return Err(cur.error(missing_field(record.fields[i].key)));
    }
  }
  return {};
}

}  // namespace quorvel

#endif  // QUORVEL_UTIL_JSON_READ_H_
