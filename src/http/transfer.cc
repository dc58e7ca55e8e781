#include "http/transfer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>

#include "http/url_scheme.h"
#include "util/fd_write.h"
#include "util/text.h"

namespace quorvel {
namespace {

// Every head of an answer together, redirects included; libcurl bounds each
// one, this bounds what is kept of them all.
constexpr size_t kMaxHeaderBytes = size_t{1} << 20;
// What is set aside for a body at once when it declares its length.
constexpr uint64_t kMaxReserve = uint64_t{64} << 20;
// libcurl takes no longer text for a URL.
constexpr size_t kMaxUrlBytes = 8'000'000;

// The error kinds callers show, in one place with the libcurl codes that
// lead to each. Which step failed decides the rest: a failure once the final
// head is in concerns the body.
constexpr const char* kBuilderKind = "builder error";
constexpr const char* kSendKind = "error sending request";
constexpr const char* kRedirectKind = "error following redirect";
constexpr const char* kBodyKind = "request or response body error";

// The URL as an error text shows it: a NUL would end the text early.
std::string shown_url(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  for (char c : url) {
    if (c == '\0') {
      out += "%00";
    } else {
      out += c;
    }
  }
  return out;
}

HttpError builder_error(std::string_view url, std::string cause) {
  return {HttpStage::kSend, kBuilderKind, shown_url(url), std::move(cause)};
}

// Why `request`'s URL cannot be sent; none when it can.
std::optional<HttpError> url_refusal(const HttpRequest& request) {
  const std::string& url = request.url;
  if (url.find('\0') != std::string::npos) {
    return builder_error(url, "the URL holds a NUL character");
  }
  if (url.size() > kMaxUrlBytes) {
    return builder_error(url, "the URL is longer than " + std::to_string(kMaxUrlBytes) + " bytes");
  }
  const std::optional<std::string> scheme = absolute_url_scheme(url);
  if (!scheme) return builder_error(url, "relative URL without a base or without a host");
  const bool allowed =
      *scheme == "https" || (*scheme == "http" && !request.redirects.https_only);
  if (!allowed) {
    return builder_error(url, "URL scheme is not allowed: " + *scheme);
  }
  return std::nullopt;
}

// A decimal Content-Length; UINT64_MAX when it does not fit, none when the
// value is not a plain number (libcurl refuses those itself).
std::optional<uint64_t> content_length(std::string_view value) {
  if (value.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (n > (UINT64_MAX - digit) / 10) return UINT64_MAX;
    n = n * 10 + digit;
  }
  return n;
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

bool allowed_scheme(const char* url, bool https_only) {
  if (url == nullptr) return false;
  const std::string_view u(url);
  return starts_with_ascii_nocase(u, "https:") ||
         (!https_only && starts_with_ascii_nocase(u, "http:"));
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
  if (auto refusal = url_refusal(request)) return Err(std::move(*refusal));
  std::unique_ptr<Transfer> t(new Transfer(std::move(request)));
  const HttpRequest& r = t->request_;
  t->easy_ = curl_easy_init();
  if (t->easy_ == nullptr) {
    return Err(HttpError{HttpStage::kClient, kBuilderKind, "", "cannot create a transfer handle"});
  }
  std::vector<std::string> lines = r.headers;
  if (r.body) {
    // The body goes as given: no Content-Type unless the caller names one,
    // and no "Expect: 100-continue" pause.
    const bool typed = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return starts_with_ascii_nocase(line, "content-type:") ||
             starts_with_ascii_nocase(line, "content-type;");
    });
    if (!typed) lines.push_back("Content-Type:");
    lines.push_back("Expect:");
  }
  for (const auto& line : lines) {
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
  const char* protocols = r.redirects.https_only ? "https" : "http,https";
  opt(CURLOPT_URL, r.url.c_str());
  opt(CURLOPT_NOSIGNAL, 1L);
  opt(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  opt(CURLOPT_FOLLOWLOCATION, 1L);
  opt(CURLOPT_MAXREDIRS, std::max(0L, r.redirects.max));
  opt(CURLOPT_PROTOCOLS_STR, protocols);
  opt(CURLOPT_REDIR_PROTOCOLS_STR, protocols);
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
  // libcurl takes 0 as "no limit": the shortest limit it can keep is 1 ms.
  const auto millis = [](std::chrono::milliseconds limit) {
    return static_cast<long>(std::clamp<int64_t>(limit.count(), 1, LONG_MAX));
  };
  if (r.time_limit) opt(CURLOPT_TIMEOUT_MS, millis(*r.time_limit));
  if (r.connect_limit) opt(CURLOPT_CONNECTTIMEOUT_MS, millis(*r.connect_limit));
  if (r.stall_limit) {
    opt(CURLOPT_LOW_SPEED_LIMIT, 1L);
    opt(CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::clamp<int64_t>(r.stall_limit->count(), 1,
                                                                       LONG_MAX)));
  }
  if (r.ca_file) {
    opt(CURLOPT_CAINFO, r.ca_file->c_str());
    opt(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  if (r.body) {
    opt(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body->size()));
    opt(CURLOPT_POSTFIELDS, r.body->data());
  }
  if (r.method == "HEAD") {
    opt(CURLOPT_NOBODY, 1L);
  } else if (r.method == (r.body ? "POST" : "GET")) {
    if (!r.body) opt(CURLOPT_HTTPGET, 1L);
  } else {
    opt(CURLOPT_CUSTOMREQUEST, r.method.c_str());
  }
  if (set != CURLE_OK) {
    return Err(HttpError{HttpStage::kClient, kBuilderKind, "", curl_easy_strerror(set)});
  }
  return t;
}

size_t Transfer::on_header(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  try {
    return t->header_line(std::string_view(data, size * count));
  } catch (...) {
    t->fault_ = HttpFault::kNoMemory;
    return 0;
  }
}

size_t Transfer::on_body(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  try {
    return t->body_chunk(data, size * count);
  } catch (const std::bad_alloc&) {
    t->fault_ = HttpFault::kNoMemory;
    return 0;
  } catch (...) {
    // Only the sink's progress callback can get here.
    t->fault_ = HttpFault::kSink;
    return 0;
  }
}

bool Transfer::reads_body() const {
  if (request_.method == "HEAD" || status_ == 204 || status_ == 304) return false;
  return (status_ >= 200 && status_ <= 299) || request_.body_of_any_status;
}

size_t Transfer::header_line(std::string_view line) {
  header_bytes_ += line.size();
  if (header_bytes_ > kMaxHeaderBytes) {
    fault_ = HttpFault::kTooLarge;
    return 0;
  }
  if (line.starts_with("HTTP/")) {
    // A new head: the first one, or the next after a redirect or a 1xx.
    const size_t blank = line.find(' ');
    status_ = 0;
    if (blank != std::string_view::npos) {
      for (char c : line.substr(blank + 1, 3)) {
        if (c < '0' || c > '9') break;
        status_ = status_ * 10 + (c - '0');
      }
    }
    location_ = false;
    declared_length_.reset();
    headers_.clear();
    return line.size();
  }
  if (line == "\r\n" || line == "\n") {
    const bool redirect = status_ >= 300 && status_ <= 399 && location_;
    if (status_ < 200 || redirect) return line.size();
    head_done_ = true;
    if (status_ > 299 && !request_.body_of_any_status) {
      // The body of a refused request is not read.
      stopped_at_head_ = true;
      return 0;
    }
    if (reads_body() && declared_length_) {
      if (*declared_length_ > request_.max_body_bytes) {
        fault_ = HttpFault::kTooLarge;
        return 0;
      }
      if (!request_.sink) body_.reserve(static_cast<size_t>(std::min(*declared_length_, kMaxReserve)));
    }
    return line.size();
  }
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return line.size();
  const std::string_view name = trim_blanks(line.substr(0, colon));
  const std::string_view value = trim_blanks(line.substr(colon + 1));
  const std::string lower = ascii_lower(name);
  if (lower == "location") location_ = true;
  if (lower == "content-length") declared_length_ = content_length(value);
  headers_.emplace_back(std::string(name), std::string(value));
  return line.size();
}

size_t Transfer::body_chunk(const char* data, size_t n) {
  const uint64_t bound = request_.max_body_bytes;
  if (!head_done_) {
    // A followed redirect's own body: dropped, but bounded all the same.
    dropped_bytes_ += n;
    if (dropped_bytes_ > bound) {
      fault_ = HttpFault::kTooLarge;
      return 0;
    }
    return n;
  }
  if (n > bound - received_) {
    fault_ = HttpFault::kTooLarge;
    return 0;
  }
  if (request_.sink) {
    if (!write_all(request_.sink->fd, std::string_view(data, n))) {
      sink_errno_ = errno;
      fault_ = HttpFault::kSink;
      return 0;
    }
    received_ += n;
    if (request_.sink->progress) {
      std::optional<uint64_t> total;
      if (declared_length_ && *declared_length_ != UINT64_MAX) total = *declared_length_;
      request_.sink->progress(received_, total);
    }
    return n;
  }
  body_.append(data, n);
  received_ += n;
  return n;
}

std::string Transfer::fault_cause() const {
  const std::string bound = std::to_string(request_.max_body_bytes);
  switch (fault_) {
    case HttpFault::kTooLarge:
      if (header_bytes_ > kMaxHeaderBytes) {
        return "the answer's headers are larger than " + std::to_string(kMaxHeaderBytes) +
               " bytes";
      }
      if (!head_done_ || received_ == 0) {
        if (declared_length_ && *declared_length_ > request_.max_body_bytes) {
          return "the answer declares a body larger than the bound of " + bound + " bytes";
        }
      }
      return "the answer is larger than the bound of " + bound + " bytes";
    case HttpFault::kSink:
      return sink_errno_ != 0 ? "cannot write the body: " + std::string(std::strerror(sink_errno_))
                              : "the body's progress report failed";
    case HttpFault::kNoMemory:
      return "out of memory for the answer";
    default:
      return "";
  }
}

HttpResult Transfer::finish(CURLcode code) {
  char* final_url = nullptr;
  curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &final_url);
  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && stopped_at_head_ &&
                           fault_ == HttpFault::kNone)) {
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    HttpResponse response;
    response.status = status != 0 ? static_cast<int>(status) : status_;
    response.url = final_url != nullptr ? final_url : request_.url;
    response.headers = std::move(headers_);
    if (!stopped_at_head_) response.body = std::move(body_);
    return response;
  }
  const std::string url = shown_url(request_.url);
  if (fault_ == HttpFault::kTooLarge || fault_ == HttpFault::kSink ||
      fault_ == HttpFault::kNoMemory) {
    return Err(HttpError{HttpStage::kBody, kBodyKind, url, fault_cause(), fault_});
  }
  std::string cause = error_buffer_[0] != '\0' ? error_buffer_ : curl_easy_strerror(code);
  long redirects = 0;
  curl_easy_getinfo(easy_, CURLINFO_REDIRECT_COUNT, &redirects);
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return Err(HttpError{head_done_ ? HttpStage::kBody : HttpStage::kSend,
                           head_done_ ? kBodyKind : kSendKind, url, "operation timed out",
                           HttpFault::kTimedOut});
    case CURLE_TOO_MANY_REDIRECTS:
      return Err(HttpError{HttpStage::kSend, kRedirectKind, url, std::move(cause)});
    case CURLE_UNSUPPORTED_PROTOCOL:
      // The URL was checked before it went out: either a Location to a
      // scheme the request does not speak, or an answer without a status
      // line (HTTP/0.9) from a server it may speak to.
      if (!allowed_scheme(final_url, request_.redirects.https_only)) {
        return Err(HttpError{HttpStage::kSend, kRedirectKind, url, std::move(cause)});
      }
      return Err(HttpError{HttpStage::kSend, kSendKind, url, std::move(cause)});
    case CURLE_URL_MALFORMAT:
      // A Location that cannot be parsed (the request's own URL was checked).
      return Err(HttpError{HttpStage::kSend, redirects > 0 ? kRedirectKind : kBuilderKind, url,
                           std::move(cause)});
    default:
      if (head_done_) return Err(HttpError{HttpStage::kBody, kBodyKind, url, std::move(cause)});
      return Err(HttpError{HttpStage::kSend, kSendKind, url, std::move(cause)});
  }
}

HttpError Transfer::cancelled() const {
  return {head_done_ ? HttpStage::kBody : HttpStage::kSend, head_done_ ? kBodyKind : kSendKind,
          shown_url(request_.url), "the transfer was cancelled", HttpFault::kCancelled};
}

}  // namespace quorvel
