#include "updater/installer_launch.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace quorvel {

Result<void, std::string> start_detached(const std::filesystem::path& program,
                                         const std::vector<std::string>& args) {
  // Everything the children need is prepared before fork: after it, only
  // async-signal-safe calls.
  std::vector<std::string> texts{program.string()};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& t : texts) argv.push_back(t.data());
  argv.push_back(nullptr);

  int report[2];  // the grandchild writes errno here when exec fails
  if (::pipe2(report, O_CLOEXEC) != 0)
    return Err("cannot start the installer: " + std::string(std::strerror(errno)));
  const pid_t child = ::fork();
  if (child < 0) {
    const int e = errno;
    ::close(report[0]);
    ::close(report[1]);
    return Err("cannot start the installer: " + std::string(std::strerror(e)));
  }
  if (child == 0) {
    ::close(report[0]);
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
    // Nobody reads what it writes: a pipe of this process whose reader has
    // gone would end it at its first line.
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(null, fd);
    }
    // Descriptors of the window system and the web engine stay here.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    // The window system's signal dispositions are not the installer's.
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(argv[0], argv.data());
    const int e = errno;
    (void)!::write(report[1], &e, sizeof e);
    ::_exit(127);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int exec_errno = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &exec_errno, sizeof exec_errno);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return Err(std::string("cannot start the installer: fork failed"));
  if (got == sizeof exec_errno)
    return Err("cannot start the installer: " + std::string(std::strerror(exec_errno)));
  return {};
}

}  // namespace quorvel
