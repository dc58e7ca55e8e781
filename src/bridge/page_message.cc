#include "bridge/page_message.h"

#include <limits>

#include "util/json_budget.h"

namespace quorvel {
namespace {

constexpr const char* kKeyMember = "__invokeKey";

bool read_id(const Json& object, const char* member, uint32_t& out) {
  auto it = object.find(member);
  if (it == object.end() || !it->is_number_unsigned()) return false;
  const uint64_t v = it->get<uint64_t>();
  if (v > std::numeric_limits<uint32_t>::max()) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

ParsedMessage malformed(std::string problem) {
  ParsedMessage r;
  r.status = ParsedMessage::Status::kMalformed;
  r.problem = std::move(problem);
  return r;
}

}  // namespace

ParsedMessage parse_page_message(std::string_view text, const InvokeKey& key) {
  // Read within a memory budget: a text of many small values would take many
  // times its size as a document.
  auto parsed = parse_json(text);
  if (!parsed) {
    const JsonReadError& e = parsed.error();
    return malformed(e.over_budget ? "bridge message: " + e.text
                                   : "bridge message is not JSON: " + e.text);
  }
  Json object = std::move(parsed).value();
  if (!object.is_object()) return malformed("bridge message is not a JSON object");

  auto k = object.find(kKeyMember);
  if (k == object.end() || !k->is_string() || !key.matches(k->get_ref<const std::string&>())) {
    ParsedMessage r;
    r.status = ParsedMessage::Status::kWrongKey;
    return r;
  }

  ParsedMessage r;
  auto cmd = object.find("cmd");
  if (cmd == object.end() || !cmd->is_string())
    return malformed("bridge message has no `cmd` text");
  if (!read_id(object, "callback", r.message.callback) ||
      !read_id(object, "error", r.message.error))
    return malformed("bridge message has no unsigned 32-bit `callback` and `error` ids");
  r.message.cmd = cmd->get<std::string>();

  object.erase("cmd");
  object.erase("callback");
  object.erase("error");
  object.erase(kKeyMember);
  r.message.args = std::move(object);
  r.status = ParsedMessage::Status::kOk;
  return r;
}

}  // namespace quorvel
