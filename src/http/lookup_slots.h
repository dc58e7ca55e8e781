// The name lookups under way at once, counted by host name, within a bound
// in all and one for each name. A lookup whose name server never answers
// keeps a thread and two descriptors until the system's resolver gives up,
// long after its request has ended: unbounded, such lookups would take the
// process's threads and descriptors, and every request after them would
// fail. Not part of the module's contract; NetworkLoop's, on its thread only.
#ifndef QUORVEL_HTTP_LOOKUP_SLOTS_H_
#define QUORVEL_HTTP_LOOKUP_SLOTS_H_

#include <cstddef>
#include <string>
#include <unordered_map>

namespace quorvel {

class LookupSlots {
 public:
  LookupSlots(size_t max_in_all, size_t max_per_host)
      : max_in_all_(max_in_all), max_per_host_(max_per_host) {}

  // Whether a lookup of `host` may start now; one that may is counted until
  // release(host).
  bool take(const std::string& host);
  void release(const std::string& host);
  // Whether a slot was given back since the last call: a request waiting
  // for one may now get it.
  bool freed();
  // Why a lookup of `host` cannot start now ("8 lookups of h have not
  // answered", "32 lookups have not answered"); empty when it can.
  std::string why_waiting(const std::string& host) const;

  size_t under_way() const { return in_all_; }

 private:
  size_t max_in_all_;
  size_t max_per_host_;
  size_t in_all_ = 0;
  std::unordered_map<std::string, size_t> per_host_;
  bool freed_ = false;
};

}  // namespace quorvel

#endif  // QUORVEL_HTTP_LOOKUP_SLOTS_H_
