/*
 * Builds the updater's two HTTP requests from one shared base and turns a failed request into the
 * updater's error text. The base sets the address and a User-Agent of the build's package name and
 * version. It allows at most five redirects, which must stay on https. It also sets a 30-second
 * connect limit and the optional CA file. The endpoint request adds a one-minute limit and a size
 * bound. The archive request adds the whole-download limit, a stall limit, a size bound and the
 * file sink.
 */
#include "updater/update_http.h"

#include <string>

#include "config/build_config.h"

namespace quorvel {
namespace {

constexpr long kMaxRedirects = 5;
constexpr std::chrono::milliseconds kConnectLimit{30'000};
constexpr std::chrono::milliseconds kAnswerLimit{60'000};
constexpr std::chrono::seconds kStallLimit{60};

HttpRequest update_request(const std::string& url, const UpdateTls& tls) {
  HttpRequest request;
  request.url = url;
  request.headers = {std::string("User-Agent: ") + build_config::kPackageName + "/" +
                     build_config::kPackageVersion};
  request.redirects = {kMaxRedirects, /*https_only=*/true};
  request.connect_limit = kConnectLimit;
  request.ca_file = tls.ca_file;
  return request;
}

}  // namespace

HttpRequest endpoint_request(const std::string& url, const UpdateTls& tls, size_t max_bytes) {
  HttpRequest request = update_request(url, tls);
  request.time_limit = kAnswerLimit;
  request.max_body_bytes = max_bytes;
  return request;
}

HttpRequest archive_request(const std::string& url, const UpdateTls& tls,
                            std::shared_ptr<FileSink> sink, uint64_t max_bytes) {
  HttpRequest request = update_request(url, tls);
  request.time_limit = kDownloadTimeLimit;
  request.stall_limit = kStallLimit;
  // The archive's size bound is a uint64_t in the interface and is narrowed to the request's
  // size_t field.
  request.max_body_bytes = static_cast<size_t>(max_bytes);
  request.sink = std::move(sink);
  return request;
}

// Only a too-large body is worded differently for the answer and the archive. Other faults use the
// client's cause when it gave one, and otherwise the error's own text.
std::string update_failure(const HttpError& error, bool archive) {
  switch (error.fault) {
    case HttpFault::kTooLarge:
      return archive ? "the update archive is too large" : "the update answer is too large";
    case HttpFault::kCancelled:
      return "the download was cancelled";
    default:
      return error.cause.empty() ? error.text() : error.cause;
  }
}

}  // namespace quorvel
