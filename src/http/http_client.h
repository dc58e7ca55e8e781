// The HTTP client: GET requests on libcurl, either waited for on the
// caller's thread (fetch) or run many at once on a network thread of their
// own (NetworkLoop). Request options, answers and error texts: http_types.h.
#ifndef QUORVEL_HTTP_HTTP_CLIENT_H_
#define QUORVEL_HTTP_HTTP_CLIENT_H_

#include "http/http_transport.h"
#include "http/http_types.h"

namespace quorvel {

// Sends `request` and waits for its outcome on the calling thread. Any thread.
HttpResult fetch(const HttpRequest& request);

}  // namespace quorvel

#endif  // QUORVEL_HTTP_HTTP_CLIENT_H_
