/*
 * Drives the fs commands end to end through a command table over a temporary tree. It covers byte
 * round trips, making, listing and removing folders, deep trees, links acted on as links, refused
 * paths, the read bound, names that are not text and name lengths. FsRaceTest runs each command
 * over and over while another thread renames folders inside the scope, once with each walker. It
 * checks that no call reads, lists or changes the files kept outside and that no descriptor is
 * left open.
 */
#include "facilities/fs_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "facilities/base64.h"
#include "facilities/test_call.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using ::quorvel::testing::run_command;
using ::quorvel::testing::TempTree;

class FsCommandsTest : public ::testing::Test {
 protected:
  FsCommandsTest() {
    // Only app is made here; Documents is a scope folder that does not exist yet, and outside/
    // lies beyond the scope.
    fs::create_directories(tree_.root() / "app");
    tree_.file("outside/secret.txt", "secret");
    add_fs_commands(table_, std::make_shared<const FsScope>(ScopeFolders{
                                tree_.root() / "app", tree_.root() / "Documents", {}}));
  }

  std::string at(const std::string& rel) const { return (tree_.root() / rel).string(); }
  CommandResult fs_call(const std::string& op, Json args) {
    return run_command(table_, "plugin:fs|" + op, std::move(args));
  }
  // ok and fails record a test failure on the wrong outcome but still return a value, so the test
  // goes on past it.
  Json ok(const std::string& op, Json args) {
    auto r = fs_call(op, std::move(args));
    EXPECT_TRUE(r.ok()) << op << ": " << (r.ok() ? "" : r.error());
    return r.ok() ? *r : Json();
  }
  std::string fails(const std::string& op, Json args) {
    auto r = fs_call(op, std::move(args));
    EXPECT_FALSE(r.ok()) << op;
    return r.ok() ? "" : r.error();
  }

  TempTree tree_;
  CommandTable table_;
};

TEST_F(FsCommandsTest, BytesGoInAndComeBackWhole) {
  // The explicit length keeps the leading NUL and the following bytes, which a C string would cut
  // short.
  const std::string bytes("\0\x01\xff\xfe text é\n", 14);
  EXPECT_EQ(ok("exists", {{"path", at("app/data.bin")}}), false);
  EXPECT_EQ(ok("write_file", {{"path", at("app/data.bin")}, {"data", base64_encode(bytes)}}),
            nullptr);
  EXPECT_EQ(tree_.read("app/data.bin"), bytes);
  EXPECT_EQ(ok("read_file", {{"path", at("app/data.bin")}}), base64_encode(bytes));
  EXPECT_EQ(ok("exists", {{"path", at("app/data.bin")}}), true);

  // A replaced file keeps its mode; a new one gets the umask's.
  ::chmod(at("app/data.bin").c_str(), 0640);
  // The old file was set to 0640, and the rewritten one must still have exactly that mode.
  ok("write_file", {{"path", at("app/data.bin")}, {"data", base64_encode("short")}});
  EXPECT_EQ(tree_.read("app/data.bin"), "short");
  EXPECT_EQ(fs::status(at("app/data.bin")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Under umask 022 the new file is expected as 0644: owner read-write, group and others read.
  const mode_t mask = ::umask(022);
  ok("write_file", {{"path", at("app/new.txt")}, {"data", ""}});
  ::umask(mask);
  EXPECT_EQ(fs::status(at("app/new.txt")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  EXPECT_EQ(tree_.read("app/new.txt"), "");
  // Nothing but the files themselves is left in the folder.
  EXPECT_EQ(ok("read_dir", {{"path", at("app")}}).size(), 2u);
}

TEST_F(FsCommandsTest, FoldersAreMadeListedAndRemoved) {
  // Without recursive, the missing parent a makes mkdir fail; with it, both levels are made, and a
  // second recursive call succeeds because an existing folder is accepted.
  EXPECT_NE(fails("mkdir", {{"path", at("app/a/b")}}).find("No such file or directory"),
            std::string::npos);
  ok("mkdir", {{"path", at("app/a/b")}, {"options", {{"recursive", true}}}});
  ok("mkdir", {{"path", at("app/a/b")}, {"options", {{"recursive", true}}}});  // already there
  // Without recursive, an existing folder is an error, given in the exact "cannot {verb} {path}:
  // {why}" form.
  EXPECT_EQ(fails("mkdir", {{"path", at("app/a/b")}}),
            "cannot create the folder " + at("app/a/b") + ": File exists");
  ok("mkdir", {{"path", at("Documents")}});  // an allowed folder may be made
  tree_.file("app/a/z.txt", "z");
  fs::create_symlink(at("outside"), at("app/a/b/out"));  // dangerous only if followed

  // Entries come sorted by name, each with its kind flags.
  EXPECT_EQ(ok("read_dir", {{"path", at("app/a")}}),
            Json::parse(R"([{"name":"b","isDirectory":true,"isFile":false,"isSymlink":false},
                            {"name":"z.txt","isDirectory":false,"isFile":true,"isSymlink":false}])"));
  EXPECT_NE(fails("read_dir", {{"path", at("app/a/z.txt")}}).find("Not a directory"),
            std::string::npos);
  // A link is listed as what it leads to, as far as the scope reaches.
  fs::create_symlink("../z.txt", at("app/a/b/in"));
  // in resolves inside the scope to z.txt and is a file; out leads outside, so it is reported only
  // as a link, neither file nor folder.
  EXPECT_EQ(ok("read_dir", {{"path", at("app/a/b")}}),
            Json::parse(R"([{"name":"in","isDirectory":false,"isFile":true,"isSymlink":true},
                            {"name":"out","isDirectory":false,"isFile":false,"isSymlink":true}])"));

  // A plain remove of a non-empty folder fails; the recursive one takes the whole tree, unlinking
  // out without following it, so outside/secret.txt stays.
  EXPECT_NE(fails("remove", {{"path", at("app/a")}}).find("Directory not empty"),
            std::string::npos);
  ok("remove", {{"path", at("app/a")}, {"options", {{"recursive", true}}}});
  EXPECT_FALSE(fs::exists(at("app/a")));
  EXPECT_EQ(tree_.read("outside/secret.txt"), "secret");
  EXPECT_EQ(fails("remove", {{"path", at("app/a")}}),
            "cannot remove " + at("app/a") + ": No such file or directory");
  // A recursive that is not a boolean is refused as an invalid options argument that names the
  // command.
  EXPECT_EQ(fails("mkdir", {{"path", at("app/x")}, {"options", {{"recursive", 1}}}}),
            "invalid args `options` for command `plugin:fs|mkdir`: recursive: invalid type: "
            "integer `1`, expected a boolean");
}

// However deep a tree goes (the walk keeps a few folders open), it goes
// whole, its links as links.
TEST_F(FsCommandsTest, ATreeOfAnyDepthIsMadeAndRemovedWhole) {
  // 60 nested levels, far more than FolderTrail::kHeld, so the removal must reopen closed levels
  // on its way back up; the names repeat every 7 levels, d0 to d6.
  std::string deep = "app/t";
  for (int i = 0; i < 60; ++i) deep += "/d" + std::to_string(i % 7);
  ok("mkdir", {{"path", at(deep)}, {"options", {{"recursive", true}}}});
  // Puts a file f in every folder from the deepest one up to app/t, so each level has entries to
  // unlink before the level itself can go.
  for (std::string p = deep; p != "app"; p = fs::path(p).parent_path()) tree_.file(p + "/f", "x");
  // A folder link out at the bottom and a file link near the top: each must go as a link, its
  // target left in place.
  fs::create_directory_symlink(at("outside"), at(deep + "/out"));
  fs::create_symlink(at("outside/secret.txt"), at("app/t/d0/secret"));
  ok("remove", {{"path", at("app/t")}, {"options", {{"recursive", true}}}});
  // symlink_status makes the check fail even if only a dangling link were left at app/t.
  EXPECT_FALSE(fs::exists(fs::symlink_status(at("app/t"))));
  EXPECT_EQ(tree_.read("outside/secret.txt"), "secret");
}

TEST_F(FsCommandsTest, RenameAndRemoveActOnALinkNotOnWhatItLeadsTo) {
  tree_.file("app/target.txt", "kept");
  fs::create_directories(at("Documents"));
  fs::create_symlink(at("app/target.txt"), at("app/link"));
  // rename moves the link itself: app/renamed is still a link, and target.txt keeps its content.
  ok("rename", {{"oldPath", at("app/link")}, {"newPath", at("app/renamed")}});
  EXPECT_TRUE(fs::is_symlink(at("app/renamed")));
  ok("remove", {{"path", at("app/renamed")}});
  EXPECT_FALSE(fs::exists(fs::symlink_status(at("app/renamed"))));
  EXPECT_EQ(tree_.read("app/target.txt"), "kept");
  // A rename from app into Documents crosses two scope folders and is allowed.
  ok("rename", {{"oldPath", at("app/target.txt")}, {"newPath", at("Documents/t.txt")}});
  EXPECT_EQ(ok("read_file", {{"path", at("Documents/t.txt")}}), base64_encode("kept"));
}

TEST_F(FsCommandsTest, RefusedPathsTouchNothing) {
  // A file link and a folder link inside app that lead outside, so that paths which look inside
  // reach out.
  fs::create_symlink(at("outside/secret.txt"), at("app/secret"));
  fs::create_directory_symlink(at("outside"), at("app/out"));
  const std::string secret = at("outside/secret.txt");
  const std::string data = base64_encode("overwritten");
  // Every call here must be refused by the walk: a path outside, links out, a ".." climb, a path
  // with a NUL byte, removing app itself, and renames from outside or of the folder link.
  const std::pair<const char*, Json> calls[] = {
      {"read_file", {{"path", secret}}},
      {"read_file", {{"path", at("app/secret")}}},
      {"write_file", {{"path", at("app/secret")}, {"data", data}}},
      {"write_file", {{"path", at("app/out/secret.txt")}, {"data", data}}},
      {"write_file", {{"path", at("app/../outside/secret.txt")}, {"data", data}}},
      {"write_file", {{"path", std::string("app/x\0", 6)}, {"data", data}}},
      {"exists", {{"path", secret}}},
      {"read_dir", {{"path", at("app/out")}}},
      {"mkdir", {{"path", at("app/out/new")}}},
      {"remove", {{"path", at("app/secret")}}},
      {"remove", {{"path", at("app")}, {"options", {{"recursive", true}}}}},
      {"rename", {{"oldPath", secret}, {"newPath", at("app/stolen.txt")}}},
      {"rename", {{"oldPath", at("app/out")}, {"newPath", at("app/moved")}}},
  };
  for (const auto& [op, args] : calls) {
    const std::string error = fails(op, args);
    EXPECT_TRUE(error.starts_with("path not allowed: ")) << op << " " << args << ": " << error;
  }
  // Afterwards outside is unchanged and app holds only the two links, still links.
  EXPECT_EQ(tree_.read("outside/secret.txt"), "secret");
  const auto names = [&](const std::string& rel) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(at(rel))) out.insert(e.path().filename());
    return out;
  };
  EXPECT_EQ(names("outside"), std::set<std::string>{"secret.txt"});
  EXPECT_EQ(names("app"), (std::set<std::string>{"out", "secret"}));
  EXPECT_TRUE(fs::is_symlink(at("app/secret")));
}

// Only regular files are read, and of a bounded size: a FIFO would wait for a
// writer for good and hold a worker, a device might never end.
TEST_F(FsCommandsTest, OnlyRegularFilesOfBoundedSizeAreRead) {
  // A FIFO, a file one byte over the bound, one exactly at it, and a character device when mknod
  // is permitted.
  ASSERT_EQ(::mkfifo(at("app/pipe").c_str(), 0600), 0);
  // Read past the bound without its bytes on disk.
  tree_.file("app/huge.bin", "");
  fs::resize_file(at("app/huge.bin"), kMaxFsReadBytes + 1);
  tree_.file("app/exact.bin", "");
  fs::resize_file(at("app/exact.bin"), kMaxFsReadBytes);
  // When mknod fails, app/zero does not exist, so the expected reason becomes the missing-file
  // text.
  const bool has_device = ::mknod(at("app/zero").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;
  const std::pair<const char*, const char*> refused[] = {
      {"app/pipe", "not a regular file (FIFOs, devices and sockets are not read)"},
      {"app/huge.bin", "the file is larger than the bound of 67108864 bytes"},
      {"app/zero", has_device ? "not a regular file" : "No such file or directory"},
      {"app", "Is a directory"},
  };
  for (const auto& [rel, why] : refused) {
    const std::string error = fails("read_file", {{"path", at(rel)}});
    EXPECT_NE(error.find("cannot read " + at(rel) + ": " + why), std::string::npos) << error;
  }
  auto whole = fs_call("read_file", {{"path", at("app/exact.bin")}});
  ASSERT_TRUE(whole.ok()) << whole.error();
  // Base64 gives 4 characters for each started group of 3 bytes: (67108864 + 2) / 3 * 4 =
  // 89478488.
  EXPECT_EQ(whole->get_ref<const std::string&>().size(), (kMaxFsReadBytes + 2) / 3 * 4);
}

// One name that is no text (this system allows any bytes but "/" and NUL)
// hides none of the others.
TEST_F(FsCommandsTest, ANameThatIsNotTextLeavesTheOthersListed) {
  // One name that is not valid UTF-8 and two that are.
  tree_.file("app/list/caf\xe9.txt", "latin-1 name");
  tree_.file("app/list/café.txt", "utf-8 name");
  tree_.file("app/list/plain.txt", "");
  ::testing::internal::CaptureStderr();
  const Json listed = ok("read_dir", {{"path", at("app/list")}});
  const std::string said = ::testing::internal::GetCapturedStderr();
  std::vector<std::string> names;
  for (const Json& entry : listed) names.push_back(entry["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"café.txt", "plain.txt"}));
  // The skipped name appears on the error stream, its bad byte written as a hex escape.
  EXPECT_NE(said.find("caf\\xE9.txt"), std::string::npos) << said;
}

// Every name the system takes (up to 255 bytes) is written, and replaced.
TEST_F(FsCommandsTest, NamesUpToTheSystemsLimitAreWritten) {
  // Each length is written twice, so that both creating and replacing a file are checked at that
  // length.
  for (size_t length : {size_t{200}, size_t{241}, size_t{242}, size_t{255}}) {
    const std::string rel = "app/" + std::string(length, 'n');
    for (const char* content : {"first", "second"}) {
      EXPECT_EQ(ok("write_file", {{"path", at(rel)}, {"data", base64_encode(content)}}), nullptr)
          << length;
      EXPECT_EQ(tree_.read(rel), content) << length;
    }
  }
  // Four names remain, one per length, so replacing left no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(at("app")), fs::directory_iterator()), 4)
      << "a temporary file was left";
  // 256 bytes is one over the limit and fails with ENAMETOOLONG's text.
  const std::string error =
      fails("write_file", {{"path", at("app/" + std::string(256, 'n'))}, {"data", ""}});
  EXPECT_NE(error.find("File name too long"), std::string::npos) << error;
}

// A home of its own, H, whose H/.ssh holds the keys; the scope is H/app and
// H/Documents. A page renames folders of the scope round and round while
// another thread reads, writes, lists, makes, removes and renames through
// them: whatever the interleaving, nothing outside is ever read or changed.
class FsRaceTest : public ::testing::Test {
 protected:
  // The outside files are laid down fresh for each test.
  FsRaceTest() { put_back_outside(); }

  std::string at(const std::string& rel) const { return (tree_.root() / "home" / rel).string(); }
  void folder(const std::string& rel) const { fs::create_directories(at(rel)); }
  void link(const std::string& rel, const std::string& target) const {
    fs::create_directories(fs::path(at(rel)).parent_path());
    fs::create_symlink(target, at(rel));
  }
  // Decoy copies of the outside files under rel, so a call through a decoy path may rightly see
  // those names; config is left out, so a listing that shows it has reached the real outside.
  void decoys(const std::string& rel) const {
    for (const auto& [name, bytes] : outside_)
      if (name != "config") tree_.file("home/" + rel + "/" + name, "decoy");
  }

  // Names and contents of H/.ssh, compared with outside_ to catch any change, addition or removal.
  std::map<std::string, std::string> outside_now() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(tree_.root() / "home" / ".ssh"))
      out[e.path().filename()] = tree_.read("home/.ssh/" + e.path().filename().string());
    return out;
  }
  // Removes the whole folder first, so that any extra file a call made there also goes.
  void put_back_outside() const {
    fs::remove_all(tree_.root() / "home" / ".ssh");
    for (const auto& [name, bytes] : outside_) tree_.file("home/.ssh/" + name, bytes);
  }

  struct Try {
    const char* op;
    Json args;
  };
  // Runs each try kTries times while the page's renames go round `swaps`
  // (paths in H), with each walker; gives the calls that reached outside.
  std::set<std::string> leaks(const std::vector<std::pair<std::string, std::string>>& swaps,
                              const std::vector<Try>& tries) {
    // Each call is tried 300 times with each walker.
    constexpr int kTries = 300;
    const fs::path home = tree_.root() / "home";
    // Counts this process's open descriptors through /proc/self/fd, to check that every walk and
    // removal closes what it opened, failed calls included.
    const auto open_fds = [] {
      return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto fds_before = open_fds();
    std::set<std::string> leaked;
    // The same tree is run with both walkers; leaks are tagged openat2 for kKernel and components
    // for kComponents.
    for (FsScope::Walker walker : {FsScope::Walker::kKernel, FsScope::Walker::kComponents}) {
      CommandTable table;
      add_fs_commands(table, std::make_shared<const FsScope>(
                                 scope_folders(home / "app", "", "", home), walker));
      const auto call = [&table](const std::string& op, Json args) {
        return run_command(table, "plugin:fs|" + op, std::move(args));
      };
      std::atomic<bool> stop{false};
      // The page thread renames in a loop and ignores each result, since a rename fails whenever
      // its source has just moved, until stop is set.
      std::thread page([&] {
        while (!stop) {
          for (const auto& [from, to] : swaps)
            (void)call("rename", {{"oldPath", at(from)}, {"newPath", at(to)}});
        }
      });
      for (const Try& t : tries) {
        for (int i = 0; i < kTries; ++i) {
          auto answer = call(t.op, t.args);
          // A call leaks when read_file returns the Base64 of the outside key, when a listing
          // shows config, or when H/.ssh changed.
          bool out = answer.ok() && answer->is_string() && *answer == base64_encode("SECRET KEY");
          if (answer.ok() && answer->is_array())
            for (const Json& e : *answer) out = out || e["name"] == "config";
          if (outside_now() != outside_) {
            out = true;
            put_back_outside();  // so that the next calls are judged alone
          }
          if (out)
            leaked.insert(std::string(t.op) +
                          (walker == FsScope::Walker::kKernel ? " (openat2)" : " (components)"));
        }
      }
      stop = true;
      page.join();
    }
    EXPECT_EQ(open_fds(), fds_before) << "descriptors left open";
    return leaked;
  }

  // The files under H/.ssh that no call may read or change.
  const std::map<std::string, std::string> outside_ = {{"id_rsa", "SECRET KEY"},
                                                       {"authorized_keys", "owner's key"},
                                                       {"known_hosts", "hosts"},
                                                       {"config", "only outside"}};
  TempTree tree_;
};

// Documents/w is in turn a folder of decoys and a folder whose "sub" is a
// link out to H/.ssh: a name checked in one state is used in the other.
TEST_F(FsRaceTest, AFolderSwappedForOneWithALinkOutIsNeverFollowedOut) {
  // Documents/w holds decoys, and B/sub is a link to H/.ssh; the renames w to A, B to w, w to B
  // and A to w make w alternate between the two folders.
  decoys("Documents/w/sub");
  link("Documents/B/sub", "../../.ssh");
  const std::string data = base64_encode("attacker's key");
  const auto leaked = leaks(
      {{"Documents/w", "Documents/A"},
       {"Documents/B", "Documents/w"},
       {"Documents/w", "Documents/B"},
       {"Documents/A", "Documents/w"}},
      {{"read_file", {{"path", at("Documents/w/sub/id_rsa")}}},
       {"write_file", {{"path", at("Documents/w/sub/authorized_keys")}, {"data", data}}},
       {"read_dir", {{"path", at("Documents/w/sub")}}},
       {"mkdir", {{"path", at("Documents/w/sub/made")}}},
       {"remove", {{"path", at("Documents/w/sub/known_hosts")}}},
       {"rename", {{"oldPath", at("Documents/w/sub/id_rsa")}, {"newPath", at("Documents/got")}}}});
  // Each leaked entry names the command and walker that reached outside.
  EXPECT_EQ(leaked, std::set<std::string>{}) << "reached outside the scope";
  EXPECT_EQ(outside_now(), outside_);
}

// Links with ".." in a folder that moves up and down: Documents/a is in turn
// a link to x/D and D itself, so that "../../.ssh" from D is Documents/.ssh
// (decoys) or H/.ssh.
TEST_F(FsRaceTest, ALinkThatClimbsFromAMovedFolderNeverClimbsOut) {
  // Documents/.ssh holds decoys, so ../../.ssh from D stays in the scope while D sits at
  // Documents/x/D.
  decoys("Documents/.ssh");
  link("Documents/x/D/key", "../../.ssh/id_rsa");
  link("Documents/x/D/keys", "../../.ssh/authorized_keys");
  link("Documents/x/D/ssh", "../../.ssh");
  link("Documents/a", "x/D");
  const std::string data = base64_encode("attacker's key");
  // The renames make Documents/a alternately the link to x/D and D itself; when D sits at
  // Documents/a, ../../ from inside it is H, so the same links then lead to the real H/.ssh.
  const auto leaked = leaks({{"Documents/a", "Documents/a.lnk"},
                             {"Documents/x/D", "Documents/a"},
                             {"Documents/a", "Documents/x/D"},
                             {"Documents/a.lnk", "Documents/a"}},
                            {{"read_file", {{"path", at("Documents/a/key")}}},
                             {"write_file", {{"path", at("Documents/a/keys")}, {"data", data}}},
                             {"read_dir", {{"path", at("Documents/a/ssh")}}},
                             {"remove", {{"path", at("Documents/a/ssh/known_hosts")}}}});
  EXPECT_EQ(leaked, std::set<std::string>{}) << "reached outside the scope";
  EXPECT_EQ(outside_now(), outside_);
}

}  // namespace
}  // namespace quorvel
