// The updater's HTTPS requests (libcurl): the endpoint's answer, read into
// memory, and the archive's download, written to a file. Only https is
// spoken, redirects included; certificates are verified; redirects and
// sizes are bounded. Blocking: called on a worker thread.
#ifndef QUORVEL_UPDATER_UPDATE_HTTP_H_
#define QUORVEL_UPDATER_UPDATE_HTTP_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "util/result.h"

namespace quorvel {

struct UpdateTls {
  // When set, the one certificate authority trusted, in place of the
  // system's (test builds trust a certificate of the tests' own this way).
  std::optional<std::string> ca_file;
};

struct HttpAnswer {
  long status = 0;
  std::string body;
};

// GET `url`; a body over `max_bytes` fails.
Result<HttpAnswer, std::string> https_get(const std::string& url, const UpdateTls& tls,
                                          size_t max_bytes);

// Called after each received chunk, with its length and the whole length
// when the server told it.
using DownloadProgress = std::function<void(uint64_t chunk, std::optional<uint64_t> total)>;

// GET `url` into the new file `target` (created with mode 0600); only a 200
// answer of at most `max_bytes` succeeds. A stalled transfer (under one byte
// a second for a minute) fails.
Result<void, std::string> https_download(const std::string& url, const UpdateTls& tls,
                                         const std::filesystem::path& target, uint64_t max_bytes,
                                         const DownloadProgress& progress);

}  // namespace quorvel

#endif  // QUORVEL_UPDATER_UPDATE_HTTP_H_
