// One request's libcurl easy handle, set up from its HttpRequest, and what it
// gathers; it follows the request's redirects itself, one hop after the
// other on the same handle. Used by NetworkLoop on its thread; not part of
// the module's contract.
#ifndef QUORVEL_HTTP_TRANSFER_H_
#define QUORVEL_HTTP_TRANSFER_H_

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "http/http_types.h"
#include "http/http_url.h"
#include "util/result.h"

namespace quorvel {

class Transfer {
 public:
  using Clock = std::chrono::steady_clock;

  // Checks the request's URL and sets up a handle for it. A URL that cannot
  // be sent fails at the send stage ("builder error"), anything else that
  // stops the set-up at the client stage. The time limit counts from here.
  static Result<std::unique_ptr<Transfer>, HttpError> create(HttpRequest request);
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer();

  CURL* handle() const { return easy_; }
  // When the request's total limit runs out; none without one. libcurl does
  // not count the limit of a transfer that waits for a free connection, so
  // the loop ends a transfer at its deadline itself.
  std::optional<Clock::time_point> deadline() const { return deadline_; }
  // The outcome once libcurl has ended the current hop with `code`; none when
  // the hop ended at a redirect that is followed: the handle is then set up
  // for the redirect's target and must be added to the loop again.
  std::optional<HttpResult> finish(CURLcode code);
  // The outcome of a transfer ended by HttpTransport::cancel.
  HttpError cancelled() const;
  // The outcome of a transfer ended at its deadline.
  HttpError timed_out() const;

 private:
  explicit Transfer(HttpRequest request);
  // Sets the handle up for the current hop: its URL, method, body, headers
  // and what is left of the time limit.
  std::optional<HttpError> set_up_hop();
  // Goes on to the Location of the head just received.
  std::optional<HttpError> follow_redirect();
  // libcurl's callbacks: none lets an exception out, and each ends the
  // transfer (by returning less than it was given) once the fault is set.
  static size_t on_header(char* data, size_t size, size_t count, void* self);
  static size_t on_body(char* data, size_t size, size_t count, void* self);
  size_t header_line(std::string_view line);
  size_t body_chunk(const char* data, size_t n);
  bool reads_body() const;  // of the final answer, once its head is in
  std::string fault_cause() const;
  HttpError error(HttpStage stage, const char* kind, std::string cause,
                  HttpFault fault = HttpFault::kNone) const;

  // Its URL as the caller gave it, which errors show; its method, headers
  // and body as the current hop sends them.
  HttpRequest request_;
  HttpUrl url_;                   // the current hop's
  std::string request_line_url_;  // its href without the fragment, as libcurl is given it
  std::optional<Clock::time_point> deadline_;
  long redirects_ = 0;  // followed so far
  CURL* easy_ = nullptr;
  curl_slist* header_list_ = nullptr;
  char error_buffer_[CURL_ERROR_SIZE] = {};

  // The latest head of the current hop.
  int status_ = 0;
  std::string location_;  // its first Location that is not blank
  // Its Content-Length; UINT64_MAX for one beyond 64 bits.
  std::optional<uint64_t> declared_length_;
  bool transfer_encoded_ = false;  // a Transfer-Encoding overrides the length
  HttpHeaders headers_;

  bool redirected_ = false;       // the hop ended on purpose at a redirect's head
  bool head_done_ = false;        // the final status line and headers are in
  bool stopped_at_head_ = false;  // ended on purpose after a non-2xx head
  bool head_too_large_ = false;
  size_t header_bytes_ = 0;      // of every hop, bounded
  size_t hop_header_bytes_ = 0;  // of the current hop (1xx heads and trailers too), bounded
  uint64_t dropped_bytes_ = 0;   // body bytes before the final head, bounded
  uint64_t received_ = 0;        // of the final body
  HttpFault fault_ = HttpFault::kNone;
  int sink_errno_ = 0;
  std::string body_;
};

// Initialises libcurl once for the process.
void ensure_curl_initialised();

}  // namespace quorvel

#endif  // QUORVEL_HTTP_TRANSFER_H_
