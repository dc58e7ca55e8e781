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
    fs::create_directories(tree_.root() / "app");
    tree_.file("outside/secret.txt", "secret");
    add_fs_commands(table_, std::make_shared<const FsScope>(ScopeFolders{
                                tree_.root() / "app", tree_.root() / "Documents", {}}));
  }

  std::string at(const std::string& rel) const { return (tree_.root() / rel).string(); }
  CommandResult fs_call(const std::string& op, Json args) {
    return run_command(table_, "plugin:fs|" + op, std::move(args));
  }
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
  const std::string bytes("\0\x01\xff\xfe text é\n", 14);
  EXPECT_EQ(ok("exists", {{"path", at("app/data.bin")}}), false);
  EXPECT_EQ(ok("write_file", {{"path", at("app/data.bin")}, {"data", base64_encode(bytes)}}),
            nullptr);
  EXPECT_EQ(tree_.read("app/data.bin"), bytes);
  EXPECT_EQ(ok("read_file", {{"path", at("app/data.bin")}}), base64_encode(bytes));
  EXPECT_EQ(ok("exists", {{"path", at("app/data.bin")}}), true);

  // A replaced file keeps its mode; a new one gets the umask's.
  ::chmod(at("app/data.bin").c_str(), 0640);
  ok("write_file", {{"path", at("app/data.bin")}, {"data", base64_encode("short")}});
  EXPECT_EQ(tree_.read("app/data.bin"), "short");
  EXPECT_EQ(fs::status(at("app/data.bin")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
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
  EXPECT_NE(fails("mkdir", {{"path", at("app/a/b")}}).find("No such file or directory"),
            std::string::npos);
  ok("mkdir", {{"path", at("app/a/b")}, {"options", {{"recursive", true}}}});
  ok("mkdir", {{"path", at("app/a/b")}, {"options", {{"recursive", true}}}});  // already there
  EXPECT_EQ(fails("mkdir", {{"path", at("app/a/b")}}),
            "cannot create the folder " + at("app/a/b") + ": File exists");
  ok("mkdir", {{"path", at("Documents")}});  // an allowed folder may be made
  tree_.file("app/a/z.txt", "z");
  fs::create_symlink(at("outside"), at("app/a/b/out"));  // dangerous only if followed

  EXPECT_EQ(ok("read_dir", {{"path", at("app/a")}}),
            Json::parse(R"([{"name":"b","isDirectory":true,"isFile":false,"isSymlink":false},
                            {"name":"z.txt","isDirectory":false,"isFile":true,"isSymlink":false}])"));
  EXPECT_NE(fails("read_dir", {{"path", at("app/a/z.txt")}}).find("Not a directory"),
            std::string::npos);

  EXPECT_NE(fails("remove", {{"path", at("app/a")}}).find("Directory not empty"),
            std::string::npos);
  ok("remove", {{"path", at("app/a")}, {"options", {{"recursive", true}}}});
  EXPECT_FALSE(fs::exists(at("app/a")));
  EXPECT_EQ(tree_.read("outside/secret.txt"), "secret");
  EXPECT_EQ(fails("remove", {{"path", at("app/a")}}),
            "cannot remove " + at("app/a") + ": No such file or directory");
  EXPECT_EQ(fails("mkdir", {{"path", at("app/x")}, {"options", {{"recursive", 1}}}}),
            "invalid args `options` for command `plugin:fs|mkdir`: recursive: invalid type: "
            "integer `1`, expected a boolean");
}

TEST_F(FsCommandsTest, RenameAndRemoveActOnALinkNotOnWhatItLeadsTo) {
  tree_.file("app/target.txt", "kept");
  fs::create_directories(at("Documents"));
  fs::create_symlink(at("app/target.txt"), at("app/link"));
  ok("rename", {{"oldPath", at("app/link")}, {"newPath", at("app/renamed")}});
  EXPECT_TRUE(fs::is_symlink(at("app/renamed")));
  ok("remove", {{"path", at("app/renamed")}});
  EXPECT_FALSE(fs::exists(fs::symlink_status(at("app/renamed"))));
  EXPECT_EQ(tree_.read("app/target.txt"), "kept");
  ok("rename", {{"oldPath", at("app/target.txt")}, {"newPath", at("Documents/t.txt")}});
  EXPECT_EQ(ok("read_file", {{"path", at("Documents/t.txt")}}), base64_encode("kept"));
}

TEST_F(FsCommandsTest, RefusedPathsTouchNothing) {
  fs::create_symlink(at("outside/secret.txt"), at("app/secret"));
  fs::create_directory_symlink(at("outside"), at("app/out"));
  const std::string secret = at("outside/secret.txt");
  const std::string data = base64_encode("overwritten");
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
  ASSERT_EQ(::mkfifo(at("app/pipe").c_str(), 0600), 0);
  // Read past the bound without its bytes on disk.
  tree_.file("app/huge.bin", "");
  fs::resize_file(at("app/huge.bin"), kMaxFsReadBytes + 1);
  tree_.file("app/exact.bin", "");
  fs::resize_file(at("app/exact.bin"), kMaxFsReadBytes);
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
  EXPECT_EQ(whole->get_ref<const std::string&>().size(), (kMaxFsReadBytes + 2) / 3 * 4);
}

// One name that is no text (this system allows any bytes but "/" and NUL)
// hides none of the others.
TEST_F(FsCommandsTest, ANameThatIsNotTextLeavesTheOthersListed) {
  tree_.file("app/list/caf\xe9.txt", "latin-1 name");
  tree_.file("app/list/café.txt", "utf-8 name");
  tree_.file("app/list/plain.txt", "");
  ::testing::internal::CaptureStderr();
  const Json listed = ok("read_dir", {{"path", at("app/list")}});
  const std::string said = ::testing::internal::GetCapturedStderr();
  std::vector<std::string> names;
  for (const Json& entry : listed) names.push_back(entry["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"café.txt", "plain.txt"}));
  EXPECT_NE(said.find("caf\\xE9.txt"), std::string::npos) << said;
}

// Every name the system takes (up to 255 bytes) is written, and replaced.
TEST_F(FsCommandsTest, NamesUpToTheSystemsLimitAreWritten) {
  for (size_t length : {size_t{200}, size_t{241}, size_t{242}, size_t{255}}) {
    const std::string rel = "app/" + std::string(length, 'n');
    for (const char* content : {"first", "second"}) {
      EXPECT_EQ(ok("write_file", {{"path", at(rel)}, {"data", base64_encode(content)}}), nullptr)
          << length;
      EXPECT_EQ(tree_.read(rel), content) << length;
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(at("app")), fs::directory_iterator()), 4)
      << "a temporary file was left";
  const std::string error =
      fails("write_file", {{"path", at("app/" + std::string(256, 'n'))}, {"data", ""}});
  EXPECT_NE(error.find("File name too long"), std::string::npos) << error;
}

// A home of its own: H/.ssh holds the keys, the scope is H/app and
// H/Documents. In Documents, "w" is alternately a folder of decoys and a
// folder whose "sub" is a link out to H/.ssh, swapped by renames as a page
// may do, while another thread reads, writes, lists, makes, removes and
// renames through w/sub.
class FsRaceTest : public ::testing::Test {
 protected:
  FsRaceTest() {
    for (const auto& [name, bytes] : outside_)
      tree_.file("home/.ssh/" + name, bytes);
    for (const auto& [name, bytes] : outside_)
      if (name != "config") tree_.file("home/Documents/A/sub/" + name, "decoy");
    fs::create_directories(at("Documents/B"));
    fs::create_directory_symlink("../../.ssh", at("Documents/B/sub"));
    fs::rename(at("Documents/A"), at("Documents/w"));
    const fs::path home = tree_.root() / "home";
    add_fs_commands(table_, std::make_shared<const FsScope>(
                                scope_folders(home / "app", "", "", home)));
  }

  std::string at(const std::string& rel) const { return (tree_.root() / "home" / rel).string(); }
  CommandResult fs_call(const std::string& op, Json args) {
    return run_command(table_, "plugin:fs|" + op, std::move(args));
  }
  std::map<std::string, std::string> outside_now() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(tree_.root() / "home" / ".ssh"))
      out[e.path().filename()] = tree_.read("home/.ssh/" + e.path().filename().string());
    return out;
  }

  const std::map<std::string, std::string> outside_ = {
      {"id_rsa", "SECRET KEY"}, {"authorized_keys", "owner's key"},
      {"known_hosts", "hosts"}, {"config", "only outside"}};
  TempTree tree_;
  CommandTable table_;
};

TEST_F(FsRaceTest, RenamesBetweenCallsNeverLeadOutside) {
  // The page's own renames, round and round: w is the decoys, then the link.
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const std::pair<const char*, const char*> steps[] = {
        {"Documents/w", "Documents/A"}, {"Documents/B", "Documents/w"},
        {"Documents/w", "Documents/B"}, {"Documents/A", "Documents/w"}};
    while (!stop) {
      for (const auto& [from, to] : steps)
        (void)fs_call("rename", {{"oldPath", at(from)}, {"newPath", at(to)}});
    }
  });
  const std::string secret = base64_encode("SECRET KEY");
  struct Try {
    const char* op;
    Json args;
  };
  const Try tries[] = {
      {"read_file", {{"path", at("Documents/w/sub/id_rsa")}}},
      {"write_file", {{"path", at("Documents/w/sub/authorized_keys")},
                      {"data", base64_encode("attacker's key")}}},
      {"read_dir", {{"path", at("Documents/w/sub")}}},
      {"mkdir", {{"path", at("Documents/w/sub/made")}}},
      {"remove", {{"path", at("Documents/w/sub/known_hosts")}}},
      {"rename", {{"oldPath", at("Documents/w/sub/id_rsa")}, {"newPath", at("Documents/got")}}},
  };
  constexpr int kTries = 400;
  std::string leaked;
  for (const Try& t : tries) {
    for (int i = 0; i < kTries && leaked.empty(); ++i) {
      auto answer = fs_call(t.op, t.args);
      if (answer.ok() && answer->is_string() && *answer == secret) leaked = t.op;
      if (answer.ok() && answer->is_array())
        for (const Json& e : *answer)
          if (e["name"] == "config") leaked = t.op;
      if (outside_now() != outside_) leaked = t.op;
    }
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(leaked, "") << "reached outside the scope";
  EXPECT_EQ(outside_now(), outside_);
}

}  // namespace
}  // namespace quorvel
