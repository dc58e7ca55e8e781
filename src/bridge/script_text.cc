#include "bridge/script_text.h"

#include <cstdint>

namespace quorvel {

std::string answer_value_expression(std::string_view json_text) {
  // Strings, numbers and literals are always returned as they are. Only objects and arrays are
  // considered for wrapping.
  const bool compound = !json_text.empty() && (json_text[0] == '{' || json_text[0] == '[');
  if (!compound || json_text.size() <= kDirectJsonLimit) return std::string(json_text);

  size_t escapes = 0;
  // Counting escapes first gives the exact literal length, for example 20000 bytes with 3
  // backslashes and 1 quote give 20000 + 4 + 2 = 20006.
  for (char c : json_text) escapes += (c == '\\' || c == '\'');
  const size_t literal_length = json_text.size() + escapes + 2;
  // Past the limit the plain JSON text is returned, which is still a valid expression.
  if (literal_length > kMaxLiteralLength) return std::string(json_text);

  std::string out;
  out.reserve(literal_length + 12);
  out += kParseOpen;
  // Copies the runs between escapes whole: answers can be many megabytes.
  const char* run = json_text.data();
  const char* end = run + json_text.size();
  for (const char* p = run; p < end; ++p) {
    if (*p == '\\' || *p == '\'') {
      out.append(run, p);
      out += '\\';
      // The backslash or quote itself is copied as the start of the next run, so "a'b" becomes
      // "a\'b".
      run = p;  // the escaped character starts the next run
    }
  }
  out.append(run, end);
  out += kParseClose;
  return out;
}

std::string ascii_script(std::string script) {
  const auto is_ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  size_t i = 0;
  while (i < script.size() && is_ascii(script[i])) ++i;
  if (i == script.size()) return script;

  static constexpr char kHex[] = "0123456789abcdef";
  const auto escape = [&](std::string& out, uint32_t unit) {
    const char e[] = {'\\',
                      'u',
                      kHex[unit >> 12],
                      kHex[(unit >> 8) & 0xf],
                      kHex[(unit >> 4) & 0xf],
                      kHex[unit & 0xf]};
    out.append(e, sizeof(e));
  };
  std::string out;
  out.reserve(script.size() + script.size() / 4);
  out.append(script, 0, i);
  const auto* s = reinterpret_cast<const unsigned char*>(script.data());
  const size_t n = script.size();
  while (i < n) {
    const size_t run = i;
    while (i < n && s[i] < 0x80) ++i;
    out.append(script, run, i - run);
    if (i == n) break;
    // One UTF-8 sequence; anything malformed counts as one byte.
    const unsigned char lead = s[i];
    // A continuation byte (0x80–0xbf) as lead gets length 1 and is then treated as invalid.
    const int length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    uint32_t cp = length == 4 ? lead & 0x07 : length == 3 ? lead & 0x0f : lead & 0x1f;
    bool valid = length > 1 && i + length <= n;
    for (int k = 1; valid && k < length; ++k) {
      if ((s[i + k] & 0xc0) != 0x80) valid = false;
      cp = (cp << 6) | (s[i + k] & 0x3f);
    }
    // After an invalid byte only one byte is skipped, so the bytes that follow are scanned again
    // as possible leads.
    if (!valid || cp > 0x10ffff) {
      escape(out, 0xfffd);
      i += 1;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      escape(out, 0xd800 + (cp >> 10));
      escape(out, 0xdc00 + (cp & 0x3ff));
    } else {
      escape(out, cp);
    }
    i += length;
  }
  return out;
}

}  // namespace quorvel
