/*
 * Counts lookups under way in all and per host name: take admits one only when why_waiting finds
 * neither bound reached, and release gives it back and sets a flag that freed reports once.
 */
#include "http/lookup_slots.h"

namespace quorvel {

bool LookupSlots::take(const std::string& host) {
  if (!why_waiting(host).empty()) return false;
  ++in_all_;
  ++per_host_[host];
  return true;
}

void LookupSlots::release(const std::string& host) {
  auto found = per_host_.find(host);
  if (found == per_host_.end()) return;
  // A name leaves the map when its count reaches zero; a name never taken is ignored.
  if (--found->second == 0) per_host_.erase(found);
  --in_all_;
  freed_ = true;
}

bool LookupSlots::freed() {
  const bool was = freed_;
  freed_ = false;
  return was;
}

std::string LookupSlots::why_waiting(const std::string& host) const {
  auto found = per_host_.find(host);
  if (found != per_host_.end() && found->second >= max_per_host_) {
    return std::to_string(found->second) + " lookups of " + host + " have not answered";
  }
  if (in_all_ >= max_in_all_) return std::to_string(in_all_) + " lookups have not answered";
  return "";
}

}  // namespace quorvel
