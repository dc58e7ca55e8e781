// The updater's HTTPS requests, as the one HTTP client sends them: the
// endpoint's answer, read into memory, and the archive, written to a file.
// Only https is spoken, redirects included; certificates are verified;
// redirects, sizes and waits are bounded.
#ifndef QUORVEL_UPDATER_UPDATE_HTTP_H_
#define QUORVEL_UPDATER_UPDATE_HTTP_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "http/http_types.h"

namespace quorvel {

struct UpdateTls {
  // When set, the one certificate authority trusted, in place of the
  // system's (automation builds trust a certificate of the tests' own this
  // way; the program sets it in no other build).
  std::optional<std::string> ca_file;
};

// The whole download may take this long; a stall (under one byte a second
// for a minute) ends it sooner.
inline constexpr std::chrono::minutes kDownloadTimeLimit{60};

// GET the endpoint: at most `max_bytes` of body, within a minute.
HttpRequest endpoint_request(const std::string& url, const UpdateTls& tls, size_t max_bytes);

// GET the archive into `sink`: at most `max_bytes`, within kDownloadTimeLimit.
HttpRequest archive_request(const std::string& url, const UpdateTls& tls,
                            std::shared_ptr<FileSink> sink, uint64_t max_bytes);

// A failed request in the updater's words: "the update answer is too large",
// "the update archive is too large", "the download was cancelled", or the
// client's own text.
std::string update_failure(const HttpError& error, bool archive);

}  // namespace quorvel

#endif  // QUORVEL_UPDATER_UPDATE_HTTP_H_
