// Where requests are sent without waiting for them. The program has one
// transport, its network thread (NetworkLoop); tests may put one of their own
// in its place.
#ifndef QUORVEL_HTTP_HTTP_TRANSPORT_H_
#define QUORVEL_HTTP_HTTP_TRANSPORT_H_

#include <cstdint>
#include <functional>

#include "http/http_types.h"

namespace quorvel {

using HttpCallback = std::function<void(HttpResult result)>;

// Names one started transfer, for cancel(). Never 0.
using TransferId = uint64_t;

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Sends `request` and calls `done` exactly once with its outcome. `done`
  // runs on the transport's own thread (or inside this call when the transfer
  // cannot even be set up) and must return quickly: hand longer work, such as
  // parsing the body, to a worker. An exception leaving `done` is caught and
  // written to the error stream.
  virtual TransferId start(HttpRequest request, HttpCallback done) = 0;
  // Ends the transfer if it still runs: its `done` gets an error whose fault
  // is HttpFault::kCancelled. A finished or unknown id is ignored. Any thread.
  virtual void cancel(TransferId id) = 0;
};

}  // namespace quorvel

#endif  // QUORVEL_HTTP_HTTP_TRANSPORT_H_
