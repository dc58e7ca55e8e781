#include "bridge/page_message.h"

#include <limits>
#include <optional>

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

// `text` cut to kMaxProblemBytes at a character boundary, with an ellipsis.
std::string bounded(std::string text) {
  if (text.size() <= kMaxProblemBytes) return text;
  constexpr std::string_view kEllipsis = "…";
  size_t cut = kMaxProblemBytes - kEllipsis.size();
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
  text.resize(cut);
  text += kEllipsis;
  return text;
}

ParsedMessage malformed(std::string problem) {
  ParsedMessage r;
  r.status = ParsedMessage::Status::kMalformed;
  r.problem = bounded(std::move(problem));
  return r;
}

ParsedMessage refused(uint32_t error_id, std::string problem) {
  ParsedMessage r;
  r.status = ParsedMessage::Status::kRefused;
  r.message.error = error_id;
  r.problem = bounded(std::move(problem));
  return r;
}

// The shell's members of a text the JSON reader refused, as far as they can
// be told: the top-level object's key, read as written between its quotes,
// and its failure id, the last of each as the reader keeps them.
struct ShellMembers {
  std::optional<std::string_view> key;
  std::optional<uint32_t> error;
};

// Scans the members of a top-level object without decoding or building
// anything: strings are passed over to their closing quote whatever they
// hold (a lone surrogate escape, a control character, bytes that are not
// UTF-8), other values to their end, nested brackets counted. It stops at
// the first place that is not the form of an object's members, keeping what
// it found before. One pass, no recursion.
class MemberScan {
 public:
  explicit MemberScan(std::string_view text) : text_(text) {}

  ShellMembers run() {
    ShellMembers found;
    blanks();
    if (!take('{')) return found;
    blanks();
    if (take('}')) return found;
    for (;;) {
      std::optional<std::string_view> name = string();
      blanks();
      if (!name || !take(':')) return found;
      blanks();
      const size_t start = at_;
      if (!value()) return found;
      const std::string_view v = text_.substr(start, at_ - start);
      if (*name == kKeyMember) {
        found.key = v.size() >= 2 && v.front() == '"' ? std::optional(v.substr(1, v.size() - 2))
                                                       : std::nullopt;
      } else if (*name == "error") {
        found.error = id(v);
      }
      blanks();
      if (take('}')) return found;
      if (!take(',')) return found;
      blanks();
    }
  }

 private:
  bool more() const { return at_ < text_.size(); }
  bool take(char c) {
    if (!more() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  void blanks() {
    while (more() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' ||
                      text_[at_] == '\r')) {
      ++at_;
    }
  }
  // A string's content, as written; none when it does not end.
  std::optional<std::string_view> string() {
    if (!take('"')) return std::nullopt;
    const size_t start = at_;
    while (more() && text_[at_] != '"') at_ += text_[at_] == '\\' ? 2 : 1;
    if (!more()) return std::nullopt;
    return text_.substr(start, at_++ - start);
  }
  bool value() {
    if (!more()) return false;
    const char c = text_[at_];
    if (c == '"') return string().has_value();
    if (c == '{' || c == '[') {
      size_t depth = 0;
      while (more()) {
        const char d = text_[at_];
        if (d == '"') {
          if (!string()) return false;
          continue;
        }
        ++at_;
        if (d == '{' || d == '[') {
          ++depth;
        } else if ((d == '}' || d == ']') && --depth == 0) {
          return true;
        }
      }
      return false;
    }
    const size_t start = at_;
    while (more() && text_[at_] != ',' && text_[at_] != '}' && text_[at_] != ']' &&
           text_[at_] != ' ' && text_[at_] != '\t' && text_[at_] != '\n' && text_[at_] != '\r') {
      ++at_;
    }
    return at_ > start;
  }
  // An unsigned 32-bit integer written as JSON writes one.
  static std::optional<uint32_t> id(std::string_view v) {
    if (v.empty() || v.size() > 10 || (v.size() > 1 && v[0] == '0')) return std::nullopt;
    uint64_t n = 0;
    for (char c : v) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    if (n > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    return static_cast<uint32_t>(n);
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

ParsedMessage parse_page_message(std::string_view text, const InvokeKey& key) {
  // Read within a memory budget: a text of many small values would take many
  // times its size as a document.
  auto parsed = parse_json(text);
  if (!parsed) {
    const JsonReadError& e = parsed.error();
    std::string problem = e.over_budget ? "bridge message: " + e.text
                                        : "bridge message is not JSON: " + e.text;
    const ShellMembers members = MemberScan(text).run();
    if (members.key && key.matches(*members.key) && members.error)
      return refused(*members.error, std::move(problem));
    return malformed(std::move(problem));
  }
  Json object = std::move(parsed).value();
  if (!object.is_object()) return malformed("bridge message is not a JSON object");

  auto k = object.find(kKeyMember);
  if (k == object.end() || !k->is_string() || !key.matches(k->get_ref<const std::string&>())) {
    ParsedMessage r;
    r.status = ParsedMessage::Status::kWrongKey;
    return r;
  }

  // From here on the message is the bridge's: a fault of its form refuses
  // the call when its failure id can be read.
  uint32_t error_id = 0;
  const bool has_error_id = read_id(object, "error", error_id);
  auto form_fault = [&](std::string problem) {
    return has_error_id ? refused(error_id, std::move(problem)) : malformed(std::move(problem));
  };
  ParsedMessage r;
  auto cmd = object.find("cmd");
  if (cmd == object.end() || !cmd->is_string())
    return form_fault("bridge message has no `cmd` text");
  if (!read_id(object, "callback", r.message.callback) || !has_error_id)
    return form_fault("bridge message has no unsigned 32-bit `callback` and `error` ids");
  r.message.error = error_id;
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
