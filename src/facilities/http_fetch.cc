#include "facilities/http_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "facilities/base64.h"
#include "util/text.h"

namespace quorvel {
namespace {

bool is_token(std::string_view text) {
  static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || kExtra.find(c) != std::string_view::npos;
  });
}

bool is_header_value(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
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
      out += static_cast<char>(0xc0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3f));
    }
  }
  return out;
}

// The URL's scheme when it parses with a host; none otherwise.
std::optional<std::string> url_scheme(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  if (!u ||
      curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  char* scheme = nullptr;
  char* host = nullptr;
  std::optional<std::string> out;
  if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(u.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host)
    out = ascii_lower(scheme);
  curl_free(scheme);
  curl_free(host);
  return out;
}

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  add_answer_header(*static_cast<FetchHeaders*>(user), std::string_view(data, size * count));
  return size * count;
}

}  // namespace

Result<FetchRequest, std::string> read_fetch_request(const ArgReader& args) {
  FetchRequest request;
  QUORVEL_ASSIGN_OR_RETURN(auto url, args.text("url"));
  request.url = url;
  const auto scheme = url_scheme(request.url);
  if (!scheme) return Err("HTTP request refused: " + request.url + " is not a URL with a host");
  if (*scheme != "http" && *scheme != "https")
    return Err("HTTP request refused: the scheme " + *scheme + " is not allowed (http, https)");

  if (const Json* m = args.find("method"); m && !m->is_null()) {
    if (!m->is_string()) return Err(args.error("method", invalid_type(*m, "a string")));
    std::string method = m->get<std::string>();
    if (!is_token(method)) return Err(args.error("method", "not an HTTP method: " + method));
    for (char& c : method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    request.method = std::move(method);
  }
  if (const Json* h = args.find("headers"); h && !h->is_null()) {
    if (!h->is_object()) return Err(args.error("headers", invalid_type(*h, "a map")));
    for (const auto& [name, value] : h->items()) {
      if (!value.is_string())
        return Err(args.error("headers", name + ": " + invalid_type(value, "a string")));
      const std::string& text = value.get_ref<const std::string&>();
      if (!is_token(name)) return Err(args.error("headers", "not a header name: " + name));
      if (!is_header_value(text))
        return Err(args.error("headers", name + ": a line break or NUL in the value"));
      request.headers.emplace_back(name, text);
    }
  }
  if (const Json* b = args.find("body"); b && !b->is_null()) {
    if (!b->is_string()) return Err(args.error("body", invalid_type(*b, "a string")));
    auto bytes = base64_decode(b->get_ref<const std::string&>());
    if (!bytes) return Err(args.error("body", bytes.error()));
    request.body = std::move(bytes).value();
  }
  if (const Json* t = args.find("timeout"); t && !t->is_null()) {
    if (!t->is_number_integer() || t->get<int64_t>() < 1 || t->get<int64_t>() > 86'400'000)
      return Err(args.error("timeout", invalid_type(*t, "milliseconds from 1 to 86400000")));
    request.timeout_ms = static_cast<long>(t->get<int64_t>());
  }
  return request;
}

void add_answer_header(FetchHeaders& headers, std::string_view line) {
  if (line.starts_with("HTTP/")) {
    headers.clear();  // a new answer: after a redirect or a 100 Continue
    return;
  }
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return;  // the blank end line
  std::string name = latin1_to_utf8(ascii_lower(std::string(trim(line.substr(0, colon)))));
  std::string value = latin1_to_utf8(trim(line.substr(colon + 1)));
  for (auto& [n, v] : headers) {
    if (n == name) {
      v += ", " + value;
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

Result<FetchAnswer, std::string> perform_fetch(const FetchRequest& request) {
  init_curl_once();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return Err(std::string("HTTP request failed: no HTTP client"));
  CURL* h = curl.get();
  FetchAnswer answer;
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, request.timeout_ms);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &answer.headers);

  // The page's headers, without libcurl's own additions for a body.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list(nullptr, curl_slist_free_all);
  bool has_type = false;
  for (const auto& [name, value] : request.headers) {
    has_type = has_type || ascii_lower(name) == "content-type";
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    list.reset(curl_slist_append(list.release(), line.c_str()));
  }
  if (request.body) {
    if (!has_type) list.reset(curl_slist_append(list.release(), "Content-Type:"));
    list.reset(curl_slist_append(list.release(), "Expect:"));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
  }
  if (list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
  if (request.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (request.method != (request.body ? "POST" : "GET")) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK)
    return Err("HTTP request failed: " + std::string(*error ? error : curl_easy_strerror(code)));
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
  char* final_url = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &final_url);
  answer.url = final_url ? final_url : request.url;
  return answer;
}

Json fetch_answer_json(const FetchAnswer& answer) {
  Json headers = Json::object();
  for (const auto& [name, value] : answer.headers) headers[name] = value;
  return {{"status", answer.status},
          {"url", answer.url},
          {"headers", std::move(headers)},
          {"body", base64_encode(answer.body)}};
}

void add_fetch_command(CommandTable& table) {
  table.add("plugin:http|fetch", CommandKind::kAsync, [](CommandCall& call) -> CommandResult {
    QUORVEL_ASSIGN_OR_RETURN(auto request, read_fetch_request(ArgReader(call)));
    QUORVEL_ASSIGN_OR_RETURN(auto answer, perform_fetch(request));
    return fetch_answer_json(answer);
  });
}

}  // namespace quorvel
