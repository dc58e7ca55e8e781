#include "http/transfer.h"

#include <cstring>
#include <mutex>
#include <string_view>

#include "util/text.h"

namespace quorvel {
namespace {

constexpr long kMaxRedirects = 10;

// The error kinds callers show, in one place with the libcurl codes that
// lead to each. Which step failed decides the rest: a failure once the final
// head is in concerns the body.
constexpr const char* kBuilderKind = "builder error";
constexpr const char* kSendKind = "error sending request";
constexpr const char* kRedirectKind = "error following redirect";
constexpr const char* kBodyKind = "request or response body error";

HttpError transfer_error(CURLcode code, bool head_done, long redirects, std::string url,
                         std::string cause) {
  if (code == CURLE_OPERATION_TIMEDOUT) cause = "operation timed out";
  switch (code) {
    case CURLE_TOO_MANY_REDIRECTS:
      return {HttpStage::kSend, kRedirectKind, std::move(url), std::move(cause)};
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      // A Location that cannot be followed, or a request URL that is no
      // usable absolute http(s) URL: fails when sent, like any other.
      if (redirects > 0) return {HttpStage::kSend, kRedirectKind, std::move(url), std::move(cause)};
      return {HttpStage::kSend, kBuilderKind, std::move(url), std::move(cause)};
    default:
      if (head_done) return {HttpStage::kBody, kBodyKind, std::move(url), std::move(cause)};
      return {HttpStage::kSend, kSendKind, std::move(url), std::move(cause)};
  }
}

}  // namespace

void ensure_curl_initialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Transfer::Transfer(HttpRequest request) : request_(std::move(request)) {}

Transfer::~Transfer() {
  if (easy_ != nullptr) curl_easy_cleanup(easy_);
  curl_slist_free_all(header_list_);
}

Result<std::unique_ptr<Transfer>, HttpError> Transfer::create(HttpRequest request) {
  ensure_curl_initialised();
  std::unique_ptr<Transfer> t(new Transfer(std::move(request)));
  t->easy_ = curl_easy_init();
  if (t->easy_ == nullptr) {
    return Err(HttpError{HttpStage::kClient, kBuilderKind, "", "cannot create a transfer handle"});
  }
  for (const auto& line : t->request_.headers) {
    curl_slist* grown = curl_slist_append(t->header_list_, line.c_str());
    if (grown == nullptr) {
      return Err(HttpError{HttpStage::kClient, kBuilderKind, "", "out of memory for the headers"});
    }
    t->header_list_ = grown;
  }

  CURL* e = t->easy_;
  CURLcode set = CURLE_OK;
  auto opt = [&](CURLoption option, auto value) {
    if (set == CURLE_OK) set = curl_easy_setopt(e, option, value);
  };
  opt(CURLOPT_URL, t->request_.url.c_str());
  opt(CURLOPT_HTTPGET, 1L);
  opt(CURLOPT_NOSIGNAL, 1L);
  opt(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  opt(CURLOPT_FOLLOWLOCATION, 1L);
  opt(CURLOPT_MAXREDIRS, kMaxRedirects);
  opt(CURLOPT_PROTOCOLS_STR, "http,https");
  opt(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // A connection of its own for every request, closed at its end.
  opt(CURLOPT_FRESH_CONNECT, 1L);
  opt(CURLOPT_FORBID_REUSE, 1L);
  opt(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  opt(CURLOPT_ERRORBUFFER, t->error_buffer_);
  opt(CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  opt(CURLOPT_HEADERDATA, t.get());
  opt(CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  opt(CURLOPT_WRITEDATA, t.get());
  opt(CURLOPT_PRIVATE, t.get());
  if (t->header_list_ != nullptr) opt(CURLOPT_HTTPHEADER, t->header_list_);
  if (t->request_.time_limit) {
    opt(CURLOPT_TIMEOUT_MS, static_cast<long>(t->request_.time_limit->count()));
  }
  if (set != CURLE_OK) {
    return Err(HttpError{HttpStage::kClient, kBuilderKind, "", curl_easy_strerror(set)});
  }
  return t;
}

size_t Transfer::on_header(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new head: the first one, or the next after a redirect or a 1xx.
    size_t blank = line.find(' ');
    t->status_ = blank == std::string_view::npos
                     ? 0
                     : std::atoi(std::string(line.substr(blank + 1, 3)).c_str());
    t->location_ = false;
  } else if (starts_with_ascii_nocase(line, "location:")) {
    t->location_ = true;
  } else if (line == "\r\n" || line == "\n") {
    const bool redirect = t->status_ >= 300 && t->status_ <= 399 && t->location_;
    if (t->status_ >= 200 && !redirect) {
      t->head_done_ = true;
      if (t->status_ > 299 && !t->request_.body_of_any_status) {
        // The body of a refused request is not read.
        t->stopped_at_head_ = true;
        return 0;
      }
    }
  }
  return size * count;
}

size_t Transfer::on_body(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  t->body_.append(data, size * count);
  return size * count;
}

HttpResult Transfer::finish(CURLcode code) {
  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && stopped_at_head_)) {
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    HttpResponse response;
    response.status = status != 0 ? static_cast<int>(status) : status_;
    if (!stopped_at_head_) response.body = std::move(body_);
    return response;
  }
  long redirects = 0;
  curl_easy_getinfo(easy_, CURLINFO_REDIRECT_COUNT, &redirects);
  std::string cause = error_buffer_[0] != '\0' ? error_buffer_ : curl_easy_strerror(code);
  return Err(transfer_error(code, head_done_, redirects, request_.url, std::move(cause)));
}

}  // namespace quorvel
