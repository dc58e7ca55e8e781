#include "updater/update_http.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "config/build_config.h"

namespace quorvel {
namespace {

constexpr long kMaxRedirects = 5;
constexpr long kConnectTimeoutMs = 30'000;
constexpr long kAnswerTimeoutMs = 60'000;

struct CurlCloser {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using Curl = std::unique_ptr<CURL, CurlCloser>;

Curl new_request(const std::string& url, const UpdateTls& tls, char* error_buffer) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  Curl curl(curl_easy_init());
  if (!curl) return curl;
  CURL* c = curl.get();
  static const std::string agent =
      std::string(build_config::kPackageName) + "/" + build_config::kPackageVersion;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  if (tls.ca_file) {
    curl_easy_setopt(c, CURLOPT_CAINFO, tls.ca_file->c_str());
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  }
  return curl;
}

std::string failure(CURLcode code, const char* error_buffer) {
  return error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror(code);
}

struct Memory {
  std::string* body;
  size_t max;
  bool too_large = false;
};

size_t to_memory(char* data, size_t size, size_t count, void* user) {
  auto* m = static_cast<Memory*>(user);
  const size_t n = size * count;
  if (m->body->size() + n > m->max) {
    m->too_large = true;
    return 0;  // ends the transfer
  }
  m->body->append(data, n);
  return n;
}

struct Download {
  CURL* curl;
  int fd;
  uint64_t max;
  const DownloadProgress* progress;
  uint64_t received = 0;
  bool too_large = false;
  bool refused = false;  // not a 200 answer
  int write_errno = 0;
};

size_t to_file(char* data, size_t size, size_t count, void* user) {
  auto* d = static_cast<Download*>(user);
  const size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(d->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    d->refused = true;
    return 0;
  }
  if (d->received + n > d->max) {
    d->too_large = true;
    return 0;
  }
  for (size_t at = 0; at < n;) {
    ssize_t w = ::write(d->fd, data + at, n - at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      d->write_errno = errno;
      return 0;
    }
    at += static_cast<size_t>(w);
  }
  d->received += n;
  if (*d->progress) {
    curl_off_t length = -1;
    curl_easy_getinfo(d->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    (*d->progress)(
        n, length >= 0 ? std::optional<uint64_t>(static_cast<uint64_t>(length)) : std::nullopt);
  }
  return n;
}

}  // namespace

Result<HttpAnswer, std::string> https_get(const std::string& url, const UpdateTls& tls,
                                          size_t max_bytes) {
  char error_buffer[CURL_ERROR_SIZE] = {};
  Curl curl = new_request(url, tls, error_buffer);
  if (!curl) return Err(std::string("libcurl cannot start a request"));
  HttpAnswer answer;
  Memory memory{&answer.body, max_bytes};
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, kAnswerTimeoutMs);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, to_memory);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &memory);
  CURLcode code = curl_easy_perform(curl.get());
  if (memory.too_large) return Err(std::string("the update answer is too large"));
  if (code != CURLE_OK) return Err(failure(code, error_buffer));
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
  return answer;
}

Result<void, std::string> https_download(const std::string& url, const UpdateTls& tls,
                                         const std::filesystem::path& target, uint64_t max_bytes,
                                         const DownloadProgress& progress) {
  char error_buffer[CURL_ERROR_SIZE] = {};
  Curl curl = new_request(url, tls, error_buffer);
  if (!curl) return Err(std::string("libcurl cannot start a request"));
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Err("cannot create " + target.string() + ": " + std::strerror(errno));
  Download d{curl.get(), fd, max_bytes, &progress};
  curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, to_file);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &d);
  CURLcode code = curl_easy_perform(curl.get());
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  const bool closed = ::close(fd) == 0;
  if (d.too_large || code == CURLE_FILESIZE_EXCEEDED)
    return Err(std::string("the update archive is too large"));
  if (d.refused || (code == CURLE_OK && status != 200))
    return Err("the update archive's server answered HTTP " + std::to_string(status));
  if (d.write_errno != 0)
    return Err("cannot write " + target.string() + ": " + std::strerror(d.write_errno));
  if (code != CURLE_OK) return Err(failure(code, error_buffer));
  if (!closed) return Err("cannot write " + target.string() + ": " + std::strerror(errno));
  return {};
}

}  // namespace quorvel
