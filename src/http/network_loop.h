// Runs any number of requests at once on one network thread (libcurl's multi
// interface), so that a request waiting for its server holds no other
// thread: callers hand a request over and are called back when it ends.
// Nothing a request waits for holds the thread: not its server, not its
// name lookup (a request ended during its lookup is answered at once, and
// its lookup left to end on its own thread, still counted).
#ifndef QUORVEL_HTTP_NETWORK_LOOP_H_
#define QUORVEL_HTTP_NETWORK_LOOP_H_

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "http/http_transport.h"

namespace quorvel {

class Transfer;

// Connections open at once, in all and to one host; every running request
// has one of its own. Requests past them wait their turn, within their time
// limit, and use no descriptor meanwhile.
inline constexpr long kMaxConnections = 96;
inline constexpr long kMaxHostConnections = 64;

// Name lookups alive at once, in all and of one host name. A lookup whose
// name server never answers keeps a thread and two descriptors until the
// system's resolver gives up, its request long ended: past the bounds a
// request waits for a lookup of its own, within its time limit.
inline constexpr size_t kMaxLookups = 32;
inline constexpr size_t kMaxHostLookups = 8;

class NetworkLoop : public HttpTransport {
 public:
  NetworkLoop();
  NetworkLoop(const NetworkLoop&) = delete;
  NetworkLoop& operator=(const NetworkLoop&) = delete;
  // Stops the network thread; transfers still running are dropped without
  // calling back. The program itself never gets here: it ends without
  // waiting for its requests.
  ~NetworkLoop() override;

  // Any thread. The first call starts the network thread; `done` runs on it.
  TransferId start(HttpRequest request, HttpCallback done) override;
  // Any thread; the cancelled transfer's `done` runs on the network thread.
  void cancel(TransferId id) override;

 private:
  struct Pending {
    TransferId id = 0;
    std::unique_ptr<Transfer> transfer;
    HttpCallback done;
  };
  class Transfers;
  void run();
  void wake();

  void* multi_;  // CURLM*, used by the network thread only (and for its wake-up)
  std::atomic<TransferId> next_id_{1};
  std::mutex mutex_;
  std::vector<Pending> incoming_;       // handed over, not yet added to multi_
  std::vector<TransferId> cancelled_;   // asked for, not yet ended
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quorvel

#endif  // QUORVEL_HTTP_NETWORK_LOOP_H_
