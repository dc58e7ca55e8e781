// The HTTP client's request, answer and error values.
#ifndef QUORVEL_HTTP_HTTP_TYPES_H_
#define QUORVEL_HTTP_HTTP_TYPES_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/result.h"

namespace quorvel {

// Which redirects a request follows: a 301, 302, 303, 307 or 308 answer
// with a Location that is not blank (any other answer is final), as a
// browser follows them: a 301 or 302 resends the method and the body, but a
// POST goes on as a GET without its body; a 303 goes on as a GET without a
// body (a HEAD stays a HEAD); a 307 or 308 resends both. Headers that
// describe a dropped body (Content-Type and the like) are dropped with it,
// and credentials (Authorization, Cookie) once a redirect leaves the
// request's origin. Only http and https are ever spoken; `https_only`
// narrows that to https for the request and every redirect.
struct RedirectPolicy {
  long max = 10;
  bool https_only = false;
};

// Called on the network thread after each chunk of a body written to a
// file: the bytes written so far and the answer's declared length, none
// when it declared none. It must return quickly; an exception leaving it
// ends the transfer.
using BodyProgress = std::function<void(uint64_t received, std::optional<uint64_t> total)>;

// Where a body goes when it is not kept in memory: a file the caller opened
// for writing (and closes after the outcome). Only a 2xx body is written.
struct FileSink {
  int fd = -1;
  BodyProgress progress;  // may be empty
};

// The largest body a request takes unless it names its own bound.
inline constexpr size_t kDefaultMaxBodyBytes = size_t{256} << 20;

// One request. Every request goes on a connection of its own (nothing is
// shared with another request), speaks HTTP/1.1, takes its proxy from the
// environment and verifies TLS. Only the headers listed here are added to
// what the client sends itself (Host and "Accept: */*"; no User-Agent, no
// Accept-Encoding): an "Accept: …" line replaces the default Accept, and
// "Name;" sends a header with an empty value.
//
// The URL must be an absolute http or https URL with a host, without NUL
// characters; anything else fails when sent, as a "builder error", and
// nothing goes out (no scheme is ever guessed). It is read as a browser
// reads one (request_target in request_url.h): blanks around it dropped,
// "\" read as "/", dot segments resolved, a space or a non-ASCII character
// in its path or query percent-encoded; redirects are read the same way.
struct HttpRequest {
  std::string url;
  std::vector<std::string> headers{};  // whole lines such as "Accept: application/json"
  // Total limit from the start of sending until the body is read whole,
  // redirects, name lookups and a wait for a free connection included; none
  // waits as long as the server keeps the connection.
  std::optional<std::chrono::milliseconds> time_limit{};
  // Read the body whatever the final status, not only for a 2xx one.
  bool body_of_any_status = false;
  std::string method = "GET";  // "HEAD" reads no body
  std::optional<std::string> body{};  // sent as is, with no Content-Type of its own
  RedirectPolicy redirects{};
  // Limit on making the connection (TLS included); none leaves it to
  // `time_limit`.
  std::optional<std::chrono::milliseconds> connect_limit{};
  // A body that arrives slower than one byte a second for this long fails.
  std::optional<std::chrono::seconds> stall_limit{};
  // The one certificate authority trusted, in place of the system's. The
  // program sets it only in automation builds (the tests' own server).
  std::optional<std::string> ca_file{};
  // The body is bounded: a declared Content-Length above the bound is refused
  // before any of the body is read (a length beside a Transfer-Encoding
  // counts for nothing), and a body growing past it ends the transfer at
  // once (HttpFault::kTooLarge).
  size_t max_body_bytes = kDefaultMaxBodyBytes;
  // When set, a 2xx body goes to this file instead of HttpResponse::body.
  std::shared_ptr<FileSink> sink{};
};

// The final answer's header lines, as received (names in their own case,
// values without surrounding blanks), in order; redirects' heads, 1xx heads
// and a chunked body's trailers are not kept. They are bounded: a line of up
// to 100 KiB, the heads of one answer (its 1xx heads and trailers included)
// up to 200 KiB, those of every redirect together up to 1 MiB; past any of
// them the request fails with HttpFault::kTooLarge.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// A received answer. Unless the request asks for every body, the body is read
// only for a 2xx status: any other final status ends the transfer once its
// headers are in, with an empty body.
struct HttpResponse {
  int status = 0;
  std::string url;  // after redirects
  HttpHeaders headers;
  std::string body;  // empty when the request wrote it to its sink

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

// Why, where a caller may answer it in its own words.
enum class HttpFault {
  kNone,
  kTooLarge,   // the body is, or declares to be, above the request's bound,
               // or the headers are ("the answer's headers are too large")
  kTimedOut,   // the total, connection or stall limit ran out
  kCancelled,  // HttpTransport::cancel
  kSink,       // the body's file could not be written (errno in `cause`)
  kNoMemory,   // the body could not be kept in memory
};

struct HttpError {
  HttpStage stage;
  // "builder error", "error sending request", "error following redirect",
  // "request or response body error" or "error decoding response body".
  std::string kind;
  std::string url;    // the request's URL; empty when the failure concerns no request
  std::string cause;  // the underlying cause; empty when there is none
  HttpFault fault = HttpFault::kNone;

  // kind, then " for url (" url ")" when there is a URL, then ": " cause:
  //   error sending request for url (http://127.0.0.1:9/x): operation timed out
  std::string text() const;
};

using HttpResult = Result<HttpResponse, HttpError>;

}  // namespace quorvel

#endif  // QUORVEL_HTTP_HTTP_TYPES_H_
