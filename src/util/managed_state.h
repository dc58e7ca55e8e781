// Values kept for the life of the process, one per type and found by their
// type: the shell's state container. It knows nothing of the types it keeps.
//
// Filled on the main thread before the shell runs and never changed after,
// so any thread may read it without a lock.
#ifndef QUORVEL_UTIL_MANAGED_STATE_H_
#define QUORVEL_UTIL_MANAGED_STATE_H_

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace quorvel {

class ManagedState {
 public:
  ManagedState() = default;
  ManagedState(const ManagedState&) = delete;
  ManagedState& operator=(const ManagedState&) = delete;

  // Keeps `value` as the one T. False, keeping the first, when a T is
  // already managed.
  template <typename T>
  bool manage(std::unique_ptr<T> value) {
    auto [it, added] = values_.try_emplace(std::type_index(typeid(T)));
    if (added) it->second = std::shared_ptr<T>(std::move(value));
    return added;
  }

  // The managed T, or null when none is.
  template <typename T>
  T* find() const {
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // The managed T. Its absence is a programming error, never an answer to
  // a caller: the program registers every state before it serves a call.
  template <typename T>
  T& get() const {
    T* value = find<T>();
    if (value == nullptr) {
      std::fprintf(stderr, "managed state: no %s was managed\n", typeid(T).name());
      std::abort();
    }
    return *value;
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace quorvel

#endif  // QUORVEL_UTIL_MANAGED_STATE_H_
