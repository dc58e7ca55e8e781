#include "facilities/fs_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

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

}  // namespace
}  // namespace quorvel
