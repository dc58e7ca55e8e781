// How a request goes on after a redirect: what browsers do (the Fetch
// standard), so that a write is never resent without what it writes.
#ifndef QUORVEL_HTTP_REDIRECT_RULE_H_
#define QUORVEL_HTTP_REDIRECT_RULE_H_

#include <string>
#include <string_view>

namespace quorvel {

// 301, 302, 303, 307 and 308: the statuses whose Location is followed. Any
// other answer, 300 and 304 included, is final.
bool is_redirect_status(int status);

struct RedirectedMethod {
  std::string method;
  bool keeps_body = true;  // false: the body and its headers are dropped
};

// A POST answered by 301 or 302, and any method but GET and HEAD answered by
// 303, goes on as a GET without its body; everything else keeps its method
// and its body.
RedirectedMethod redirected_method(int status, const std::string& method);

// Whether a request header line ("Name: value" or "Name;") describes the
// body (Content-Type, Content-Length, Content-Encoding, Content-Language,
// Content-Location): it is dropped with the body.
bool is_body_header(std::string_view line);

// Whether a request header line carries credentials (Authorization,
// Cookie): it is dropped when a redirect leaves the request's origin.
bool is_credential_header(std::string_view line);

}  // namespace quorvel

#endif  // QUORVEL_HTTP_REDIRECT_RULE_H_
