#include "http/transfer.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>

#include "http/lookup_slots.h"
#include "http/redirect_rule.h"
#include "http/request_url.h"
#include "http/url_host.h"
#include "util/fd_write.h"
#include "util/text.h"

namespace quorvel {
namespace {

// The heads of a request. libcurl takes a header line of up to 100 KiB
// (past it the transfer fails with "Out of memory") and up to 300 KiB of one
// answer's heads ("Too large response headers"). One answer's heads are
// bounded here at 200 KiB, so that no line can take libcurl past its own
// bound first, and those of every redirect together at 1 MiB; all three
// give the same error.
constexpr size_t kMaxHopHeaderBytes = size_t{200} << 10;
constexpr size_t kMaxHeaderBytes = size_t{1} << 20;
// What is set aside for a body at once when it declares its length.
constexpr uint64_t kMaxReserve = uint64_t{64} << 20;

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

bool allowed_scheme(std::string_view scheme, bool https_only) {
  return scheme == "https" || (scheme == "http" && !https_only);
}

HttpError builder_error(std::string_view url, std::string cause) {
  return {HttpStage::kSend, kBuilderKind, shown_url(url), std::move(cause)};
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

}  // namespace

void ensure_curl_initialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Transfer::Transfer(HttpRequest request) : request_(std::move(request)) {}

Transfer::~Transfer() {
  give_back_slot();
  if (easy_ != nullptr) curl_easy_cleanup(easy_);
  curl_slist_free_all(header_list_);
}

Result<std::unique_ptr<Transfer>, HttpError> Transfer::create(HttpRequest request) {
  ensure_curl_initialised();
  auto target = request_target(request.url);
  if (!target) return Err(builder_error(request.url, std::move(target).error().cause));
  if (!allowed_scheme(target->scheme, request.redirects.https_only)) {
    return Err(builder_error(request.url, "URL scheme is not allowed: " + target->scheme));
  }
  std::unique_ptr<Transfer> t(new Transfer(std::move(request)));
  t->url_ = std::move(target).value();
  const HttpRequest& r = t->request_;
  if (r.time_limit) t->deadline_ = Clock::now() + *r.time_limit;
  t->easy_ = curl_easy_init();
  if (t->easy_ == nullptr) {
    return Err(HttpError{HttpStage::kClient, kBuilderKind, "", "cannot create a transfer handle"});
  }

  CURL* e = t->easy_;
  CURLcode set = CURLE_OK;
  auto opt = [&](CURLoption option, auto value) {
    if (set == CURLE_OK) set = curl_easy_setopt(e, option, value);
  };
  opt(CURLOPT_NOSIGNAL, 1L);
  opt(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Redirects are followed here, hop by hop (follow_redirect), not by
  // libcurl: it would resend a PUT's method without its body.
  opt(CURLOPT_FOLLOWLOCATION, 0L);
  opt(CURLOPT_PROTOCOLS_STR, r.redirects.https_only ? "https" : "http,https");
  // A connection of its own for every request, closed at its end.
  opt(CURLOPT_FRESH_CONNECT, 1L);
  opt(CURLOPT_FORBID_REUSE, 1L);
  // Ending the transfer (its limit, a cancel) never waits for a name lookup
  // that has not returned: its thread is left to end on its own.
  opt(CURLOPT_QUICK_EXIT, 1L);
  opt(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  opt(CURLOPT_ERRORBUFFER, t->error_buffer_);
  opt(CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  opt(CURLOPT_HEADERDATA, t.get());
  opt(CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  opt(CURLOPT_WRITEDATA, t.get());
  opt(CURLOPT_PRIVATE, t.get());
  // The loop keeps the time and connection limits (deadline()): libcurl's
  // own would end a transfer during its name lookup. Its default connection
  // limit (300 s) is lifted for the same reason.
  opt(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(INT_MAX));
  opt(CURLOPT_RESOLVER_START_FUNCTION, &Transfer::on_lookup_start);
  opt(CURLOPT_RESOLVER_START_DATA, t.get());
  opt(CURLOPT_OPENSOCKETFUNCTION, &Transfer::on_open_socket);
  opt(CURLOPT_OPENSOCKETDATA, t.get());
  opt(CURLOPT_PREREQFUNCTION, &Transfer::on_connected);
  opt(CURLOPT_PREREQDATA, t.get());
  if (r.stall_limit) {
    opt(CURLOPT_LOW_SPEED_LIMIT, 1L);
    opt(CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::clamp<int64_t>(r.stall_limit->count(), 1,
                                                                       LONG_MAX)));
  }
  if (r.ca_file) {
    opt(CURLOPT_CAINFO, r.ca_file->c_str());
    opt(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  if (set != CURLE_OK) {
    return Err(HttpError{HttpStage::kClient, kBuilderKind, "", curl_easy_strerror(set)});
  }
  if (auto failed = t->set_up_hop()) return Err(std::move(*failed));
  return t;
}

std::optional<HttpError> Transfer::set_up_hop() {
  const HttpRequest& r = request_;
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
  curl_slist* list = nullptr;
  for (const auto& line : lines) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown == nullptr) {
      curl_slist_free_all(list);
      return HttpError{HttpStage::kClient, kBuilderKind, "", "out of memory for the headers"};
    }
    list = grown;
  }

  CURL* e = easy_;
  CURLcode set = CURLE_OK;
  auto opt = [&](CURLoption option, auto value) {
    if (set == CURLE_OK) set = curl_easy_setopt(e, option, value);
  };
  // The normalised URL, without its fragment, which is never sent; libcurl
  // is left nothing to read otherwise (no dot segment to remove, no scheme
  // to guess).
  request_line_url_ = url_.request_href();
  opt(CURLOPT_URL, request_line_url_.c_str());
  opt(CURLOPT_PATH_AS_IS, 1L);
  opt(CURLOPT_HTTPHEADER, list);
  curl_slist_free_all(header_list_);
  header_list_ = list;
  hop_started_ = Clock::now();
  connected_ = false;
  if (deadline_ && *deadline_ <= hop_started_) return timed_out();
  // Every hop starts from a GET without a body; setting a body makes it a
  // POST, which CURLOPT_CUSTOMREQUEST renames.
  opt(CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
  opt(CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
  opt(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
  opt(CURLOPT_HTTPGET, 1L);
  if (r.body) {
    opt(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body->size()));
    opt(CURLOPT_POSTFIELDS, r.body->data());
  }
  if (r.method == "HEAD") {
    opt(CURLOPT_NOBODY, 1L);
  } else if (r.method != (r.body ? "POST" : "GET")) {
    opt(CURLOPT_CUSTOMREQUEST, r.method.c_str());
  }
  if (set != CURLE_OK) {
    return HttpError{HttpStage::kClient, kBuilderKind, "", curl_easy_strerror(set)};
  }
  return std::nullopt;
}

std::optional<HttpError> Transfer::follow_redirect() {
  const long max = std::max(0L, request_.redirects.max);
  if (redirects_ >= max) {
    return error(HttpStage::kSend, kRedirectKind,
                 "Maximum (" + std::to_string(max) + ") redirects followed");
  }
  const std::string from = url_.href();
  auto href = redirect_target(from, location_);
  if (!href) return error(HttpStage::kSend, kRedirectKind, href.error());
  auto target = request_target(*href);
  if (!target) return error(HttpStage::kSend, kRedirectKind, target.error().cause);
  if (!allowed_scheme(target->scheme, request_.redirects.https_only)) {
    return error(HttpStage::kSend, kRedirectKind, "URL scheme is not allowed: " + target->scheme);
  }
  ++redirects_;
  RedirectedMethod next = redirected_method(status_, request_.method);
  request_.method = std::move(next.method);
  auto& headers = request_.headers;
  if (!next.keeps_body) {
    request_.body.reset();
    std::erase_if(headers, [](const std::string& line) { return is_body_header(line); });
  }
  if (!same_origin(from, *href)) {
    std::erase_if(headers, [](const std::string& line) { return is_credential_header(line); });
  }
  url_ = std::move(target).value();
  status_ = 0;
  location_.clear();
  declared_length_.reset();
  transfer_encoded_ = false;
  headers_.clear();
  redirected_ = false;
  hop_header_bytes_ = 0;
  error_buffer_[0] = '\0';
  return set_up_hop();
}

std::optional<Transfer::Clock::time_point> Transfer::connect_deadline() const {
  if (!request_.connect_limit || connected_) return std::nullopt;
  return hop_started_ + *request_.connect_limit;
}

int Transfer::on_lookup_start(void*, void*, void* self) {
  auto* t = static_cast<Transfer*>(self);
  try {
    t->waits_for_lookup_ = false;
    // An address is never looked up.
    if (t->slots_ == nullptr || t->slot_held_ || is_ip_address(t->url_.host)) return 0;
    if (!t->slots_->take(t->url_.host)) {
      t->waits_for_lookup_ = true;
      return 1;
    }
    t->slot_held_ = true;
    t->slot_host_ = t->url_.host;
    return 0;
  } catch (...) {
    t->fault_ = HttpFault::kNoMemory;
    return 1;
  }
}

curl_socket_t Transfer::on_open_socket(void* self, curlsocktype, curl_sockaddr* address) {
  auto* t = static_cast<Transfer*>(self);
  t->give_back_slot();
  if (t->draining_) return CURL_SOCKET_BAD;
  // Not inherited by a program the updater starts.
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int Transfer::on_connected(void* self, char*, char*, int, int) {
  static_cast<Transfer*>(self)->connected_ = true;
  return CURL_PREREQFUNC_OK;
}

void Transfer::give_back_slot() {
  if (!slot_held_) return;
  slot_held_ = false;
  slots_->release(slot_host_);
}

bool Transfer::reserve_lookup() {
  if (slots_ == nullptr || slot_held_) return true;
  try {
    if (!slots_->take(url_.host)) return false;
    slot_host_ = url_.host;
  } catch (...) {
    return false;
  }
  slot_held_ = true;
  waits_for_lookup_ = false;
  error_buffer_[0] = '\0';
  return true;
}

std::string Transfer::why_waiting() const {
  return slots_ != nullptr ? slots_->why_waiting(url_.host) : "";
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
  hop_header_bytes_ += line.size();
  if (header_bytes_ > kMaxHeaderBytes || hop_header_bytes_ > kMaxHopHeaderBytes) {
    head_too_large_ = true;
    fault_ = HttpFault::kTooLarge;
    return 0;
  }
  // Once the final head is in, what comes is a chunked body's trailers: no
  // header of the answer, whatever it says.
  if (head_done_) return line.size();
  if (line.starts_with("HTTP/")) {
    // A new head: the first one, or the next after a 1xx.
    const size_t blank = line.find(' ');
    status_ = 0;
    if (blank != std::string_view::npos) {
      for (char c : line.substr(blank + 1, 3)) {
        if (c < '0' || c > '9') break;
        status_ = status_ * 10 + (c - '0');
      }
    }
    location_.clear();
    declared_length_.reset();
    transfer_encoded_ = false;
    headers_.clear();
    return line.size();
  }
  if (line == "\r\n" || line == "\n") {
    if (status_ < 200) return line.size();
    if (is_redirect_status(status_) && !location_.empty()) {
      // Its body is not read: the next hop follows on a connection of its own.
      redirected_ = true;
      return 0;
    }
    head_done_ = true;
    if (transfer_encoded_) declared_length_.reset();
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
  // A blank Location is no redirect (libcurl reads it the same way): the
  // answer is final, with its body.
  if (lower == "location" && location_.empty()) location_ = value;
  if (lower == "content-length") declared_length_ = content_length(value);
  if (lower == "transfer-encoding") transfer_encoded_ = true;
  headers_.emplace_back(std::string(name), std::string(value));
  return line.size();
}

size_t Transfer::body_chunk(const char* data, size_t n) {
  const uint64_t bound = request_.max_body_bytes;
  if (!head_done_) {
    // Nothing comes before the final head, but it is bounded all the same.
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
      if (head_too_large_) return "the answer's headers are too large";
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

HttpError Transfer::error(HttpStage stage, const char* kind, std::string cause,
                          HttpFault fault) const {
  return {stage, kind, shown_url(request_.url), std::move(cause), fault};
}

std::optional<HttpResult> Transfer::finish(CURLcode code) {
  if (code == CURLE_WRITE_ERROR && redirected_ && fault_ == HttpFault::kNone) {
    if (auto failed = follow_redirect()) return Err(std::move(*failed));
    return std::nullopt;
  }
  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && stopped_at_head_ &&
                           fault_ == HttpFault::kNone)) {
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    HttpResponse response;
    response.status = status != 0 ? static_cast<int>(status) : status_;
    response.url = request_line_url_;
    response.headers = std::move(headers_);
    if (!stopped_at_head_) response.body = std::move(body_);
    return response;
  }
  // libcurl's own bound on a header line.
  if (code == CURLE_OUT_OF_MEMORY && !head_done_ && fault_ == HttpFault::kNone) {
    return Err(error(HttpStage::kBody, kBodyKind, "the answer's headers are too large",
                     HttpFault::kTooLarge));
  }
  if (fault_ == HttpFault::kTooLarge || fault_ == HttpFault::kSink ||
      fault_ == HttpFault::kNoMemory) {
    return Err(error(HttpStage::kBody, kBodyKind, fault_cause(), fault_));
  }
  std::string cause = error_buffer_[0] != '\0' ? error_buffer_ : curl_easy_strerror(code);
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return Err(timed_out());
    case CURLE_URL_MALFORMAT:
      // The request's own URL was checked: only a redirect's can get here.
      return Err(error(HttpStage::kSend, redirects_ > 0 ? kRedirectKind : kBuilderKind,
                       std::move(cause)));
    default:
      if (head_done_) return Err(error(HttpStage::kBody, kBodyKind, std::move(cause)));
      return Err(error(HttpStage::kSend, kSendKind, std::move(cause)));
  }
}

HttpError Transfer::cancelled() const {
  return error(head_done_ ? HttpStage::kBody : HttpStage::kSend, head_done_ ? kBodyKind : kSendKind,
               "the transfer was cancelled", HttpFault::kCancelled);
}

HttpError Transfer::timed_out() const {
  return error(head_done_ ? HttpStage::kBody : HttpStage::kSend, head_done_ ? kBodyKind : kSendKind,
               "operation timed out", HttpFault::kTimedOut);
}

HttpError Transfer::timed_out_waiting_for_lookup() const {
  std::string why = why_waiting();
  return error(
      HttpStage::kSend, kSendKind,
      "operation timed out waiting for a free name lookup" + (why.empty() ? "" : ": " + why),
      HttpFault::kTimedOut);
}

}  // namespace quorvel
