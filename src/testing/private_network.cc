/*
 * Reruns the current gtest test in a forked child that execs this same binary inside new mount and
 * network namespaces, adding a user namespace when plain unshare is refused. The child gets its
 * own resolv.conf and hosts, bind-mounted over /etc. The parent writes both files into a temporary
 * folder and builds every string the child needs before forking. It then reads a close-on-exec
 * pipe that reports a failed setup or exec, and polls for the child's exit. The folder's path
 * travels in the child's environment: in_private_network tests for it, and skip_private_network
 * uses it to hand a reason back through a file. In the child, SilentNameServer's single reader
 * thread owns the socket and the held queries.
 */
#include "testing/private_network.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "testing/temp_dir.h"

extern char** environ;

namespace quorvel::testing {
namespace {

// Set in the child's environment: the parent's folder for this run.
constexpr const char* kRunFolder = "QUORVEL_PRIVATE_NETWORK";

// The child's environment: the parent's, without proxies (a lookup would go
// to the proxy instead) or test sharding (the child runs one test), with the
// run's folder.
std::vector<std::string> child_environment(const std::string& folder) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    std::string name(text.substr(0, text.find('=')));
    // Names are compared lowercased, so HTTPS_PROXY, https_proxy and GTEST_SHARD_INDEX are all
    // dropped; an inherited QUORVEL_PRIVATE_NETWORK entry is dropped too, leaving the one added
    // below as the only one.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.ends_with("_proxy") || name.starts_with("gtest_shard_") ||
        text.starts_with(kRunFolder)) {
      continue;
    }
    env.emplace_back(text);
  }
  env.push_back(std::string(kRunFolder) + "=" + folder);
  return env;
}

// Between fork and exec only system calls are made.
bool write_whole(const char* path, const std::string& text) {
  // Uses open and write directly, without allocating. The text goes in a single write, and a short
  // write counts as failure, since the kernel takes an id map file whole.
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// The user's own ids as root of a user namespace.
struct IdMaps {
  // Maps id 0 inside the new user namespace to the caller's id, one id wide.
  std::string uid = "0 " + std::to_string(::getuid()) + " 1";
  std::string gid = "0 " + std::to_string(::getgid()) + " 1";
};

// Gives the step that failed, or nullptr.
const char* enter_private_network(const char* resolv_conf, const char* hosts, const IdMaps& ids) {
  // Plain unshare succeeds only with privilege. EPERM means there is none, and the retry adds a
  // user namespace in which the caller is root and may make the other two.
  if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) {
    // Without root, in a user namespace of its own, where the user is root.
    if (errno != EPERM || ::unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET) != 0) {
      return "unshare(CLONE_NEWNS | CLONE_NEWNET)";
    }
    // An unprivileged process must deny setgroups before it may write gid_map, so the order of
    // these three writes matters.
    if (!write_whole("/proc/self/setgroups", "deny") ||
        !write_whole("/proc/self/uid_map", ids.uid) ||
        !write_whole("/proc/self/gid_map", ids.gid)) {
      return "writing the user namespace's id maps";
    }
  }
  // Nothing mounted here may reach the machine's own mount table.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return "mount --make-rprivate /";
  }
  if (::mount(resolv_conf, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
    return "mount --bind over /etc/resolv.conf";
  }
  if (::mount(hosts, "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
    return "mount --bind over /etc/hosts";
  }
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "socket";
  ifreq lo{};
  std::memcpy(lo.ifr_name, "lo", 3);
  if (::ioctl(fd, SIOCGIFFLAGS, &lo) != 0) return "ip link show lo";
  lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP);
  if (::ioctl(fd, SIOCSIFFLAGS, &lo) != 0) return "ip link set lo up";
  ::close(fd);
  return nullptr;
}

size_t entries_of(const char* folder) {
  DIR* dir = ::opendir(folder);
  if (dir == nullptr) return 0;
  size_t n = 0;
  // Skips every name starting with '.', which drops . and ..; a folder that cannot be opened
  // counts as empty.
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++n;
  }
  ::closedir(dir);
  return n;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

bool in_private_network() { return std::getenv(kRunFolder) != nullptr; }

size_t open_descriptors() { return entries_of("/proc/self/fd") - 1; }
size_t thread_count() { return entries_of("/proc/self/task"); }

std::string answering_name(int i) { return "host-" + std::to_string(i) + ".answers.test"; }

PrivateNetworkRun rerun_in_private_network(std::chrono::seconds limit) {
  PrivateNetworkRun run;
  TempDir folder;
  const std::string resolv_conf = (folder.path() / "resolv.conf").string();
  {
    std::ofstream out(resolv_conf);
    // 30 s per try times 2 tries gives one lookup 60 s, matching kResolverGivesUpAfter.
    out << "nameserver 127.0.0.1\noptions timeout:30 attempts:2\n";
  }
  const std::string hosts = (folder.path() / "hosts").string();
  {
    std::ofstream out(hosts);
    out << "127.0.0.1 localhost\n";
    for (int i = 0; i < kAnsweringNames; ++i) out << "127.0.0.1 " << answering_name(i) << "\n";
  }
  // Must run inside a test body, since current_test_info is null outside one; the filter makes the
  // child run only this test.
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  // Everything the child uses, the id maps included, is built before fork, so that the child makes
  // only system calls.
  const std::vector<std::string> env = child_environment(folder.path().string());
  std::vector<char*> envp;
  for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const IdMaps ids;
  // In the child this still names the same binary, since fork keeps the executable.
  char self[] = "/proc/self/exe";
  char* argv[] = {self, const_cast<char*>(filter.c_str()), nullptr};

  // The child writes the step that failed here; the pipe closes unread when
  // its exec succeeds.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::close(report[0]);
    const char* failed = enter_private_network(resolv_conf.c_str(), hosts.c_str(), ids);
    if (failed == nullptr) {
      ::execve(self, argv, envp.data());
      failed = "execve /proc/self/exe";
    }
    // errno is saved before the writes can change it. The report is the int first, then the step's
    // text; exit code 127 ends the child.
    const int error = errno;
    (void)!::write(report[1], &error, sizeof error);
    (void)!::write(report[1], failed, std::strlen(failed));
    ::_exit(127);
  }
  ::close(report[1]);
  std::string failure;
  int error = 0;
  char buffer[256];
  ssize_t n;
  // Reads until EOF, which comes once the child's write end closes, by a successful exec or by
  // exit. An empty result means exec succeeded.
  while ((n = ::read(report[0], buffer, sizeof buffer)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    failure.append(buffer, static_cast<size_t>(n));
  }
  ::close(report[0]);
  // Splits off the leading errno; with fewer bytes than an int, error stays 0.
  if (failure.size() >= sizeof error) {
    std::memcpy(&error, failure.data(), sizeof error);
    failure.erase(0, sizeof error);
  }

  int status = 0;
  const auto give_up = std::chrono::steady_clock::now() + limit;
  pid_t ended = 0;
  while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < give_up) {
    ::usleep(20'000);
  }
  // On timeout the child is killed and reaped. passed stays false and skipped stays empty, so the
  // caller reports a failure.
  if (ended == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ADD_FAILURE() << "the test in the private network did not end within " << limit.count()
                  << " s";
    return run;
  }
  if (!failure.empty()) {
    run.skipped = "a private network namespace cannot be made here (" + failure +
                  ": " + std::strerror(error) + ")";
    return run;
  }
  // The file exists only if the child called skip_private_network; otherwise the read gives an
  // empty string. A skipped child may still exit 0, so callers check skipped first.
  run.skipped = read_file(folder.path() / "skipped");
  // A child ended by a signal, or exiting with a non-zero code, counts as not passed.
  run.passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

void skip_private_network(const std::string& reason) {
  const char* folder = std::getenv(kRunFolder);
  // Outside the child there is no folder, so nothing happens. The child writes into the parent's
  // temporary folder, since only the two /etc files are mounted over.
  if (folder == nullptr) return;
  std::ofstream(std::filesystem::path(folder) / "skipped") << reason;
}

SilentNameServer::SilentNameServer() {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(53);
  // Port 53 is below 1024, so binding needs privilege; a failed socket or bind throws before the
  // reader thread starts.
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error(std::string("cannot listen on 127.0.0.1:53: ") +
                             std::strerror(errno));
  }
  reader_ = std::thread([this] { read_queries(); });
}

SilentNameServer::~SilentNameServer() {
  // The reader sees stopping_ within one 50 ms poll timeout. fd_ is closed only after the join, so
  // the reader never uses a closed descriptor.
  stopping_ = true;
  reader_.join();
  ::close(fd_);
}

void SilentNameServer::read_queries() {
  // Far above what any test asks: the queries kept for a later answer are bounded.
  constexpr size_t kMaxKept = 100'000;
  char buffer[1500];
  while (!stopping_) {
    // Checked on every pass, so after answer_all the held queries are answered within one poll
    // timeout, even when no new query arrives.
    if (answering_) {
      for (const Query& query : unanswered_) answer(query);
      unanswered_.clear();
    }
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, 50) <= 0) continue;
    Query query;
    query.from_size = sizeof query.from;
    const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&query.from), &query.from_size);
    if (n <= 0) continue;
    // Every query read is counted, including those dropped once kMaxKept are held.
    ++queries_;
    query.text.assign(buffer, static_cast<size_t>(n));
    if (answering_) {
      answer(query);
    } else if (unanswered_.size() < kMaxKept) {
      unanswered_.push_back(std::move(query));
    }
  }
}

void SilentNameServer::answer(const Query& query) {
  // The query itself, its question kept, made an answer: QR set, RA set,
  // RCODE 3 (no such name).
  if (query.text.size() < 12) return;
  std::string reply = query.text;
  // Byte 2 keeps the query's opcode and recursion-desired bits, while byte 3 is replaced whole.
  // Send errors are ignored.
  reply[2] = static_cast<char>(reply[2] | 0x80);
  reply[3] = static_cast<char>(0x80 | 3);
  (void)::sendto(fd_, reply.data(), reply.size(), MSG_DONTWAIT,
                 reinterpret_cast<const sockaddr*>(&query.from), query.from_size);
}

}  // namespace quorvel::testing
