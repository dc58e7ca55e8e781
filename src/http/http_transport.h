// Where requests are sent without waiting for them: the report commands use
// this interface, so that tests can put a transport of their own in its place.
#ifndef QUORVEL_HTTP_HTTP_TRANSPORT_H_
#define QUORVEL_HTTP_HTTP_TRANSPORT_H_

#include <functional>

#include "http/http_types.h"

namespace quorvel {

using HttpCallback = std::function<void(HttpResult result)>;

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Sends `request` and calls `done` exactly once with its outcome. `done`
  // runs on the transport's own thread (or inside this call when the transfer
  // cannot even be set up) and must return quickly: hand longer work, such as
  // parsing the body, to a worker.
  virtual void start(HttpRequest request, HttpCallback done) = 0;
};

}  // namespace quorvel

#endif  // QUORVEL_HTTP_HTTP_TRANSPORT_H_
