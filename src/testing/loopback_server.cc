/*
 * Implements the loopback HTTP test server and its reply helpers. The constructor binds to a free
 * loopback port and starts an acceptor thread, which starts one serve thread per connection. serve
 * reads the head up to its blank line, then Content-Length body bytes. It records the request,
 * wakes waiters, and sends the handler's scripted reply, stalling as the script asks. mutex_
 * guards the handler, the requests, the open sockets, the connection threads and stopping_. The
 * destructor sets stopping_ and shuts sockets down so blocked calls return, then joins every
 * thread.
 */
#include "testing/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "util/text.h"

namespace quorvel::testing {
namespace {

// False once the peer has gone.
bool send_all(int fd, std::string_view bytes) {
  // send may write only part of the bytes, so the rest is sent from where it stopped; EINTR
  // retries, while an error or zero means the peer is gone.
  while (!bytes.empty()) {
    // The peer may have gone: no SIGPIPE for the test program.
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

}  // namespace

std::string RecordedRequest::request_line() const { return head.substr(0, head.find("\r\n")); }

// Takes the text between the first and last spaces, so "GET /a b HTTP/1.1" gives "/a b"; fewer
// than two spaces gives "".
std::string RecordedRequest::target() const {
  std::string line = request_line();
  size_t first = line.find(' ');
  size_t last = line.rfind(' ');
  if (first == std::string::npos || last == first) return "";
  return line.substr(first + 1, last - first - 1);
}

std::vector<std::string> RecordedRequest::header_lines() const {
  std::vector<std::string> lines;
  // Starts after the request line; each header ends at the next CRLF, and an empty line (end ==
  // start) is the blank line ending the head.
  size_t start = head.find("\r\n");
  while (start != std::string::npos) {
    start += 2;
    size_t end = head.find("\r\n", start);
    if (end == std::string::npos || end == start) break;
    lines.push_back(head.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  const std::string wanted = ascii_lower(name) + ":";
  for (const auto& line : header_lines()) {
    // Matches the name and colon at the line's start in any case, so "content-length" finds
    // "Content-Length: 5"; skipping the spaces after the colon gives "5".
    if (ascii_lower(line).rfind(wanted, 0) == 0) {
      size_t value = line.find_first_not_of(' ', wanted.size());
      return value == std::string::npos ? "" : line.substr(value);
    }
  }
  return std::nullopt;
}

ScriptedReply reply(int status, std::string body, std::vector<std::string> headers,
                    std::string reason) {
  ScriptedReply r;
  // Content-Length is the body's byte count, and Connection: close tells the client nothing else
  // follows on this socket; the extra lines come after them.
  r.head = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n";
  for (const auto& line : headers) r.head += line + "\r\n";
  r.head += "\r\n";
  r.body = std::move(body);
  return r;
}

ScriptedReply json_reply(std::string body) {
  return reply(200, std::move(body), {"Content-Type: application/json"}, "OK");
}

ScriptedReply endless_reply(std::optional<std::string> content_length) {
  ScriptedReply r;
  r.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
  if (content_length) r.head += "Content-Length: " + *content_length + "\r\n";
  r.head += "\r\n";
  // serve resends this chunk until the client goes or the server stops.
  r.body.assign(64 * 1024, '[');
  r.stall = ScriptedReply::Stall::kEndless;
  return r;
}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
  // A proxy from the environment would otherwise be asked for loopback URLs too.
  ::setenv("no_proxy", "127.0.0.1", 1);
  ::setenv("NO_PROXY", "127.0.0.1", 1);
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port; getsockname then reads the chosen one back into
  // address.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 256) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listen_fd_);
    throw std::runtime_error("cannot listen on the loopback interface");
  }
  port_ = ntohs(address.sin_port);
  // Started last, once listen_fd_ and port_ are set, since the acceptor thread uses listen_fd_.
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Shutting down the connection sockets makes their blocked recv or send return, so serve
    // threads can finish.
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  // Wakes every pause waiting on stopping_, including the stalls that wait forever.
  changed_.notify_all();
  ::shutdown(listen_fd_, SHUT_RDWR);
  // The listening socket was shut down just before, ending the acceptor's accept4; the acceptor
  // then sees stopping_ and returns.
  acceptor_.join();
  ::close(listen_fd_);
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The threads are swapped out under the lock but joined after releasing it, because each serve
    // thread takes mutex_ on its way out.
    connections.swap(connections_);
  }
  for (auto& t : connections) t.join();
}

std::string LoopbackServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void LoopbackServer::set_handler(Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(handler);
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t LoopbackServer::request_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

bool LoopbackServer::wait_for_requests(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void LoopbackServer::accept_loop() {
  for (;;) {
    // The mutex is taken only after accept4 returns, so the blocking wait does not hold it.
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked before the fd, so a connection accepted during shutdown is closed rather than
    // served.
    if (stopping_) {
      if (fd >= 0) ::close(fd);
      return;
    }
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    // Recorded before the thread starts, so the destructor can shut the socket down while serve
    // blocks on it.
    open_fds_.insert(fd);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void LoopbackServer::pause(std::chrono::milliseconds delay, bool forever) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (forever) {
    // stopping_ is the only predicate, so request notifications on changed_ send it back to
    // waiting and only the destructor ends it.
    changed_.wait(lock, [&] { return stopping_; });
  } else {
    changed_.wait_for(lock, delay, [&] { return stopping_; });
  }
}

void LoopbackServer::serve(int fd) {
  std::string received;
  char buffer[4096];
  size_t end;
  // Reads until the blank line is in the buffer; a close or error before that leaves end at npos
  // and nothing is recorded.
  while ((end = received.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received.append(buffer, static_cast<size_t>(n));
  }
  if (end != std::string::npos) {
    // Bytes read past the head already belong to the body.
    RecordedRequest request{received.substr(0, end + 4), received.substr(end + 4)};
    const auto length = request.header("Content-Length");
    // A missing or unparsable Content-Length gives 0, so no body is awaited.
    const size_t want = length ? std::strtoul(length->c_str(), nullptr, 10) : 0;
    // If the peer closes early, the body is recorded as far as it got.
    while (request.body.size() < want) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      request.body.append(buffer, static_cast<size_t>(n));
    }
    Handler handler;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
      // Copied under the lock and called after releasing it, so a blocking handler holds up
      // neither other connections nor set_handler.
      handler = handler_;
    }
    // Wakes wait_for_requests.
    changed_.notify_all();
    ScriptedReply answer = handler(request);
    using Stall = ScriptedReply::Stall;
    if (answer.delay.count() > 0) pause(answer.delay, false);
    if (answer.stall == Stall::kBeforeHead) {
      // Nothing is sent; the thread waits for the destructor.
      pause({}, true);
    } else if (answer.stall == Stall::kEndless) {
      bool open = send_all(fd, answer.head);
      // stopping_ is checked between chunks, and the destructor's shutdown makes send fail, so
      // either one ends the loop.
      while (open) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          if (stopping_) break;
        }
        open = send_all(fd, answer.body);
      }
    } else {
      send_all(fd, answer.head);
      send_all(fd, answer.body);
      // The full declared body is sent, yet the connection stays open until the destructor.
      if (answer.stall == Stall::kAfterHead) pause({}, true);
    }
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Erased under the lock before the close, so the destructor never shuts down a descriptor number
  // that was closed and then reused.
  open_fds_.erase(fd);
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

}  // namespace quorvel::testing
