// HTTP requests the page makes through the shell ("plugin:http|fetch"), for
// http and https URLs only, sent on the program's network thread:
//
//   {url, method?: "GET", headers?: {name: value}, body?: Base64 | null,
//    timeout?: milliseconds (default 60000)}
//   -> {status, url (after redirects), headers: {lower-case name: value},
//       body: Base64}
//
// Redirects are followed up to 10 times, to http and https only, as the
// page's own fetch follows them: a 301 or 302 resends the method and body
// (a POST goes on as a GET without its body), a 303 goes on as a GET without
// a body (a HEAD stays a HEAD), a 307 or 308 resends both. A failure
// to get an answer (no connection, a time-out) rejects with "HTTP request
// failed: " + the reason; any answer, 404 or 500 included, resolves. An
// answer's body is bounded (kMaxFetchBodyBytes): a longer one, or one that
// declares a longer length, rejects as soon as that is known. A waiting
// request holds no worker.
#ifndef QUORVEL_FACILITIES_HTTP_FETCH_H_
#define QUORVEL_FACILITIES_HTTP_FETCH_H_

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dispatch/arg_reader.h"
#include "dispatch/command_table.h"
#include "http/http_transport.h"
#include "util/json.h"
#include "util/result.h"

namespace quorvel {

// The largest answer body the page gets through this facility.
inline constexpr size_t kMaxFetchBodyBytes = size_t{64} << 20;

using FetchHeaders = std::vector<std::pair<std::string, std::string>>;

struct FetchRequest {
  std::string url;
  std::string method = "GET";
  FetchHeaders headers;
  std::optional<std::string> body;  // bytes
  long timeout_ms = 60000;
};

// Reads and checks a fetch call: the URL (an absolute http or https URL
// without NUL, normalised as the client sends it), the method (a token), header
// names (tokens) and values (no line breaks or NUL), the Base64 body, the
// time limit (1 ms or more).
Result<FetchRequest, std::string> read_fetch_request(const ArgReader& args);

// The client's request for it, its body bounded by `max_body_bytes`.
HttpRequest http_request_of(const FetchRequest& request, size_t max_body_bytes);

// An answer's headers as the page sees them: names in lower case, in order,
// a repeated one joined with ", ", bytes read as Latin-1.
FetchHeaders page_headers(const HttpHeaders& headers);

// The answer as the page receives it.
Json fetch_answer_json(const HttpResponse& answer);

// `transport` must outlive the table.
void add_fetch_command(CommandTable& table, HttpTransport& transport,
                       size_t max_body_bytes = kMaxFetchBodyBytes);

}  // namespace quorvel

#endif  // QUORVEL_FACILITIES_HTTP_FETCH_H_
