#include "http/network_loop.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <unordered_map>

#include "http/lookup_slots.h"
#include "http/transfer.h"
#include "util/console.h"

namespace quorvel {
namespace {

CURLM* as_multi(void* multi) { return static_cast<CURLM*>(multi); }

// A callback that throws must not end the network thread.
void call_back(HttpCallback& done, HttpResult result) {
  try {
    done(std::move(result));
  } catch (const std::exception& e) {
    error_line(std::string("request callback failed: ") + e.what());
  } catch (...) {
    error_line("request callback failed");
  }
}

HttpError builder_error(const char* cause) {
  return HttpError{HttpStage::kClient, "builder error", "", cause};
}

}  // namespace

// Every transfer the network thread holds, from its start until libcurl has
// let go of it: running in the multi handle, waiting for a lookup slot, or
// draining (answered during its name lookup, kept in the multi handle until
// the lookup ends so that the lookup stays counted). Network thread only.
class NetworkLoop::Transfers {
 public:
  explicit Transfers(CURLM* multi) : multi_(multi), lookups_(kMaxLookups, kMaxHostLookups) {}
  Transfers(const Transfers&) = delete;
  Transfers& operator=(const Transfers&) = delete;
  // Transfers still running are dropped without calling back.
  ~Transfers() {
    for (auto& [t, entry] : entries_) {
      if (entry.where == Where::kMulti || entry.where == Where::kDraining) {
        curl_multi_remove_handle(multi_, t->handle());
      }
    }
  }

  void start(Pending pending) {
    Transfer* t = pending.transfer.get();
    t->count_lookups_in(&lookups_);
    unanswered_.emplace(pending.id, t);
    Entry& entry = entries_[t];
    entry.id = pending.id;
    entry.transfer = std::move(pending.transfer);
    entry.done = std::move(pending.done);
    add(entry);
  }

  void cancel(TransferId id) {
    auto found = unanswered_.find(id);
    if (found != unanswered_.end()) answer(found->second, Err(found->second->cancelled()));
  }

  // Lets libcurl go on, then answers the transfers it has ended.
  void perform() {
    int still_running = 0;
    curl_multi_perform(multi_, &still_running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
      if (msg->msg == CURLMSG_DONE) ended(msg->easy_handle, msg->data.result);
    }
    if (lookups_.freed()) admit_waiting();
  }

  // Ends the transfers whose limit has run out; gives the time until the
  // next limit runs out, a second at most.
  std::chrono::milliseconds end_overdue() {
    const auto now = Transfer::Clock::now();
    auto wait = std::chrono::milliseconds(1000);
    std::vector<Transfer*> overdue;
    for (const auto& [t, entry] : entries_) {
      if (entry.where == Where::kDraining) continue;
      std::optional<Transfer::Clock::time_point> limit = t->deadline();
      if (auto connect = t->connect_deadline(); connect && (!limit || *connect < *limit)) {
        limit = connect;
      }
      if (!limit) continue;
      if (*limit <= now) {
        overdue.push_back(t);
      } else {
        wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*limit - now));
      }
    }
    for (Transfer* t : overdue) {
      const bool waiting = entries_.at(t).where == Where::kWaiting;
      answer(t, Err(waiting ? t->timed_out_waiting_for_lookup() : t->timed_out()));
    }
    if (lookups_.freed()) admit_waiting();
    return wait;
  }

 private:
  enum class Where {
    kOut,       // in no queue: being started, or between two hops
    kMulti,     // in the multi handle
    kWaiting,   // waiting for a lookup slot (in waiting_)
    kDraining,  // answered; in the multi handle until its lookup ends
  };
  struct Entry {
    TransferId id = 0;
    std::unique_ptr<Transfer> transfer;
    HttpCallback done;
    Where where = Where::kOut;
  };

  void add(Entry& entry) {
    const CURLMcode code = curl_multi_add_handle(multi_, entry.transfer->handle());
    if (code != CURLM_OK) {
      return answer(entry.transfer.get(), Err(builder_error(curl_multi_strerror(code))));
    }
    entry.where = Where::kMulti;
  }

  // Answers the transfer and lets it go; one in its name lookup drains.
  void answer(Transfer* t, HttpResult result) {
    auto found = entries_.find(t);
    if (found == entries_.end()) return;
    Entry& entry = found->second;
    unanswered_.erase(entry.id);
    HttpCallback done = std::move(entry.done);
    if (entry.where == Where::kMulti && t->looking_up()) {
      t->drain();
      entry.where = Where::kDraining;
    } else {
      if (entry.where == Where::kMulti) curl_multi_remove_handle(multi_, t->handle());
      entries_.erase(found);
    }
    call_back(done, std::move(result));
  }

  // libcurl has ended the current hop of the transfer with `code`.
  void ended(CURL* easy, CURLcode code) {
    Transfer* t = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
    curl_multi_remove_handle(multi_, easy);
    auto found = entries_.find(t);
    if (found == entries_.end()) return;
    Entry& entry = found->second;
    t->hop_ended();
    if (entry.where == Where::kDraining) {
      // Its lookup has ended.
      entries_.erase(found);
      return;
    }
    entry.where = Where::kOut;
    if (t->waits_for_lookup()) {
      entry.where = Where::kWaiting;
      waiting_.push_back(entry.id);
      return;
    }
    std::optional<HttpResult> outcome;
    try {
      outcome = t->finish(code);
    } catch (const std::exception& e) {
      // Its caller is answered all the same.
      outcome = Err(builder_error(e.what()));
    }
    // None: a redirect, and the same transfer goes on to its target.
    if (!outcome) return add(entry);
    answer(t, std::move(*outcome));
  }

  // Gives the slots freed to the transfers that wait for them, in turn.
  void admit_waiting() {
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      auto found = unanswered_.find(*it);
      if (found == unanswered_.end()) {
        it = waiting_.erase(it);  // answered meanwhile
        continue;
      }
      Transfer* t = found->second;
      if (!t->reserve_lookup()) {
        ++it;
        continue;
      }
      it = waiting_.erase(it);
      add(entries_.at(t));
    }
  }

  CURLM* multi_;
  LookupSlots lookups_;
  std::unordered_map<Transfer*, Entry> entries_;
  std::unordered_map<TransferId, Transfer*> unanswered_;
  std::deque<TransferId> waiting_;  // in the order they came to wait
};

NetworkLoop::NetworkLoop() {
  ensure_curl_initialised();
  multi_ = curl_multi_init();
  if (multi_ != nullptr) {
    curl_multi_setopt(as_multi(multi_), CURLMOPT_MAX_TOTAL_CONNECTIONS, kMaxConnections);
    curl_multi_setopt(as_multi(multi_), CURLMOPT_MAX_HOST_CONNECTIONS, kMaxHostConnections);
  }
}

NetworkLoop::~NetworkLoop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake();
  if (thread_.joinable()) thread_.join();
  incoming_.clear();
  if (multi_ != nullptr) curl_multi_cleanup(as_multi(multi_));
}

void NetworkLoop::wake() {
  if (multi_ != nullptr) curl_multi_wakeup(as_multi(multi_));
}

TransferId NetworkLoop::start(HttpRequest request, HttpCallback done) {
  const TransferId id = next_id_.fetch_add(1);
  auto transfer = Transfer::create(std::move(request));
  if (!transfer) {
    call_back(done, Err(std::move(transfer).error()));
    return id;
  }
  if (multi_ == nullptr) {
    call_back(done, Err(builder_error("cannot create the network loop")));
    return id;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    incoming_.push_back({id, std::move(transfer).value(), std::move(done)});
  }
  wake();
  return id;
}

void NetworkLoop::cancel(TransferId id) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_.push_back(id);
  }
  wake();
}

void NetworkLoop::run() {
  CURLM* multi = as_multi(multi_);
  Transfers transfers(multi);
  for (;;) {
    // Nothing below may end the thread: every request after it would wait
    // for good.
    try {
      std::vector<Pending> added;
      std::vector<TransferId> cancelled;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) break;
        added.swap(incoming_);
        cancelled.swap(cancelled_);
      }
      for (auto& pending : added) {
        if (std::find(cancelled.begin(), cancelled.end(), pending.id) != cancelled.end()) {
          call_back(pending.done, Err(pending.transfer->cancelled()));
          continue;
        }
        transfers.start(std::move(pending));
      }
      for (TransferId id : cancelled) transfers.cancel(id);
      transfers.perform();
      const std::chrono::milliseconds wait = transfers.end_overdue();
      // Sleeps until a socket is ready, a timer is due or start() wakes it.
      curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    } catch (const std::exception& e) {
      error_line(std::string("network thread: ") + e.what());
    } catch (...) {
      error_line("network thread: unknown failure");
    }
  }
}

}  // namespace quorvel
