// HTTP requests the page makes through the shell ("plugin:http|fetch"), for
// http and https URLs only, on a runtime worker:
//
//   {url, method?: "GET", headers?: {name: value}, body?: Base64 | null,
//    timeout?: milliseconds (default 60000)}
//   -> {status, url (after redirects), headers: {lower-case name: value},
//       body: Base64}
//
// Redirects are followed up to 10 times, to http and https only. A failure
// to get an answer (no connection, a time-out) rejects with "HTTP request
// failed: " + the reason; any answer, 404 or 500 included, resolves.
#ifndef QUORVEL_FACILITIES_HTTP_FETCH_H_
#define QUORVEL_FACILITIES_HTTP_FETCH_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dispatch/arg_reader.h"
#include "dispatch/command_table.h"
#include "util/json.h"
#include "util/result.h"

namespace quorvel {

using FetchHeaders = std::vector<std::pair<std::string, std::string>>;

struct FetchRequest {
  std::string url;
  std::string method = "GET";
  FetchHeaders headers;
  std::optional<std::string> body;  // bytes
  long timeout_ms = 60000;
};

struct FetchAnswer {
  long status = 0;
  std::string url;
  FetchHeaders headers;  // names in lower case, in order; a repeated one joined with ", "
  std::string body;
};

// Reads and checks a fetch call: the URL's scheme (http or https, with a
// host), the method (a token), header names (tokens) and values (no line
// breaks or NUL), the Base64 body, the time limit (1 ms or more).
Result<FetchRequest, std::string> read_fetch_request(const ArgReader& args);

// Sends the request and waits for the whole answer (at most its time limit).
Result<FetchAnswer, std::string> perform_fetch(const FetchRequest& request);

// The answer as the page receives it.
Json fetch_answer_json(const FetchAnswer& answer);

// Adds one "name: value" header line of an answer to `headers` (a status
// line starts a new list: redirects).
void add_answer_header(FetchHeaders& headers, std::string_view line);

void add_fetch_command(CommandTable& table);

}  // namespace quorvel

#endif  // QUORVEL_FACILITIES_HTTP_FETCH_H_
