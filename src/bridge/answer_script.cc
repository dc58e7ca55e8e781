#include "bridge/answer_script.h"

namespace quorvel {
namespace {

constexpr size_t kMaxLiteralLength = 1073741821;

}  // namespace

std::string answer_value_expression(std::string_view json_text) {
  const bool compound = !json_text.empty() && (json_text[0] == '{' || json_text[0] == '[');
  if (!compound || json_text.size() <= kDirectJsonLimit) return std::string(json_text);

  size_t escapes = 0;
  for (char c : json_text) escapes += (c == '\\' || c == '\'');
  const size_t literal_length = json_text.size() + escapes + 2;
  if (literal_length > kMaxLiteralLength) return std::string(json_text);

  std::string out;
  out.reserve(literal_length + 12);
  out += "JSON.parse('";
  // Copies the runs between escapes whole: answers can be many megabytes.
  const char* run = json_text.data();
  const char* end = run + json_text.size();
  for (const char* p = run; p < end; ++p) {
    if (*p == '\\' || *p == '\'') {
      out.append(run, p);
      out += '\\';
      run = p;  // the escaped character starts the next run
    }
  }
  out.append(run, end);
  out += "')";
  return out;
}

std::string answer_script(uint32_t callback_id, std::string_view json_text) {
  const std::string id = std::to_string(callback_id);
  std::string script;
  script.reserve(json_text.size() + 256);
  script += "(function(){var r=window.";
  script += kCallbackRegistry;
  script += ";var f=r&&r[";
  script += id;
  script += "];if(typeof f==='function'){f(";
  script += answer_value_expression(json_text);
  script += ");}else{console.warn('[quorvel] no callback ";
  script += id;
  script += ": the page was reloaded while the command ran');}})();";
  return script;
}

}  // namespace quorvel
