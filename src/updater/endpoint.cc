/*
 * Builds the update URL from a template by scanning it left to right. At each position
 * brace_length looks for an opening pair, plain or percent-encoded, then each field name, then a
 * closing pair. On a full match the field's escaped value is appended and the scan jumps past the
 * placeholder; otherwise one character is copied. encode_segment escapes both values once, before
 * the scan.
 */
#include "updater/endpoint.h"

#include <array>
#include <cctype>

#include "updater/build_target.h"

namespace quorvel {
namespace {

// Unreserved characters stay; everything else of a path segment is escaped.
std::string encode_segment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      // Any other byte becomes '%' and two hex digits from its high and low nibbles; for example
      // '/' (0x2F) gives "%2F", so a slash in a value stays inside one segment.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Length of the brace pair `brace` ("{{" or "}}") written at `at`, plainly or
// percent-encoded, or 0.
size_t brace_length(std::string_view s, size_t at, char brace) {
  if (s.compare(at, 2, std::string{brace, brace}) == 0) return 2;
  const std::string_view code = brace == '{' ? "%7b%7b" : "%7d%7d";
  // The size check keeps the loop from reading past the end. Each byte is lowered before the
  // compare, so "%7B%7B" and "%7b%7b" both give 6.
  if (s.size() - at < code.size()) return 0;
  for (size_t i = 0; i < code.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[at + i])) != code[i]) return 0;
  return code.size();
}

}  // namespace

std::string platform_target() { return QUORVEL_BUILD_TARGET; }

std::string fill_endpoint(std::string_view url_template, std::string_view target,
                          std::string_view version) {
  const std::array<std::pair<std::string_view, std::string>, 2> fields = {
      std::pair{std::string_view("target"), encode_segment(target)},
      std::pair{std::string_view("current_version"), encode_segment(version)}};
  std::string out;
  size_t i = 0;
  while (i < url_template.size()) {
    bool replaced = false;
    if (size_t open = brace_length(url_template, i, '{')) {
      for (const auto& [name, value] : fields) {
        const size_t name_at = i + open;
        if (url_template.compare(name_at, name.size(), name) != 0) continue;
        // The name must be closed right after it. In "{{targetx}}" no field matches, so only the
        // first '{' is copied and the scan goes on from the next character.
        if (size_t close = brace_length(url_template, name_at + name.size(), '}')) {
          out += value;
          i = name_at + name.size() + close;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += url_template[i++];
  }
  return out;
}

}  // namespace quorvel
