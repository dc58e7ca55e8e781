// The bodies of large answers, kept until the page fetches them.
//
// An answer whose JSON text is longer than kFetchedAnswerLimit does not
// travel inside its answer script: the script hands the page a one-time
// token, and the page fetches the body from the program's own scheme at
// kAnswerPath + token, which the engine reads straight into JSON.parse
// (docs/page-bridge.md, "Large answers"). A body is given out once, and
// kept at most kAnswerMaxAge: the page fetches it as soon as the script
// runs, and a page that went away never does.
//
// Threads: keep() runs on the thread that answers a call (the main thread
// or a worker); take(), clear() and expire() on the main thread. Every
// method is safe on any thread.
#ifndef QUORVEL_BRIDGE_ANSWER_BODIES_H_
#define QUORVEL_BRIDGE_ANSWER_BODIES_H_

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// Answers above this many bytes of JSON text are fetched by the page.
inline constexpr size_t kFetchedAnswerLimit = 256 * 1024;

// Where the page fetches a body: the built-in origin's path, then the token.
inline constexpr std::string_view kAnswerPath = "/.quorvel/answer/";

// How long an unfetched body is kept, and how many bytes all kept bodies
// may hold together (an answer past that travels inside its script).
inline constexpr std::chrono::seconds kAnswerMaxAge{60};
inline constexpr size_t kAnswerMaxKeptBytes = size_t{1} << 30;

class AnswerBodies {
 public:
  using Clock = std::chrono::steady_clock;

  explicit AnswerBodies(size_t max_kept_bytes = kAnswerMaxKeptBytes) : max_bytes_(max_kept_bytes) {}

  // Keeps `body` under a fresh token of 32 hexadecimal digits drawn from
  // the operating system, which it returns. None when no random bytes came
  // or the bodies kept would pass the bound: the caller then sends the
  // answer another way.
  std::optional<std::string> keep(std::string body, Clock::time_point now = Clock::now());

  // The body kept under `token`, removed; none for an unknown, taken or
  // expired token.
  std::optional<std::string> take(std::string_view token, Clock::time_point now = Clock::now());

  // Drops every body (the page that would fetch them is gone).
  void clear();

  // Drops the bodies kept longer than kAnswerMaxAge; true while any remain.
  bool expire(Clock::time_point now = Clock::now());

  size_t kept_bytes() const;

 private:
  struct Kept {
    std::string body;
    Clock::time_point since;
  };
  const size_t max_bytes_;
  mutable std::mutex mutex_;
  std::map<std::string, Kept, std::less<>> kept_;  // guarded by mutex_
  size_t bytes_ = 0;                               // guarded by mutex_
};

}  // namespace quorvel

#endif  // QUORVEL_BRIDGE_ANSWER_BODIES_H_
