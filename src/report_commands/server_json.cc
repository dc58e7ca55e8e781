/*
 * Reads server answers: the nesting depth is checked before parse_json runs under its memory
 * budget, failures become body-stage decoding errors, and accessors give null or nullopt instead
 * of throwing on missing keys or wrong types. envelope_succeeded and refusal_text read an answer's
 * "result" and "message" through member.
 */
#include "report_commands/server_json.h"

#include <limits>

namespace quorvel {
namespace {

// Documents nested deeper than this are refused before parsing.
constexpr size_t kMaxDepth = 512;

// The deepest nesting of arrays and objects in `text`, outside strings; stops
// counting past `limit`.
size_t nesting_depth(std::string_view text, size_t limit) {
  size_t depth = 0, deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so \" does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Counts only new maxima, and returns as soon as the depth passes `limit`: with 512, the
      // 513th open bracket returns 513 without reading further.
      if (++depth > deepest && (deepest = depth) > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

Result<void, std::string> check_nesting(std::string_view text) {
  if (nesting_depth(text, kMaxDepth) > kMaxDepth) {
    return Err("nesting deeper than " + std::to_string(kMaxDepth) + " levels");
  }
  return {};
}

Result<Json, std::string> parse_document(std::string_view text, const JsonBudget& budget) {
  // The cheap depth scan runs first, so a deeply nested document is refused before parse_json sees
  // it.
  QUORVEL_TRY(check_nesting(text));
  auto document = parse_json(text, budget);
  if (!document) return Err(std::move(document).error().text);
  return std::move(document).value();
}

HttpError decoding_error(std::string cause) {
  // The error carries no URL.
  return HttpError{HttpStage::kBody, "error decoding response body", "", std::move(cause)};
}

Result<Json, HttpError> parse_body(const HttpResponse& response, const JsonBudget& budget) {
  auto document = parse_document(response.body, budget);
  if (!document) return Err(decoding_error(std::move(document).error()));
  return std::move(document).value();
}

Result<std::string, std::string> write_compact(const Json& value) {
  try {
    // An exception thrown by dump becomes error text instead of escaping.
    return value.dump();
  } catch (const Json::exception& e) {
    return Err(std::string(e.what()));
  }
}

const Json& member(const Json& value, std::string_view key) {
  // A static null so a reference can be returned for missing keys and non-objects.
  static const Json null_value;
  if (!value.is_object()) return null_value;
  auto found = value.find(key);
  return found == value.end() ? null_value : *found;
}

bool envelope_succeeded(const Json& envelope) {
  const Json& result = member(envelope, "result");
  // server_int checks the type before get runs, and the full value is then compared: 4294967296
  // wraps to 0 in server_int but fails here.
  return server_int(result).has_value() && result.get<int64_t>() == 0;
}

std::string refusal_text(const Json& envelope, std::string_view fallback) {
  const Json& message = member(envelope, "message");
  // A missing or non-string message falls back to `fallback`.
  return message.is_string() ? message.get<std::string>() : std::string(fallback);
}

std::optional<int32_t> server_int(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    // Only the low 32 bits are kept: 4294967297 gives 1.
    return static_cast<int32_t>(static_cast<uint32_t>(u));
  }
  if (value.is_number_integer()) {
    // Negatives wrap the same way, so -1 stays -1.
    return static_cast<int32_t>(static_cast<uint32_t>(value.get<int64_t>()));
  }
  return std::nullopt;
}

std::optional<std::string> server_text(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

}  // namespace quorvel
