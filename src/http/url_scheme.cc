/*
 * Parses a URL with libcurl's URL API and answers its lower-cased scheme, but only when the parse
 * succeeds and a non-empty host comes out.
 */
#include "http/url_scheme.h"

#include <curl/curl.h>

#include <memory>

#include "util/text.h"

namespace quorvel {

std::optional<std::string> absolute_url_scheme(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  // CURLU_NON_SUPPORT_SCHEME lets a scheme libcurl cannot fetch still parse, so the caller gets
  // its name instead of none.
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
                CURLUE_OK) {
    return std::nullopt;
  }
  char* scheme = nullptr;
  char* host = nullptr;
  std::optional<std::string> out;
  if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(u.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host != nullptr &&
      *host != '\0') {
    out = ascii_lower(scheme);
  }
  curl_free(scheme);
  curl_free(host);
  return out;
}

}  // namespace quorvel
