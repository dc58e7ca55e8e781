// One request's libcurl easy handle, set up with the client's fixed options,
// and what it gathers. Used by fetch() and NetworkLoop; not part of the
// module's contract.
#ifndef QUORVEL_HTTP_TRANSFER_H_
#define QUORVEL_HTTP_TRANSFER_H_

#include <curl/curl.h>

#include <memory>
#include <string>

#include "http/http_types.h"
#include "util/result.h"

namespace quorvel {

class Transfer {
 public:
  // Sets up a handle for `request`; the only failure is at the client stage.
  static Result<std::unique_ptr<Transfer>, HttpError> create(HttpRequest request);
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer();

  CURL* handle() const { return easy_; }
  // The outcome once libcurl has ended the transfer with `code`.
  HttpResult finish(CURLcode code);

 private:
  explicit Transfer(HttpRequest request);
  static size_t on_header(char* data, size_t size, size_t count, void* self);
  static size_t on_body(char* data, size_t size, size_t count, void* self);

  HttpRequest request_;
  CURL* easy_ = nullptr;
  curl_slist* header_list_ = nullptr;
  char error_buffer_[CURL_ERROR_SIZE] = {};
  int status_ = 0;                // of the latest status line
  bool location_ = false;         // the latest head has a Location header
  bool head_done_ = false;        // the final status line and headers are in
  bool stopped_at_head_ = false;  // ended on purpose after a non-2xx head
  std::string body_;
};

// Initialises libcurl once for the process.
void ensure_curl_initialised();

}  // namespace quorvel

#endif  // QUORVEL_HTTP_TRANSFER_H_
