/*
 * Turns a page's fetch call into an HTTP request for the shared transport, and turns the answer
 * back into JSON for the page. read_fetch_request checks and normalises each argument,
 * http_request_of copies the result into the transport's request form, and add_fetch_command
 * registers a deferred command that chains them: read, start the transfer, then answer from the
 * transport's callback. page_headers and fetch_answer_json shape the response: header names
 * lower-cased, repeats merged, Latin-1 bytes re-encoded as UTF-8, and the body sent as Base64. The
 * only state kept between calls is the transport reference and body bound captured by the
 * registered lambda.
 */
#include "facilities/http_fetch.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>

#include "facilities/base64.h"
#include "http/request_url.h"
#include "util/text.h"

namespace quorvel {
namespace {

bool is_token(std::string_view text) {
  static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    // The cast to unsigned char keeps bytes above 0x7f from reaching isalnum as negative values;
    // an empty text is never a token.
    return std::isalnum(static_cast<unsigned char>(c)) || kExtra.find(c) != std::string_view::npos;
  });
}

bool is_header_value(std::string_view text) {
  // The explicit length 3 keeps the NUL in the set; a plain literal would end the view at the NUL
  // and only CR and LF would be searched.
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Header bytes are Latin-1 text, as the page's own fetch reads them.
std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      // Each byte 0x80 to 0xff becomes two bytes; for example 0xe9 gives 0xc0|3 = 0xc3 and
      // 0x80|0x29 = 0xa9, which is "é".
      out += static_cast<char>(0xc0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3f));
    }
  }
  return out;
}

}  // namespace

Result<FetchRequest, std::string> read_fetch_request(const ArgReader& args) {
  FetchRequest request;
  QUORVEL_ASSIGN_OR_RETURN(auto url, args.text("url"));
  // Read as the page's own fetch reads it (the URL standard).
  auto target = request_target(url);
  if (!target) {
    const UrlError& e = target.error();
    // A non-empty scheme in the error means the URL parsed but its scheme is refused, so the
    // message names that scheme.
    if (!e.scheme.empty()) {
      return Err("HTTP request refused: the scheme " + e.scheme + " is not allowed (http, https)");
    }
    // A URL holding a NUL is left out of the message, so the NUL does not end up in the error
    // text.
    if (url.find('\0') != std::string::npos) return Err("HTTP request refused: " + e.cause);
    return Err("HTTP request refused: " + url + " cannot be sent: " + e.cause);
  }
  request.url = target->href();

  if (const Json* m = args.find("method"); m && !m->is_null()) {
    if (!m->is_string()) return Err(args.error("method", invalid_type(*m, "a string")));
    std::string method = m->get<std::string>();
    // The token check runs before upper-casing, so "GE T" is refused while "patch" is accepted.
    if (!is_token(method)) return Err(args.error("method", "not an HTTP method: " + method));
    for (char& c : method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    request.method = std::move(method);
  }
  if (const Json* h = args.find("headers"); h && !h->is_null()) {
    if (!h->is_object()) return Err(args.error("headers", invalid_type(*h, "a map")));
    // Each entry is checked in order, and the first bad name or value refuses the whole call.
    for (const auto& [name, value] : h->items()) {
      if (!value.is_string())
        return Err(args.error("headers", name + ": " + invalid_type(value, "a string")));
      const std::string& text = value.get_ref<const std::string&>();
      if (!is_token(name)) return Err(args.error("headers", "not a header name: " + name));
      if (!is_header_value(text))
        return Err(args.error("headers", name + ": a line break or NUL in the value"));
      // Headers keep the order of the JSON items, and an empty value is kept.
      request.headers.emplace_back(name, text);
    }
  }
  if (const Json* b = args.find("body"); b && !b->is_null()) {
    if (!b->is_string()) return Err(args.error("body", invalid_type(*b, "a string")));
    auto bytes = base64_decode(b->get_ref<const std::string&>());
    if (!bytes) return Err(args.error("body", bytes.error()));
    // A null or absent body leaves the optional empty, which is not the same as an empty body.
    request.body = std::move(bytes).value();
  }
  if (const Json* t = args.find("timeout"); t && !t->is_null()) {
    // The type test comes first, so get<int64_t> is only read from an integer; the range 1 to
    // 86,400,000 also fits in a 32-bit long.
    if (!t->is_number_integer() || t->get<int64_t>() < 1 || t->get<int64_t>() > 86'400'000)
      return Err(args.error("timeout", invalid_type(*t, "milliseconds from 1 to 86400000")));
    request.timeout_ms = static_cast<long>(t->get<int64_t>());
  }
  return request;
}

FetchHeaders page_headers(const HttpHeaders& headers) {
  FetchHeaders out;
  for (const auto& [raw_name, raw_value] : headers) {
    // Names are lower-cased before comparing, so "X-Multi" and "x-multi" merge into one entry.
    std::string name = latin1_to_utf8(ascii_lower(raw_name));
    std::string value = latin1_to_utf8(raw_value);
    // A linear search per header keeps first-seen order; the test's two X-Multi values end up as
    // "a, b".
    auto same = std::find_if(out.begin(), out.end(), [&](const auto& h) { return h.first == name; });
    if (same != out.end()) {
      same->second += ", " + value;
    } else {
      out.emplace_back(std::move(name), std::move(value));
    }
  }
  return out;
}

HttpRequest http_request_of(const FetchRequest& request, size_t max_body_bytes) {
  HttpRequest r;
  r.url = request.url;
  r.method = request.method;
  for (const auto& [name, value] : request.headers) {
    // An empty value goes to the transport as "name;"; the test sees X-Empty arrive with an empty
    // value.
    r.headers.push_back(value.empty() ? name + ";" : name + ": " + value);
  }
  r.body = request.body;
  r.time_limit = std::chrono::milliseconds(request.timeout_ms);
  // Set so that 404 and 500 answers still return their bodies to the page.
  r.body_of_any_status = true;
  r.max_body_bytes = max_body_bytes;
  return r;
}

Json fetch_answer_json(const HttpResponse& answer) {
  Json headers = Json::object();
  // Repeated names are already merged by page_headers, so no assignment overwrites another.
  for (const auto& [name, value] : page_headers(answer.headers)) headers[name] = value;
  return {{"status", answer.status},
          {"url", answer.url},
          {"headers", std::move(headers)},
          {"body", base64_encode(answer.body)}};
}

void add_fetch_command(CommandTable& table, HttpTransport& transport, size_t max_body_bytes) {
  // The lambda keeps only a reference to transport, which is why transport must outlive the table.
  table.add_deferred("plugin:http|fetch", [&transport, max_body_bytes](
                                              std::shared_ptr<PendingCall> call) {
    auto request = read_fetch_request(ArgReader(call->call()));
    // A bad argument answers at once, and nothing is sent.
    if (!request) return call->answer(Err(request.error()));
    // Called back on the network thread: the Base64 and the answer's script
    // are written on a worker.
    transport.start(http_request_of(*request, max_body_bytes), [call](HttpResult result) {
      // The shared_ptr copies keep the call alive until it is answered, even after the command
      // handler has returned.
      PendingCall::resume(call, [call, result = std::move(result)] {
        if (!result) return call->answer(Err("HTTP request failed: " + result.error().cause));
        call->answer(fetch_answer_json(*result));
      });
    });
  });
}

}  // namespace quorvel
