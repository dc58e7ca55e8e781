#include "http/network_loop.h"

#include <curl/curl.h>

#include <cstdio>
#include <exception>
#include <string>
#include <unordered_map>

#include "http/transfer.h"

namespace quorvel {
namespace {

CURLM* as_multi(void* multi) { return static_cast<CURLM*>(multi); }

// A callback that throws must not end the network thread.
void call_back(HttpCallback& done, HttpResult result) {
  try {
    done(std::move(result));
  } catch (const std::exception& e) {
    fprintf(stderr, "request callback failed: %s\n", e.what());
  } catch (...) {
    fprintf(stderr, "request callback failed\n");
  }
}

}  // namespace

NetworkLoop::NetworkLoop() {
  ensure_curl_initialised();
  multi_ = curl_multi_init();
}

NetworkLoop::~NetworkLoop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  if (multi_ != nullptr) curl_multi_wakeup(as_multi(multi_));
  if (thread_.joinable()) thread_.join();
  incoming_.clear();
  if (multi_ != nullptr) curl_multi_cleanup(as_multi(multi_));
}

void NetworkLoop::start(HttpRequest request, HttpCallback done) {
  auto transfer = Transfer::create(std::move(request));
  if (!transfer) {
    call_back(done, Err(std::move(transfer).error()));
    return;
  }
  if (multi_ == nullptr) {
    call_back(done, Err(HttpError{HttpStage::kClient, "builder error", "",
                                  "cannot create the network loop"}));
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    incoming_.push_back({std::move(transfer).value(), std::move(done)});
  }
  curl_multi_wakeup(as_multi(multi_));
}

void NetworkLoop::run() {
  CURLM* multi = as_multi(multi_);
  std::unordered_map<Transfer*, Pending> running;
  for (;;) {
    std::vector<Pending> added;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) break;
      added.swap(incoming_);
    }
    for (auto& pending : added) {
      Transfer* t = pending.transfer.get();
      CURLMcode code = curl_multi_add_handle(multi, t->handle());
      if (code != CURLM_OK) {
        call_back(pending.done, Err(HttpError{HttpStage::kClient, "builder error", "",
                                              curl_multi_strerror(code)}));
        continue;
      }
      running.emplace(t, std::move(pending));
    }

    int still_running = 0;
    curl_multi_perform(multi, &still_running);
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
      CURLcode result = msg->data.result;
      curl_multi_remove_handle(multi, msg->easy_handle);
      auto found = running.find(t);
      if (found == running.end()) continue;
      Pending pending = std::move(found->second);
      running.erase(found);
      call_back(pending.done, pending.transfer->finish(result));
    }
    // Sleeps until a socket is ready, a timer is due or start() wakes it.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  for (auto& [t, pending] : running) curl_multi_remove_handle(multi, t->handle());
}

}  // namespace quorvel
