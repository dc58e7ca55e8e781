/*
 * Holds answer bodies in a map from a random hex token to the body and the time it was kept. A
 * running byte total, bounded by max_bytes_, is kept beside the map, and one mutex guards both.
 * keep adds a body, take hands one out once, expire drops those older than kAnswerMaxAge, and
 * clear drops all.
 */
#include "bridge/answer_bodies.h"

#include "bridge/invoke_key.h"

namespace quorvel {

std::optional<std::string> AnswerBodies::keep(std::string body, Clock::time_point now) {
  auto token = random_hex(16);
  if (!token) return std::nullopt;
  std::lock_guard lock(mutex_);
  // Compares the size with the room left rather than adding it to bytes_, so the sum cannot
  // overflow.
  if (body.size() > max_bytes_ - bytes_) return std::nullopt;
  bytes_ += body.size();
  kept_.insert_or_assign(*token, Kept{std::move(body), now});
  return std::move(token).value();
}

std::optional<std::string> AnswerBodies::take(std::string_view token, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = kept_.find(token);
  if (it == kept_.end()) return std::nullopt;
  Kept kept = std::move(it->second);
  kept_.erase(it);
  bytes_ -= kept.body.size();
  if (now - kept.since > kAnswerMaxAge) return std::nullopt;
  return std::move(kept.body);
}

void AnswerBodies::clear() {
  // Declared before the lock, so the swapped-out bodies are freed after the mutex is released.
  std::map<std::string, Kept, std::less<>> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(kept_);
  bytes_ = 0;
}

bool AnswerBodies::expire(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  for (auto it = kept_.begin(); it != kept_.end();) {
    if (now - it->second.since > kAnswerMaxAge) {
      bytes_ -= it->second.body.size();
      it = kept_.erase(it);
    } else {
      ++it;
    }
  }
  return !kept_.empty();
}

size_t AnswerBodies::kept_bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace quorvel
