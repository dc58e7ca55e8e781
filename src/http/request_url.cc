#include "http/request_url.h"

#include <curl/curl.h>

#include <memory>

#include "util/text.h"

namespace quorvel {
namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

UrlHandle new_url() { return UrlHandle(curl_url(), curl_url_cleanup); }

// What curl_url_get gives, freed with it; empty when the part is missing.
std::string url_part(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  std::string out;
  if (curl_url_get(u, part, &text, flags) == CURLUE_OK && text != nullptr) out = text;
  curl_free(text);
  return out;
}

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The blanks and control characters around a URL; a NUL is no blank here.
bool is_outer_blank(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b != 0 && b <= 0x20;
}

enum class Part { kPath, kQuery, kFragment };

// The URL standard's percent-encode sets of each part (the query's for
// http and https). A NUL is kept for the caller to refuse.
bool is_encoded(Part part, char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b == 0) return false;
  if (b <= 0x20 || b >= 0x7f) return true;
  switch (c) {
    case '"':
    case '<':
    case '>':
      return true;
    case '`':
      return part != Part::kQuery;
    case '{':
    case '}':
      return part == Part::kPath;
    case '\'':
      return part == Part::kQuery;
    default:
      return false;
  }
}

// Where the path starts: after the scheme ("http:") and the authority
// ("//user@host:port") when there are any.
size_t path_start(std::string_view text) {
  size_t i = 0;
  if (!text.empty() && is_ascii_alpha(text[0])) {
    size_t end = 1;
    while (end < text.size() && (is_ascii_alpha(text[end]) || is_ascii_digit(text[end]) ||
                                 text[end] == '+' || text[end] == '-' || text[end] == '.')) {
      ++end;
    }
    if (end < text.size() && text[end] == ':') i = end + 1;
  }
  if (text.substr(i, 2) == "//") {
    i += 2;
    while (i < text.size() && text[i] != '/' && text[i] != '?' && text[i] != '#') ++i;
  }
  return i;
}

}  // namespace

std::string normalized_url(std::string_view url) {
  while (!url.empty() && is_outer_blank(url.front())) url.remove_prefix(1);
  while (!url.empty() && is_outer_blank(url.back())) url.remove_suffix(1);
  std::string text;
  text.reserve(url.size());
  for (char c : url) {
    if (c != '\t' && c != '\n' && c != '\r') text += c;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  const size_t start = path_start(text);
  std::string out = text.substr(0, start);
  Part part = Part::kPath;
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '?' && part == Part::kPath) {
      part = Part::kQuery;
    } else if (c == '#' && part != Part::kFragment) {
      part = Part::kFragment;
    } else if (is_encoded(part, c)) {
      const auto b = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xf];
      continue;
    }
    out += c;
  }
  return out;
}

std::optional<std::string> absolute_url_scheme(const std::string& url) {
  UrlHandle u = new_url();
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
                CURLUE_OK) {
    return std::nullopt;
  }
  const std::string host = url_part(u.get(), CURLUPART_HOST);
  if (host.empty()) return std::nullopt;
  return ascii_lower(url_part(u.get(), CURLUPART_SCHEME));
}

Result<std::string, std::string> redirect_target(const std::string& base,
                                                 std::string_view location) {
  if (location.find('\0') != std::string_view::npos) return Err("the Location holds a NUL character");
  UrlHandle u = new_url();
  if (!u) return Err(curl_url_strerror(CURLUE_OUT_OF_MEMORY));
  CURLUcode code = curl_url_set(u.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME);
  // Resolved against the base: a relative Location, as the URL standard reads one.
  if (code == CURLUE_OK) {
    code = curl_url_set(u.get(), CURLUPART_URL, normalized_url(location).c_str(),
                        CURLU_NON_SUPPORT_SCHEME);
  }
  if (code != CURLUE_OK) return Err(curl_url_strerror(code));
  std::string target = url_part(u.get(), CURLUPART_URL);
  if (target.empty()) return Err(curl_url_strerror(CURLUE_OUT_OF_MEMORY));
  return target;
}

bool same_origin(const std::string& a, const std::string& b) {
  UrlHandle ua = new_url();
  UrlHandle ub = new_url();
  if (!ua || !ub ||
      curl_url_set(ua.get(), CURLUPART_URL, a.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
      curl_url_set(ub.get(), CURLUPART_URL, b.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return false;
  }
  for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    const unsigned flags = part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0;
    if (ascii_lower(url_part(ua.get(), part, flags)) != ascii_lower(url_part(ub.get(), part, flags)))
      return false;
  }
  return true;
}

}  // namespace quorvel
