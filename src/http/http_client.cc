/*
 * Runs one transfer on the caller's thread: a setup error returns at once, and otherwise libcurl's
 * blocking perform result goes to finish.
 */
#include "http/http_client.h"

#include "http/transfer.h"

namespace quorvel {

HttpResult fetch(const HttpRequest& request) {
  auto transfer = Transfer::create(request);
  if (!transfer) return Err(std::move(transfer).error());
  CURLcode code = curl_easy_perform((*transfer)->handle());
  return (*transfer)->finish(code);
}

}  // namespace quorvel
