// Test support: an HTTP server on a raw loopback socket that records every
// request exactly as it arrived and answers from a script: any status line,
// headers and body, an answer held back for a while, or none at all.
#ifndef QUORVEL_TESTING_LOOPBACK_SERVER_H_
#define QUORVEL_TESTING_LOOPBACK_SERVER_H_

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorvel::testing {

// One request: its head (request line and header lines) as received.
struct RecordedRequest {
  std::string head;  // up to and including the blank line
  std::string body;  // the Content-Length bytes after the head

  std::string request_line() const;               // "GET /path?q=1 HTTP/1.1"
  std::string target() const;                     // "/path?q=1"
  std::vector<std::string> header_lines() const;  // in order, without line breaks
  // The value of the first header of that name (any case), if any.
  std::optional<std::string> header(std::string_view name) const;
};

struct ScriptedReply {
  enum class Stall {
    kNone,
    kBeforeHead,  // read the request, then never answer
    kAfterHead,   // send the head and `body`, then nothing more
    kEndless,     // send the head, then `body` over and over until the client goes
  };
  std::string head;  // status line and headers with their line breaks and the blank line
  std::string body;
  Stall stall = Stall::kNone;
  std::chrono::milliseconds delay{0};  // before anything is sent
};

// "HTTP/1.1 {status} {reason}" with Content-Length, Connection: close and the
// extra header lines, then `body`.
ScriptedReply reply(int status, std::string body, std::vector<std::string> headers = {},
                    std::string reason = "Whatever");
// A 200 answer with a JSON body.
ScriptedReply json_reply(std::string body);
// A 200 answer whose body never ends (64 KiB of "[" at a time), declaring
// `content_length` when given, else no length (the body runs to the close).
ScriptedReply endless_reply(std::optional<std::string> content_length = std::nullopt);

class LoopbackServer {
 public:
  using Handler = std::function<ScriptedReply(const RecordedRequest&)>;

  // Listens on 127.0.0.1 at a free port. The handler runs on the request's
  // own thread, so it may block (every connection has a thread).
  explicit LoopbackServer(Handler handler);
  LoopbackServer(const LoopbackServer&) = delete;
  // Ends every stall and connection, then joins the threads.
  ~LoopbackServer();

  std::string url() const;  // "http://127.0.0.1:PORT"
  int port() const { return port_; }
  void set_handler(Handler handler);

  std::vector<RecordedRequest> requests() const;
  size_t request_count() const;
  // Waits until `count` requests have arrived; false after `timeout`.
  bool wait_for_requests(size_t count, std::chrono::milliseconds timeout);

 private:
  void accept_loop();
  void serve(int fd);
  // Waits for `delay`, or for good when `forever`; returns at once on stop.
  void pause(std::chrono::milliseconds delay, bool forever);

  int listen_fd_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Handler handler_;
  std::vector<RecordedRequest> requests_;
  std::set<int> open_fds_;
  std::vector<std::thread> connections_;
  bool stopping_ = false;
  std::thread acceptor_;
};

}  // namespace quorvel::testing

#endif  // QUORVEL_TESTING_LOOPBACK_SERVER_H_
