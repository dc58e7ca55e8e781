// One request's libcurl easy handle, set up from its HttpRequest, and what it
// gathers; it follows the request's redirects itself, one hop after the
// other on the same handle. Used by NetworkLoop on its thread; not part of
// the module's contract.
#ifndef QUORVEL_HTTP_TRANSFER_H_
#define QUORVEL_HTTP_TRANSFER_H_

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "http/http_types.h"
#include "http/http_url.h"
#include "util/result.h"

namespace quorvel {

class LookupSlots;

class Transfer {
 public:
  using Clock = std::chrono::steady_clock;

  // Checks the request's URL and sets up a handle for it. A URL that cannot
  // be sent fails at the send stage ("builder error"), anything else that
  // stops the set-up at the client stage. The time limit counts from here.
  static Result<std::unique_ptr<Transfer>, HttpError> create(HttpRequest request);
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer();

  CURL* handle() const { return easy_; }
  // When the request's total limit runs out; none without one. The loop
  // keeps every limit itself, libcurl none that could end a transfer during
  // its name lookup: it would leave the lookup's thread behind, uncounted
  // (and libcurl does not count the limit of a transfer that waits for a
  // free connection).
  std::optional<Clock::time_point> deadline() const { return deadline_; }
  // When the request's connection limit runs out for the current hop (its
  // name lookup and a wait for one included); none without one, or once the
  // hop is connected.
  std::optional<Clock::time_point> connect_deadline() const;

  // Its name lookups, counted in `slots` (the loop's, which outlive it).
  // Every hop's lookup of a host name takes a slot when it starts and gives
  // it back when it ends; a hop that finds no slot free ends before its
  // lookup (waits_for_lookup) and is added again once it has one
  // (reserve_lookup). A host that is an address takes none.
  void count_lookups_in(LookupSlots* slots) { slots_ = slots; }
  bool waits_for_lookup() const { return waits_for_lookup_; }
  // Takes a slot for the hop that waits, before it is added again; false
  // while none is free.
  bool reserve_lookup();
  // Why the hop still waits for a lookup ("8 lookups of h have not answered").
  std::string why_waiting() const;
  // Whether a lookup of the hop holds a slot: removing the handle now would
  // leave the lookup's thread running (CURLOPT_QUICK_EXIT), uncounted.
  bool looking_up() const { return slot_held_; }
  // Once it has been answered while looking_up(): the hop makes no
  // connection after its lookup, and ends; the loop drops it then.
  void drain() { draining_ = true; }
  // libcurl has ended the hop: a slot still held is given back.
  void hop_ended() { give_back_slot(); }
  // The outcome once libcurl has ended the current hop with `code`; none when
  // the hop ended at a redirect that is followed: the handle is then set up
  // for the redirect's target and must be added to the loop again.
  std::optional<HttpResult> finish(CURLcode code);
  // The outcome of a transfer ended by HttpTransport::cancel.
  HttpError cancelled() const;
  // The outcome of a transfer ended at its deadline.
  HttpError timed_out() const;
  // The same for one that waited for a lookup slot until then.
  HttpError timed_out_waiting_for_lookup() const;

 private:
  explicit Transfer(HttpRequest request);
  // Sets the handle up for the current hop: its URL, method, body, headers
  // and what is left of the time limit.
  std::optional<HttpError> set_up_hop();
  // Goes on to the Location of the head just received.
  std::optional<HttpError> follow_redirect();
  // libcurl's callbacks: none lets an exception out, and each ends the
  // transfer (by returning less than it was given) once the fault is set.
  static size_t on_header(char* data, size_t size, size_t count, void* self);
  static size_t on_body(char* data, size_t size, size_t count, void* self);
  // Before libcurl starts a name lookup: non-zero makes the hop end at once.
  static int on_lookup_start(void* resolver, void* reserved, void* self);
  // After the lookup, for each connection attempt.
  static curl_socket_t on_open_socket(void* self, curlsocktype purpose, curl_sockaddr* address);
  // Once connected (TLS included), before the request is sent.
  static int on_connected(void* self, char* remote_ip, char* local_ip, int remote_port,
                          int local_port);
  void give_back_slot();
  size_t header_line(std::string_view line);
  size_t body_chunk(const char* data, size_t n);
  bool reads_body() const;  // of the final answer, once its head is in
  std::string fault_cause() const;
  HttpError error(HttpStage stage, const char* kind, std::string cause,
                  HttpFault fault = HttpFault::kNone) const;

  // Its URL as the caller gave it, which errors show; its method, headers
  // and body as the current hop sends them.
  HttpRequest request_;
  HttpUrl url_;                   // the current hop's
  std::string request_line_url_;  // its href without the fragment, as libcurl is given it
  std::optional<Clock::time_point> deadline_;
  Clock::time_point hop_started_;
  bool connected_ = false;  // the current hop's connection is made
  long redirects_ = 0;      // followed so far

  LookupSlots* slots_ = nullptr;
  bool slot_held_ = false;
  std::string slot_host_;          // the host name its slot counts
  bool waits_for_lookup_ = false;  // the hop ended for want of a slot
  bool draining_ = false;
  CURL* easy_ = nullptr;
  curl_slist* header_list_ = nullptr;
  char error_buffer_[CURL_ERROR_SIZE] = {};

  // The latest head of the current hop.
  int status_ = 0;
  std::string location_;  // its first Location that is not blank
  // Its Content-Length; UINT64_MAX for one beyond 64 bits.
  std::optional<uint64_t> declared_length_;
  bool transfer_encoded_ = false;  // a Transfer-Encoding overrides the length
  HttpHeaders headers_;

  bool redirected_ = false;       // the hop ended on purpose at a redirect's head
  bool head_done_ = false;        // the final status line and headers are in
  bool stopped_at_head_ = false;  // ended on purpose after a non-2xx head
  bool head_too_large_ = false;
  size_t header_bytes_ = 0;      // of every hop, bounded
  size_t hop_header_bytes_ = 0;  // of the current hop (1xx heads and trailers too), bounded
  uint64_t dropped_bytes_ = 0;   // body bytes before the final head, bounded
  uint64_t received_ = 0;        // of the final body
  HttpFault fault_ = HttpFault::kNone;
  int sink_errno_ = 0;
  std::string body_;
};

// Initialises libcurl once for the process.
void ensure_curl_initialised();

}  // namespace quorvel

#endif  // QUORVEL_HTTP_TRANSFER_H_
