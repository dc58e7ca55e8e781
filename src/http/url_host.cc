#include "http/url_host.h"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {
namespace {

// No name lookup can use a longer international name (a DNS name has at
// most 253 bytes once made ASCII, and no character takes more than 4 bytes);
// the bound keeps libidn2's work small.
constexpr size_t kMaxInternationalHostBytes = 1024;

constexpr const char* kBadIpv4 = "the host is not a valid IPv4 address";
constexpr const char* kBadIpv6 = "the host is not a valid IPv6 address";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The characters no domain may hold, all of them ASCII: the C0 controls,
// space, DEL and the characters that delimit other parts of a URL. And four
// that a browser keeps raw in a host but encodes in a path (" ` { }): the
// client refuses them, so that a URL it gives never holds them raw; no name
// lookup could find such a host, and libcurl refuses it too.
bool is_forbidden_in_domain(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b <= 0x20 || b == 0x7f) return true;
  switch (c) {
    case '"':
    case '`':
    case '{':
    case '}':
    case '#':
    case '%':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

std::optional<std::string> forbidden_character(std::string_view domain) {
  for (char c : domain) {
    if (!is_forbidden_in_domain(c)) continue;
    char text[80];
    std::snprintf(text, sizeof text,
                  "the host holds a character that no host name may hold: U+%04X",
                  static_cast<unsigned>(static_cast<unsigned char>(c)));
    return std::string(text);
  }
  return std::nullopt;
}

// The labels of a domain, between its dots, in turn; `each` returns false to stop.
template <typename Each>
void for_each_label(std::string_view domain, Each each) {
  size_t start = 0;
  for (;;) {
    const size_t dot = domain.find('.', start);
    if (!each(domain.substr(start, dot == std::string_view::npos ? dot : dot - start))) return;
    if (dot == std::string_view::npos) return;
    start = dot + 1;
  }
}

// A domain without the one dot that may end it.
std::string_view without_final_dot(std::string_view domain) {
  if (domain.size() > 1 && domain.ends_with('.')) domain.remove_suffix(1);
  return domain;
}

// Above every value an address may take, so that a long number saturates.
constexpr uint64_t kSaturated = uint64_t{1} << 40;

// One part of an old-style IPv4 address: decimal, octal after a leading
// "0", hexadecimal after "0x"; "0x" alone is 0. None when it is none of them.
std::optional<uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  uint64_t value = 0;
  for (char c : part) {
    const int digit = hex_value(c);
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = value >= kSaturated ? kSaturated : value * static_cast<uint64_t>(radix) + digit;
  }
  return value;
}

// Whether a domain is meant as an IPv4 address: its last label (before a
// final dot) is a number.
bool ends_in_number(std::string_view domain) {
  if (domain == ".") return false;
  std::string_view last = without_final_dot(domain);
  last = last.substr(last.rfind('.') + 1);
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
  return ipv4_number(last).has_value();
}

Result<std::string, std::string> ipv4_host(std::string_view domain) {
  domain = without_final_dot(domain);
  if (std::count(domain.begin(), domain.end(), '.') > 3) return Err(std::string(kBadIpv4));
  std::vector<uint64_t> numbers;
  bool valid = true;
  for_each_label(domain, [&](std::string_view part) {
    const std::optional<uint64_t> n = ipv4_number(part);
    if (n) numbers.push_back(*n);
    valid = n.has_value();
    return valid;
  });
  if (!valid) return Err(std::string(kBadIpv4));
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return Err(std::string(kBadIpv4));
  }
  if (numbers.back() >= (uint64_t{1} << (8 * (5 - numbers.size())))) {
    return Err(std::string(kBadIpv4));
  }
  uint64_t address = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>(address >> 24),
                static_cast<unsigned>((address >> 16) & 0xff),
                static_cast<unsigned>((address >> 8) & 0xff),
                static_cast<unsigned>(address & 0xff));
  return std::string(text);
}

// The text between the brackets: eight 16-bit pieces, "::" once for a run of
// zeros, the last 32 bits possibly as an IPv4 address.
std::optional<std::array<uint16_t, 8>> ipv6_pieces(std::string_view in) {
  std::array<uint16_t, 8> address{};
  size_t piece = 0;
  std::optional<size_t> compress;
  size_t p = 0;
  auto at = [&](size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    size_t length = 0;
    while (length < 4 && at(p) != -1 && hex_value(static_cast<char>(at(p))) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      p -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        std::optional<unsigned> v4;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (at(p) == -1 || !is_digit(static_cast<char>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_digit(static_cast<char>(at(p)))) {
          const unsigned digit = static_cast<unsigned>(at(p) - '0');
          if (!v4) {
            v4 = digit;
          } else if (*v4 == 0) {
            return std::nullopt;
          } else {
            v4 = *v4 * 10 + digit;
          }
          if (*v4 > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + *v4);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece] = static_cast<uint16_t>(value);
    ++piece;
  }
  if (compress) {
    size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

// Lower-case hex pieces, the first longest run of two or more zero pieces as "::".
std::string ipv6_text(const std::array<uint16_t, 8>& address) {
  std::optional<size_t> compress;
  size_t best = 1;
  for (size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best) {
      best = end - i;
      compress = i;
    }
    i = end;
  }
  std::string out = "[";
  bool skipping = false;
  for (size_t i = 0; i < 8; ++i) {
    if (skipping && address[i] == 0) continue;
    skipping = false;
    if (compress && *compress == i) {
      out += i == 0 ? "::" : ":";
      skipping = true;
      continue;
    }
    char piece[5];
    std::snprintf(piece, sizeof piece, "%x", static_cast<unsigned>(address[i]));
    out += piece;
    if (i != 7) out += ':';
  }
  return out + "]";
}

std::string idn2_failure(int code) {
  return std::string("the host is not a valid international domain name: ") + idn2_strerror(code);
}

// An "xn--" label must hold what IDNA makes of some name.
std::optional<std::string> punycode_refusal(std::string_view label) {
  const std::string text(label);
  char* out = nullptr;
  const int code = idn2_to_ascii_8z(text.c_str(), &out, IDN2_NONTRANSITIONAL);
  idn2_free(out);
  if (code != IDN2_OK) return idn2_failure(code);
  return std::nullopt;
}

// A domain made ASCII as a browser makes it (UTS #46 without the strict
// hyphen and length rules): ASCII labels lower-cased as they are, labels
// "xn--…" checked, any other name mapped and encoded by libidn2. libidn2
// follows IDNA2008, a little stricter than browsers: it refuses, with its
// reason, a few names they let through (symbols such as emoji, labels above
// 63 bytes, a hyphen at either end of an international label).
Result<std::string, std::string> ascii_domain(const std::string& domain) {
  const bool ascii = std::all_of(domain.begin(), domain.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    std::string out;
    out.reserve(domain.size());
    for (char c : domain) out += lower(c);
    std::optional<std::string> refusal;
    for_each_label(out, [&](std::string_view label) {
      if (label.starts_with("xn--")) refusal = punycode_refusal(label);
      return !refusal;
    });
    if (refusal) return Err(std::move(*refusal));
    return out;
  }
  if (domain.size() > kMaxInternationalHostBytes) {
    return Err("the host is longer than " + std::to_string(kMaxInternationalHostBytes) +
               " bytes, more than any name lookup takes");
  }
  char* out = nullptr;
  const int code = idn2_to_ascii_8z(domain.c_str(), &out, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
  std::unique_ptr<char, decltype(&idn2_free)> owned(out, idn2_free);
  if (code != IDN2_OK) return Err(idn2_failure(code));
  return std::string(out);
}

}  // namespace

Result<std::string, std::string> parse_url_host(std::string_view input) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']') || input.size() < 2) return Err(std::string(kBadIpv6));
    const auto pieces = ipv6_pieces(input.substr(1, input.size() - 2));
    if (!pieces) return Err(std::string(kBadIpv6));
    return ipv6_text(*pieces);
  }
  const std::string domain = percent_decoded(input);
  // Before libidn2, which reads up to the first NUL.
  if (auto refusal = forbidden_character(domain)) return Err(std::move(*refusal));
  auto ascii = ascii_domain(domain);
  if (!ascii) return ascii;
  if (ascii->empty()) return Err(std::string("the host is empty once made ASCII"));
  if (auto refusal = forbidden_character(*ascii)) return Err(std::move(*refusal));
  if (ends_in_number(*ascii)) return ipv4_host(*ascii);
  return ascii;
}

bool is_ip_address(std::string_view host) {
  if (host.starts_with('[')) return true;
  return !host.empty() &&
         std::all_of(host.begin(), host.end(), [](char c) { return is_digit(c) || c == '.'; });
}

}  // namespace quorvel
