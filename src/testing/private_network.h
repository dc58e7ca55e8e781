// Test support: a test that runs again in a child process with a network of
// its own, where name lookups go to a name server that never answers (a
// dead name server, a captive portal, a VPN that went down) and nothing of
// the machine's own network or resolver is touched.
//
// The child has private mount and network namespaces: only the loopback
// interface, up, an /etc/resolv.conf (bind-mounted over the machine's, for
// the child alone) naming 127.0.0.1, where SilentNameServer reads every
// query and answers none, and an /etc/hosts (bind-mounted the same way)
// where a few names (answering_name) are 127.0.0.1 without any query. Making them takes root, or a
// machine that allows unprivileged user namespaces (the user is root in one of its own); elsewhere
// the test is skipped with the reason.
//
//   TEST(Suite, Name) {
//     if (!testing::in_private_network()) {
//       auto run = testing::rerun_in_private_network();
//       if (!run.skipped.empty()) GTEST_SKIP() << run.skipped;
//       EXPECT_TRUE(run.passed);
//       return;
//     }
//     testing::SilentNameServer name_server;
//     ...
//   }
#ifndef QUORVEL_TESTING_PRIVATE_NETWORK_H_
#define QUORVEL_TESTING_PRIVATE_NETWORK_H_

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::testing {

// The resolver's own give-up time in the child (glibc: timeout x attempts,
// per address family): far beyond any wait of the tests that use it.
inline constexpr std::chrono::seconds kResolverGivesUpAfter{60};

// Whether this process is the child.
bool in_private_network();

// In the child, names that the hosts file answers with 127.0.0.1: "localhost"
// and kAnsweringNames others, answering_name(0) to answering_name(15).
inline constexpr int kAnsweringNames = 16;
std::string answering_name(int i);

struct PrivateNetworkRun {
  bool passed = false;  // the child ended, and its test passed
  std::string skipped;  // why it could not run here; empty when it ran
};

// Runs the current test again in a child with the private network and waits
// for it, for `limit` at most (then the child is killed and the run fails).
// The child's output goes to this process's output. Call it from the
// parent only; between its fork and its exec the child makes nothing but
// system calls, so the test may have threads of its own.
PrivateNetworkRun rerun_in_private_network(std::chrono::seconds limit = std::chrono::seconds(90));

// What the process holds: its open descriptors (less the one that counts
// them) and its threads, from /proc/self.
size_t open_descriptors();
size_t thread_count();

// In the child: ends its test as skipped, with `reason` passed on to the
// parent, when what it set up does not hold after all.
void skip_private_network(const std::string& reason);

// In the child: the name server of resolv.conf, on 127.0.0.1:53 (UDP). It
// reads every query and never answers, until it is told to answer them all.
class SilentNameServer {
 public:
  SilentNameServer();
  SilentNameServer(const SilentNameServer&) = delete;
  ~SilentNameServer();

  size_t queries() const { return queries_.load(); }
  // From now on every query, those read so far included, is answered at once:
  // no such name (NXDOMAIN). Lookups that waited end.
  void answer_all() { answering_ = true; }

 private:
  struct Query {
    sockaddr_storage from{};
    socklen_t from_size = 0;
    std::string text;
  };
  void read_queries();
  void answer(const Query& query);

  int fd_ = -1;
  std::atomic<size_t> queries_{0};
  std::atomic<bool> answering_{false};
  std::atomic<bool> stopping_{false};
  std::vector<Query> unanswered_;  // the reader's own
  std::thread reader_;
};

}  // namespace quorvel::testing

#endif  // QUORVEL_TESTING_PRIVATE_NETWORK_H_
