#include "updater/installation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "testing/temp_dir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// The installed tree: the program, its desktop entry, an icon.
void install_tree(const fs::path& prefix) {
  for (const char* file : {"bin/quorvel-pro", "share/applications/com.halvorn.quorvel.desktop",
                           "share/icons/hicolor/32x32/apps/com.halvorn.quorvel.png"}) {
    touch(prefix / file);
  }
}

constexpr uid_t kNobody = 65534;

// Makes `tree` the checking user's, as an installation in the user's own
// folder is.
void own(const fs::path& tree) {
  if (::geteuid() != 0) return;
  ASSERT_EQ(::lchown(tree.c_str(), kNobody, kNobody), 0);
  for (auto& p : fs::recursive_directory_iterator(tree)) {
    ASSERT_EQ(::lchown(p.path().c_str(), kNobody, kNobody), 0);
  }
}

// `check` as a user who is not root, as the program runs: root may write
// anywhere, so a test run as root asks in a child that became "nobody". The
// text of the failure, or "" when it passed.
std::string as_a_user(const std::function<Result<void, std::string>()>& check) {
  if (::geteuid() != 0) {
    auto r = check();
    return r ? "" : r.error();
  }
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    auto r = check();
    const std::string text = r ? "" : r.error();
    (void)!::write(out[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
  return text;
}

TEST(Installation, OnlyAnInstalledCopyThisUserMayReplaceIsUpdated) {
  testing::TempDir dir;
  fs::permissions(dir.path(), fs::perms(0755));  // the child user must reach it
  const fs::path payload = dir.path() / "work/payload";
  install_tree(payload);
  touch(payload / "share/quorvel-pro/new-file");

  struct Case {
    const char* what;
    std::function<fs::path(const fs::path&)> make;  // gives the program's path
    const char* error;                              // a part of the refusal; null: accepted
  } cases[] = {
      {"a good prefix",
       [](const fs::path& root) {
         install_tree(root / "prefix");
         own(root / "prefix");
         return root / "prefix/bin/quorvel-pro";
       },
       nullptr},
      {"a build folder",
       [](const fs::path& root) {
         touch(root / "build/release/quorvel-pro");
         return root / "build/release/quorvel-pro";
       },
       "is not an installed copy"},
      {"a bin folder without the desktop entry",
       [](const fs::path& root) {
         touch(root / "opt/bin/quorvel-pro");
         return root / "opt/bin/quorvel-pro";
       },
       "is not an installed copy"},
      {"a prefix this user may not write",
       [](const fs::path& root) {
         install_tree(root / "usr");
         for (const char* folder : {"usr/bin", "usr/share", "usr/share/applications"})
           fs::permissions(root / folder, fs::perms(0555));
         return root / "usr/bin/quorvel-pro";
       },
       "is not writable by this user"},
      {"a folder where the update has a file",
       [](const fs::path& root) {
         install_tree(root / "local");
         fs::create_directories(root / "local/share/quorvel-pro/new-file/inside");
         own(root / "local");
         return root / "local/bin/quorvel-pro";
       },
       "it is a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path program = c.make(dir.path());
    const std::string error = as_a_user([&]() -> Result<void, std::string> {
      auto installation = find_installation(program);
      if (!installation) return Err(installation.error());
      return check_replaceable(*installation, payload);
    });
    if (c.error == nullptr) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
  // Put back what the children must not keep from the removal.
  for (auto& p : fs::recursive_directory_iterator(dir.path())) {
    if (p.is_directory()) fs::permissions(p.path(), fs::perms(0755));
  }
}

// The payload's files need their whole size free beside the installed ones:
// a file larger than the free space (sparse, so that it costs nothing here)
// is refused with both sizes; one that fits is accepted.
TEST(Installation, AnUpdateLargerThanTheFreeSpaceIsRefused) {
  testing::TempDir dir;
  install_tree(dir.path() / "prefix");
  auto installation = find_installation(dir.path() / "prefix/bin/quorvel-pro");
  ASSERT_TRUE(installation) << installation.error();
  const fs::path payload = dir.path() / "work/payload";
  install_tree(payload);
  EXPECT_TRUE(check_free_space(*installation, payload));

  struct statvfs vfs {};
  ASSERT_EQ(::statvfs((dir.path() / "prefix/bin").c_str(), &vfs), 0);
  // Well past what is free, however the free space moves while the test runs.
  const uint64_t free = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  std::error_code ec;
  fs::resize_file(payload / "bin/quorvel-pro", free + (uint64_t{4} << 30), ec);
  if (ec) GTEST_SKIP() << "no sparse file of " << free << " bytes here: " << ec.message();
  auto refused = check_free_space(*installation, payload);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("not enough free space for the update on the file system of " +
                                 (dir.path() / "prefix").string()),
            std::string::npos)
      << refused.error();
  for (const char* part : {": it needs ", " GB, ", " are free"})
    EXPECT_NE(refused.error().find(part), std::string::npos) << refused.error();
}

}  // namespace
}  // namespace quorvel
