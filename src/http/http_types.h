// The HTTP client's request, answer and error values.
#ifndef QUORVEL_HTTP_HTTP_TYPES_H_
#define QUORVEL_HTTP_HTTP_TYPES_H_

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace quorvel {

// One GET request without a body. Every request goes on a connection of its
// own (nothing is shared with another request), speaks HTTP/1.1, follows up to
// 10 redirects, takes its proxy from the environment and verifies TLS against
// the system's certificates. Only the headers listed here are added to what
// the client sends itself (Host and "Accept: */*"; no User-Agent, no
// Accept-Encoding): an "Accept: …" line replaces the default Accept.
struct HttpRequest {
  std::string url;                   // absolute http or https URL, sent as given
  std::vector<std::string> headers;  // whole lines such as "Accept: application/json"
  // Total limit from the start of sending until the body is read whole; none
  // waits as long as the server keeps the connection.
  std::optional<std::chrono::milliseconds> time_limit;
  // Read the body whatever the final status, not only for a 2xx one.
  bool body_of_any_status = false;
};

// A received answer. Unless the request asks for every body, the body is read
// only for a 2xx status: any other final status ends the transfer once its
// headers are in, with an empty body.
struct HttpResponse {
  int status = 0;
  std::string body;

  bool success() const { return status >= 200 && status <= 299; }
  // The code, a blank and its standard reason phrase ("404 Not Found").
  std::string status_text() const;
};

// Which step failed. Callers report each step with a text of their own.
enum class HttpStage {
  kClient,  // the transfer could not be set up
  kSend,    // not sent, or no status line and headers (time limit included)
  kBody,    // the body could not be read whole, or is not what was expected
};

struct HttpError {
  HttpStage stage;
  // "builder error", "error sending request", "error following redirect",
  // "request or response body error" or "error decoding response body".
  std::string kind;
  std::string url;    // the request's URL; empty when the failure concerns no request
  std::string cause;  // the underlying cause; empty when there is none

  // kind, then " for url (" url ")" when there is a URL, then ": " cause:
  //   error sending request for url (http://127.0.0.1:9/x): operation timed out
  std::string text() const;
};

using HttpResult = Result<HttpResponse, HttpError>;

}  // namespace quorvel

#endif  // QUORVEL_HTTP_HTTP_TYPES_H_
