// One request's libcurl easy handle, set up from its HttpRequest, and what it
// gathers. Used by NetworkLoop on its thread; not part of the module's
// contract.
#ifndef QUORVEL_HTTP_TRANSFER_H_
#define QUORVEL_HTTP_TRANSFER_H_

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "http/http_types.h"
#include "util/result.h"

namespace quorvel {

class Transfer {
 public:
  // Checks the request's URL and sets up a handle for it. A URL that cannot
  // be sent fails at the send stage ("builder error"), anything else that
  // stops the set-up at the client stage.
  static Result<std::unique_ptr<Transfer>, HttpError> create(HttpRequest request);
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer();

  CURL* handle() const { return easy_; }
  // The outcome once libcurl has ended the transfer with `code`.
  HttpResult finish(CURLcode code);
  // The outcome of a transfer ended by HttpTransport::cancel.
  HttpError cancelled() const;

 private:
  explicit Transfer(HttpRequest request);
  // libcurl's callbacks: none lets an exception out, and each ends the
  // transfer (by returning less than it was given) once the fault is set.
  static size_t on_header(char* data, size_t size, size_t count, void* self);
  static size_t on_body(char* data, size_t size, size_t count, void* self);
  size_t header_line(std::string_view line);
  size_t body_chunk(const char* data, size_t n);
  bool reads_body() const;  // of the final answer, once its head is in
  std::string fault_cause() const;

  HttpRequest request_;
  CURL* easy_ = nullptr;
  curl_slist* header_list_ = nullptr;
  char error_buffer_[CURL_ERROR_SIZE] = {};
  int status_ = 0;                // of the latest status line
  bool location_ = false;         // the latest head has a Location header
  bool head_done_ = false;        // the final status line and headers are in
  bool stopped_at_head_ = false;  // ended on purpose after a non-2xx head
  // The latest head's Content-Length; UINT64_MAX for one beyond 64 bits.
  std::optional<uint64_t> declared_length_;
  HttpHeaders headers_;       // the latest head's
  size_t header_bytes_ = 0;   // of every head, bounded
  uint64_t dropped_bytes_ = 0;  // bodies of heads that were not the final one
  uint64_t received_ = 0;     // of the final body
  HttpFault fault_ = HttpFault::kNone;
  int sink_errno_ = 0;
  std::string body_;
};

// Initialises libcurl once for the process.
void ensure_curl_initialised();

}  // namespace quorvel

#endif  // QUORVEL_HTTP_TRANSFER_H_
