/*
 * Parses an http or https URL with a state machine over the percent-encode sets of the standard.
 * An optional base lets relative references resolve against it. Each loop step reads one byte at
 * `p`. A state hands a byte to the next state by stepping `p` back, so that byte is read again.
 * Text gathers in `buffer` until a delimiter commits it to the scheme, userinfo, host, port or a
 * path segment. Length is bounded on the raw input, during the parse and on the final href.
 * request_href and href serialise the parsed fields back to text.
 */
#include "http/http_url.h"

#include "http/url_host.h"

namespace quorvel {
namespace {

// at() returns this past either end, so the end of input reaches each state as one more character.
constexpr int kEof = -1;
// Shared by an empty host buffer and by an authority that ends right after "@".
constexpr const char* kNoHost = "the URL has no host";
// Long enough for every scheme a caller needs to see, and bounded: a scheme
// can be as long as a Location header.
constexpr size_t kMaxShownScheme = 64;

// ASCII-only tests, independent of locale; lower leaves every non-letter as it is.
bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
int lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// The percent-encode sets of the standard, for http and https.
enum class Set { kFragment, kQuery, kPath, kUserinfo };

// Bytes below 0x20 or above 0x7e are encoded in every set. The sets differ only on the listed
// characters: "'" becomes %27 only in a query, while "`" stays as is only there.
bool is_encoded(Set set, unsigned char b) {
  if (b < 0x20 || b > 0x7e) return true;
  switch (b) {
    case ' ':
    case '"':
    case '<':
    case '>':
      return true;
    case '`':
      return set != Set::kQuery;
    case '\'':
      return set == Set::kQuery;
    case '#':
      return set != Set::kFragment;
    case '?':
    case '{':
    case '}':
      return set == Set::kPath || set == Set::kUserinfo;
    case '/':
    case ':':
    case ';':
    case '=':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return set == Set::kUserinfo;
    default:
      return false;
  }
}

// Works byte by byte with uppercase hex, so a two-byte UTF-8 character becomes two escapes, such
// as "%C3%A9".
void append_encoded(std::string& out, Set set, char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto b = static_cast<unsigned char>(c);
  if (!is_encoded(set, b)) {
    out += c;
    return;
  }
  out += '%';
  out += kHex[b >> 4];
  out += kHex[b & 0xf];
}

// ASCII case only, so "%2E" and "%2e" compare equal.
bool equals_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// A segment spelled with "%2e" counts as a dot segment just like a literal ".".
bool is_single_dot(std::string_view s) { return s == "." || equals_nocase(s, "%2e"); }

bool is_double_dot(std::string_view s) {
  return s == ".." || equals_nocase(s, ".%2e") || equals_nocase(s, "%2e.") ||
         equals_nocase(s, "%2e%2e");
}

// A path is kept serialised ("/a/b"), each segment with the "/" before it:
// no list of strings that a long run of slashes could make large.
void shorten(std::string& path) {
  // Drops the last segment with its slash: "/a/b" becomes "/a", and "/a" becomes "". This relies
  // on a non-empty path starting with "/", which every path this parser builds does.
  if (!path.empty()) path.erase(path.rfind('/'));
}

// The blanks and control characters around it dropped, tabs and line
// breaks inside it removed.
std::string preprocessed(std::string_view input) {
  // Space and C0 controls count as outer; bytes at or above 0x80 stay, because the comparison is
  // on the unsigned value.
  auto outer = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!input.empty() && outer(input.front())) input.remove_prefix(1);
  while (!input.empty() && outer(input.back())) input.remove_suffix(1);
  std::string text;
  text.reserve(input.size());
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') text += c;
  }
  return text;
}

// The second field stays empty; other_scheme is the one place that fills it.
UrlError failure(std::string cause) { return {std::move(cause), ""}; }

void copy_authority(HttpUrl& url, const HttpUrl& base) {
  url.username = base.username;
  url.password = base.password;
  url.host = base.host;
  url.port = base.port;
}

// Input longer than 64 bytes is shown as its first 64 bytes plus "…", and the second field gets
// the same 64 bytes without the mark.
UrlError other_scheme(const std::string& scheme) {
  std::string shown =
      scheme.size() > kMaxShownScheme ? scheme.substr(0, kMaxShownScheme) + "…" : scheme;
  return {"URL scheme is not allowed: " + shown, scheme.substr(0, kMaxShownScheme)};
}

enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kPathStart,
  kPath,
  kQuery,
  kFragment,
};

}  // namespace

// An explicit default port never survives parsing (kPort resets it), so this supplies 80 or 443
// when none is kept.
uint16_t HttpUrl::effective_port() const {
  if (port) return *port;
  return scheme == "https" ? 443 : 80;
}

// Leaves the fragment out. Userinfo appears only when one part is set, so an empty username with a
// password gives ":pw@". An empty path becomes "/".
std::string HttpUrl::request_href() const {
  // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) about
  // "literal" + string here.
  std::string out = scheme;
  out += "://";
  if (!username.empty() || !password.empty()) {
    out += username;
    if (!password.empty()) {
      out += ':';
      out += password;
    }
    out += '@';
  }
  out += host;
  if (port) {
    out += ':';
    out += std::to_string(*port);
  }
  out += path.empty() ? "/" : path;
  if (query) {
    out += '?';
    out += *query;
  }
  return out;
}

std::string HttpUrl::href() const {
  std::string out = request_href();
  if (fragment) {
    out += '#';
    out += *fragment;
  }
  return out;
}

// Checks the raw size first, so input that is too long is refused before it is copied.
Result<HttpUrl, UrlError> parse_http_url(std::string_view raw, const HttpUrl* base) {
  const std::string too_long = "the URL is longer than " + std::to_string(kMaxUrlBytes) + " bytes";
  if (raw.size() > kMaxUrlBytes) return Err(failure(too_long));
  const std::string input = preprocessed(raw);
  const auto n = static_cast<ptrdiff_t>(input.size());
  // Indices outside the input, including -1 after a rewind to the start, read as kEof.
  auto at = [&](ptrdiff_t i) -> int {
    return i >= 0 && i < n ? static_cast<unsigned char>(input[static_cast<size_t>(i)]) : kEof;
  };
  // Whether what follows the pointer starts with `c`.
  auto next_is = [&](ptrdiff_t p, int c) { return at(p + 1) == c; };

  HttpUrl url;
  State state = State::kSchemeStart;
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  // The buffer read as the host; false (and `error` set) when it is none.
  UrlError error;
  // An empty buffer fails with kNoHost without calling parse_url_host. On failure `error` carries
  // the cause and the caller returns it.
  auto take_host = [&] {
    auto host = buffer.empty() ? Result<std::string, std::string>(Err(std::string(kNoHost)))
                               : parse_url_host(buffer);
    if (!host) {
      error = failure(std::move(host).error());
      return false;
    }
    url.host = std::move(*host);
    buffer.clear();
    return true;
  };
  // "?" starts the query, "#" the fragment.
  auto starts_part = [&](int c) {
    if (c == '?') {
      url.query = "";
      state = State::kQuery;
    } else if (c == '#') {
      url.fragment = "";
      state = State::kFragment;
    } else {
      return false;
    }
    return true;
  };
  ptrdiff_t p = 0;
  for (;;) {
    const int c = at(p);
    switch (state) {
      // When the first byte is not a letter, the same byte is read again without a scheme.
      case State::kSchemeStart:
        if (is_alpha(c)) {
          buffer += static_cast<char>(lower(c));
          state = State::kScheme;
        } else {
          state = State::kNoScheme;
          --p;
        }
        break;

      case State::kScheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += static_cast<char>(lower(c));
        } else if (c == ':') {
          // The scheme is judged once its ':' arrives, after lowercasing, so "HTTP:" is accepted
          // and "ftp:" fails here.
          if (buffer != "http" && buffer != "https") return Err(other_scheme(buffer));
          url.scheme = std::move(buffer);
          buffer.clear();
          // Only when the scheme matches the base's can the rest be relative: "http:x" against an
          // http base resolves like "x".
          state = base != nullptr && base->scheme == url.scheme ? State::kSpecialRelativeOrAuthority
                                                                : State::kSpecialAuthoritySlashes;
        } else {
          // No scheme after all: read again from the start.
          buffer.clear();
          state = State::kNoScheme;
          // Together with the ++p at the end of the loop, this restarts reading from byte 0.
          p = -1;
        }
        break;

      case State::kNoScheme:
        // Without a base, any input that lacks an accepted scheme fails here, as "/api/…" does.
        if (base == nullptr) return Err(failure("relative URL without a base"));
        state = State::kRelative;
        --p;
        break;

      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && next_is(p, '/')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::kRelative;
          --p;
        }
        break;

      case State::kRelative:
        url.scheme = base->scheme;
        if (c == '/' || c == '\\') {
          state = State::kRelativeSlash;
        } else {
          copy_authority(url, *base);
          url.path = base->path;
          url.query = base->query;
          // A reference that starts with neither "/" nor "\" keeps the base's authority. At the
          // end of input it also keeps the base's path and query. After "?" it keeps the base's
          // path, and after "#" the base's path and query. Otherwise the base's last segment is
          // dropped: base "/a/b?q" with "c" gives "/a/c".
          if (!starts_part(c) && c != kEof) {
            url.query.reset();
            shorten(url.path);
            state = State::kPath;
            --p;
          }
        }
        break;

      case State::kRelativeSlash:
        // "//host" in a relative reference brings a new authority; a single slash keeps the base's
        // authority with an absolute path.
        if (c == '/' || c == '\\') {
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else {
          copy_authority(url, *base);
          state = State::kPath;
          --p;
        }
        break;

      case State::kSpecialAuthoritySlashes:
        state = State::kSpecialAuthorityIgnoreSlashes;
        // Whether "//" is there or not, the next state skips any run of slashes and backslashes,
        // so "http:\\\\host" and "http:host" both reach the authority.
        if (c == '/' && next_is(p, '/')) {
          ++p;
        } else {
          --p;
        }
        break;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --p;
        }
        break;

      case State::kAuthority:
        // Text before the last "@" becomes userinfo. A later "@" means the earlier one belonged to
        // it, so it is prefixed as "%40". The first ':' splits the username from the password, and
        // later colons are encoded: "a:b:c@h" gives "a" and "b%3Ac".
        if (c == '@') {
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? url.password : url.username, Set::kUserinfo, b);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || c == '\\') {
          if (at_sign_seen && buffer.empty()) return Err(failure(kNoHost));
          // Steps back over the buffered host text and its terminator; after the loop's ++p,
          // reading resumes at the host's first byte.
          p -= static_cast<ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::kHost;
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::kHost:
        // Colons inside brackets belong to an IPv6 host such as "[::1]" and do not start the port.
        if (c == ':' && !inside_brackets) {
          if (!take_host()) return Err(std::move(error));
          state = State::kPort;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || c == '\\') {
          // The terminator is read again in kPathStart, after the host is taken.
          --p;
          if (!take_host()) return Err(std::move(error));
          state = State::kPathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += static_cast<char>(c);
        }
        break;

      case State::kPort:
        if (is_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || c == '\\') {
          // "host:" with no digits leaves the port unset.
          if (!buffer.empty()) {
            uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<uint32_t>(d - '0');
              // Checking after each digit keeps the value at most 65535 * 10 + 9, far inside
              // uint32_t.
              if (port > 65535) return Err(failure("the port is above 65535"));
            }
            if (port == (url.scheme == "https" ? 443u : 80u)) {
              url.port.reset();
            } else {
              url.port = static_cast<uint16_t>(port);
            }
            buffer.clear();
          }
          state = State::kPathStart;
          --p;
        } else {
          // Any other byte, as in "h:8a", ends the parse.
          return Err(failure("the port is not a number"));
        }
        break;

      case State::kPathStart:
        state = State::kPath;
        // Consumes one leading slash or backslash; any other byte is read again as the first byte
        // of the first segment.
        if (c != '/' && c != '\\') --p;
        break;

      case State::kPath:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          const bool slash = c == '/' || c == '\\';
          // "/a/b/.." at the end becomes "/a/", and "/a/b/../c" becomes "/a/c". An empty segment
          // is kept, so "/a//b" stays as it is.
          if (is_double_dot(buffer)) {
            shorten(url.path);
            if (!slash) url.path += '/';
          } else if (is_single_dot(buffer)) {
            if (!slash) url.path += '/';
          } else {
            url.path += '/';
            url.path += buffer;
          }
          buffer.clear();
          // For a slash this returns false and the state stays kPath; for "?" or "#" it moves on.
          starts_part(c);
        } else {
          append_encoded(buffer, Set::kPath, static_cast<char>(c));
        }
        break;

      case State::kQuery:
        if (c == '#') {
          starts_part(c);
        } else if (c != kEof) {
          // The end of input adds nothing; an absent query stays absent, and a query opened by "?"
          // may stay empty.
          append_encoded(*url.query, Set::kQuery, static_cast<char>(c));
        }
        break;

      case State::kFragment:
        if (c != kEof) append_encoded(*url.fragment, Set::kFragment, static_cast<char>(c));
        break;
    }
    // Percent-encoding makes a text up to three times as long: a URL past
    // the bound is refused as soon as it gets there.
    if (url.path.size() + buffer.size() + (url.query ? url.query->size() : 0) +
            (url.fragment ? url.fragment->size() : 0) >
        kMaxUrlBytes) {
      return Err(failure(too_long));
    }
    // The step at p == n feeds kEof to the current state, so the last segment, host or port is
    // committed before the loop ends.
    if (p >= n) break;
    ++p;
  }
  if (url.path.empty()) url.path = "/";
  // The serialised length includes userinfo and host, which the in-loop bound leaves out.
  const size_t length = url.href().size();
  if (length > kMaxUrlBytes) return Err(failure(too_long));
  return url;
}

}  // namespace quorvel
