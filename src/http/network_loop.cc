#include "http/network_loop.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <unordered_map>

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

}  // namespace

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
    call_back(done, Err(HttpError{HttpStage::kClient, "builder error", "",
                                  "cannot create the network loop"}));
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
  std::unordered_map<TransferId, Pending> running;
  std::unordered_map<Transfer*, TransferId> ids;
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
        Transfer* t = pending.transfer.get();
        CURLMcode code = curl_multi_add_handle(multi, t->handle());
        if (code != CURLM_OK) {
          call_back(pending.done, Err(HttpError{HttpStage::kClient, "builder error", "",
                                                curl_multi_strerror(code)}));
          continue;
        }
        ids.emplace(t, pending.id);
        running.emplace(pending.id, std::move(pending));
      }
      for (TransferId id : cancelled) {
        auto found = running.find(id);
        if (found == running.end()) continue;
        Pending pending = std::move(found->second);
        running.erase(found);
        ids.erase(pending.transfer.get());
        curl_multi_remove_handle(multi, pending.transfer->handle());
        call_back(pending.done, Err(pending.transfer->cancelled()));
      }

      int still_running = 0;
      curl_multi_perform(multi, &still_running);
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
        const CURLcode result = msg->data.result;
        curl_multi_remove_handle(multi, msg->easy_handle);
        auto id = ids.find(t);
        if (id == ids.end()) continue;
        auto found = running.find(id->second);
        if (found == running.end()) {
          ids.erase(id);
          continue;
        }
        std::optional<HttpResult> outcome;
        try {
          outcome = t->finish(result);
        } catch (const std::exception& e) {
          // Its caller is answered all the same.
          outcome = Err(HttpError{HttpStage::kClient, "builder error", "", e.what()});
        }
        if (!outcome) {
          // A redirect: the same transfer goes on to its target.
          const CURLMcode code = curl_multi_add_handle(multi, t->handle());
          if (code == CURLM_OK) continue;
          outcome = Err(HttpError{HttpStage::kClient, "builder error", "",
                                  curl_multi_strerror(code)});
        }
        ids.erase(id);
        Pending pending = std::move(found->second);
        running.erase(found);
        call_back(pending.done, std::move(*outcome));
      }
      // libcurl does not count the time limit of a transfer that waits for a
      // free connection: every limit is kept here as well.
      const auto now = Transfer::Clock::now();
      auto wait = std::chrono::milliseconds(1000);
      for (auto it = running.begin(); it != running.end();) {
        const auto deadline = it->second.transfer->deadline();
        if (deadline && *deadline <= now) {
          Pending pending = std::move(it->second);
          it = running.erase(it);
          ids.erase(pending.transfer.get());
          curl_multi_remove_handle(multi, pending.transfer->handle());
          call_back(pending.done, Err(pending.transfer->timed_out()));
          continue;
        }
        if (deadline) {
          wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*deadline - now));
        }
        ++it;
      }
      // Sleeps until a socket is ready, a timer is due or start() wakes it.
      curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    } catch (const std::exception& e) {
      error_line(std::string("network thread: ") + e.what());
    } catch (...) {
      error_line("network thread: unknown failure");
    }
  }
  for (auto& [id, pending] : running) curl_multi_remove_handle(multi, pending.transfer->handle());
}

}  // namespace quorvel
