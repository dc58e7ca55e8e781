#include "facilities/fs_scope.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "facilities/test_call.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using ::quorvel::testing::TempTree;
using Walker = FsScope::Walker;

constexpr Walker kWalkers[] = {Walker::kKernel, Walker::kComponents};

const char* walker_name(Walker w) { return w == Walker::kKernel ? "openat2" : "components"; }

// True when `place` is `expected`: the same folder (by identity, however it
// was reached) and the same name in it.
::testing::AssertionResult is_at(const ScopedPath& place, const fs::path& expected) {
  struct stat got {
  }, want{};
  if (::fstat(place.folder.get(), &got) != 0) return ::testing::AssertionFailure() << "no folder";
  if (::stat(expected.parent_path().c_str(), &want) != 0)
    return ::testing::AssertionFailure() << "no " << expected.parent_path();
  if (got.st_dev != want.st_dev || got.st_ino != want.st_ino)
    return ::testing::AssertionFailure() << "in another folder than " << expected.parent_path();
  if (place.name != expected.filename())
    return ::testing::AssertionFailure() << "named " << place.name << ", not " << expected;
  return ::testing::AssertionSuccess();
}

constexpr Reach kLook{};                                                 // read, list, exists
constexpr Reach kInside{.root = RootUse::kRefused};                      // write
constexpr Reach kEntry{.root = RootUse::kRefused, .link_itself = true};  // remove, rename

// T/app, T/Documents, T/Downloads -> T/realdl, and the links in T/app that
// lead in and out of the scope.
class FsScopeTest : public ::testing::Test {
 protected:
  FsScopeTest() {
    const fs::path t = tree_.root();
    fs::create_directories(t / "app" / "sub" / "deep");
    fs::create_directories(t / "Documents");
    fs::create_directories(t / "realdl");
    fs::create_directories(t / "appx");
    tree_.file("outside/secret.txt", "secret");
    tree_.file("app/sub/file.txt", "");
    fs::create_directory_symlink(t / "realdl", t / "Downloads");
    fs::create_directory_symlink("../outside", t / "app" / "out");
    fs::create_symlink(t / "outside" / "secret.txt", t / "app" / "secret");
    fs::create_symlink(t / "outside" / "new.txt", t / "app" / "dangling");
    fs::create_directory_symlink(t / "Documents", t / "app" / "docs");
    fs::create_directory_symlink(t / "Downloads", t / "app" / "dl");
    fs::create_directory_symlink("../../sub", t / "app" / "sub" / "deep" / "up");
    fs::create_symlink("docs/../outside/secret.txt", t / "app" / "around");
    fs::create_symlink("loop", t / "app" / "loop");
  }

  std::string at(const std::string& rel) const { return (tree_.root() / rel).string(); }
  FsScope scope(Walker walker) const {
    const fs::path t = tree_.root();
    return FsScope(ScopeFolders{t / "app", t / "Documents", t / "Downloads"}, walker);
  }

  TempTree tree_;
};

TEST_F(FsScopeTest, PathsBeneathTheFoldersAtAnyDepthAreAllowed) {
  const std::pair<const char*, const char*> cases[] = {
      // given, the place it reaches
      {"app/report.csv", "app/report.csv"},
      {"app/sub/deep/x.json", "app/sub/deep/x.json"},
      {"app//sub/./deep/", "app/sub/deep"},
      {"Documents/export.csv", "Documents/export.csv"},
      {"Downloads/a.zip", "realdl/a.zip"},  // the folder itself is a link
      {"realdl/a.zip", "realdl/a.zip"},
      {"app/docs/x.txt", "Documents/x.txt"},             // a link into another folder
      {"app/dl/a.zip", "realdl/a.zip"},                  // to it by its configured path
      {"app/sub/deep/up/file.txt", "app/sub/file.txt"},  // a ".." that stays inside
  };
  for (Walker walker : kWalkers) {
    const FsScope s = scope(walker);
    for (const auto& [given, target] : cases) {
      auto place = s.open(at(given), kInside);
      ASSERT_TRUE(place.ok()) << walker_name(walker) << " " << given << ": "
                              << place.error().refused;
      EXPECT_TRUE(is_at(*place, at(target))) << walker_name(walker) << " " << given;
      EXPECT_FALSE(place->is_root);
    }
  }
}

TEST_F(FsScopeTest, TraversalLinksOutAndOutsidePathsAreRefusedWithTheReason) {
  const std::pair<std::string, std::string> cases[] = {
      {at("app/../outside/secret.txt"), "(\"..\" is not accepted)"},
      {at("app/sub/.."), "(\"..\" is not accepted)"},
      {at("app/out/secret.txt"), "outside the allowed folders ($APP, $DOCUMENT, $DOWNLOAD)"},
      {at("app/secret"), "leads to " + at("outside/secret.txt") + ", outside"},
      {at("app/dangling"), "leads to " + at("outside/new.txt") + ", outside"},
      {at("app/around"), "leads to " + at("outside/secret.txt") + ", outside"},
      {at("app/loop"), "too many levels of links at " + at("app/loop")},
      {at("appx/file"), "outside the allowed folders"},
      {at("outside/secret.txt"), "outside the allowed folders"},
      {"/etc/passwd", "outside the allowed folders"},
      {"relative.txt", "outside the allowed folders"},  // from the working folder
      {at("app"), "is an allowed folder itself"},
      {at("app/docs"), "is an allowed folder itself"},  // written through a link
      {std::string("app/a\0b", 7), "the path holds a NUL byte"},
      {"", "the path is empty"},
  };
  for (Walker walker : kWalkers) {
    const FsScope s = scope(walker);
    for (const auto& [given, reason] : cases) {
      auto place = s.open(given, kInside);
      ASSERT_FALSE(place.ok()) << given;
      const std::string& error = place.error().refused;
      EXPECT_TRUE(error.starts_with("path not allowed: ")) << error;
      EXPECT_NE(error.find(reason), std::string::npos) << given << ": " << error;
    }
  }
}

// A missing folder or a file on the way is the system's answer, for the
// call to word; only what lies outside is a refusal.
TEST_F(FsScopeTest, AMissingFolderOnTheWayIsTheSystemsError) {
  const std::pair<const char*, int> cases[] = {
      {"app/not/yet/made/x.json", ENOENT},
      {"app/sub/file.txt/x", ENOTDIR},
      {"app/docs/missing/x", ENOENT},
  };
  for (Walker walker : kWalkers) {
    for (const auto& [given, error] : cases) {
      auto place = scope(walker).open(at(given), kLook);
      ASSERT_FALSE(place.ok()) << given;
      EXPECT_EQ(place.error().refused, "") << given;
      EXPECT_EQ(place.error().error, error) << given;
    }
  }
}

TEST_F(FsScopeTest, TheFoldersThemselvesServeOnlyWhereAllowed) {
  const std::pair<const char*, const char*> roots[] = {{"app", "app"},
                                                       {"Documents/", "Documents"},
                                                       {"Downloads", "realdl"},
                                                       {"app/docs", "Documents"}};
  for (Walker walker : kWalkers) {
    const FsScope s = scope(walker);
    for (const auto& [root, real] : roots) {
      auto place = s.open(at(root), kLook);
      ASSERT_TRUE(place.ok()) << root << ": " << place.error().refused;
      EXPECT_TRUE(place->is_root) << root;
      EXPECT_TRUE(is_at(*place, at(real))) << root;
      EXPECT_FALSE(s.open(at(root), kInside).ok()) << root;
    }
    EXPECT_FALSE(s.open(tree_.root().string(), kLook).ok());
  }
}

// Remove and rename act on a link itself, as long as it leads inside.
TEST_F(FsScopeTest, TheEntryOfALinkIsTheLinkItself) {
  fs::create_symlink("sub/missing/x", at("app/gone"));
  for (Walker walker : kWalkers) {
    const FsScope s = scope(walker);
    auto link = s.open(at("app/docs"), kEntry);
    ASSERT_TRUE(link.ok()) << link.error().refused;
    EXPECT_TRUE(is_at(*link, at("app/docs")));
    EXPECT_FALSE(link->is_root);
    auto dangling = s.open(at("app/gone"), kEntry);  // to a folder not made yet, inside
    ASSERT_TRUE(dangling.ok()) << dangling.error().refused;
    EXPECT_TRUE(is_at(*dangling, at("app/gone")));
    auto out = s.open(at("app/secret"), kEntry);
    ASSERT_FALSE(out.ok());
    EXPECT_NE(out.error().refused.find("leads to " + at("outside/secret.txt")), std::string::npos);
  }
}

// Folders missing on the way are made when asked, the scope's own too;
// nothing is made for a path that is refused.
TEST_F(FsScopeTest, MissingFoldersAreMadeOnlyWhenAsked) {
  fs::remove(at("Documents"));
  for (Walker walker : kWalkers) {
    const FsScope s = scope(walker);
    auto place = s.open(at("Documents/a/b/c"), {.make_folders = true});
    ASSERT_TRUE(place.ok()) << place.error().refused;
    EXPECT_TRUE(is_at(*place, at("Documents/a/b/c")));
    EXPECT_FALSE(fs::exists(at("Documents/a/b/c")));  // the last is the caller's to make
    EXPECT_FALSE(s.open(at("app/out/new/x"), {.make_folders = true}).ok());
    EXPECT_FALSE(fs::exists(at("outside/new")));
    fs::remove_all(at("Documents"));
  }
}

// A path longer than the system takes is refused before any of it is
// walked; a deep one within it is walked, its links included, and a link far
// down that climbs back goes up the way the walk came down.
TEST_F(FsScopeTest, PathsBeyondTheSystemsLimitAreRefusedAtOnce) {
  std::string long_path = at("app");
  while (long_path.size() < 80'000) long_path += "/a";
  auto refused = scope(Walker::kKernel).open(long_path, kLook);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().refused, "path not allowed: the path is longer than 4095 bytes");

  std::string deep = at("app");
  std::string up;
  while (deep.size() < 3500) {
    deep += "/a";
    fs::create_directory(deep);
    if (up.size() < 3 * 40) up += "../";
  }
  fs::create_directory_symlink(at("app/sub"), deep + "/to-sub");
  fs::create_directory_symlink(up + "b", deep + "/climb");  // 40 folders up
  fs::path climbed = deep;
  for (int i = 0; i < 40; ++i) climbed = climbed.parent_path();
  fs::create_directory(climbed / "b");
  for (Walker walker : kWalkers) {
    const FsScope s = scope(walker);
    auto near = s.open(deep + "/to-sub/deep", kLook);
    ASSERT_TRUE(near) << near.error().refused;
    EXPECT_TRUE(is_at(*near, at("app/sub/deep")));
    auto back = s.open(deep + "/climb/x", kLook);
    ASSERT_TRUE(back) << back.error().refused << " " << back.error().error;
    EXPECT_TRUE(is_at(*back, climbed / "b" / "x"));
  }
}

TEST(ScopeFolders, TheHomeFolderItselfIsNeverGranted) {
  struct Case {
    const char* document;
    const char* download;
    const char* want_document;
    const char* want_download;
  };
  const Case cases[] = {
      {"/home/u/Documents", "/home/u/Téléchargements", "/home/u/Documents",
       "/home/u/Téléchargements"},
      {"", "", "/home/u/Documents", "/home/u/Downloads"},  // not configured
      {"/home/u", "/home/u/", "", ""},                     // turned off
      {"/", "/home/u/./Downloads/", "", "/home/u/Downloads"},
      {"/home", "/home/u/../v/Downloads", "", "/home/v/Downloads"},  // holds the home
  };
  for (const Case& c : cases) {
    ScopeFolders f = scope_folders("/home/u/.local/share/app", c.document, c.download, "/home/u");
    EXPECT_EQ(f.app, fs::path("/home/u/.local/share/app"));
    EXPECT_EQ(f.document, fs::path(c.want_document)) << c.document;
    EXPECT_EQ(f.download, fs::path(c.want_download)) << c.download;
  }
  // Without a home, unset folders stay absent, and so does every path then.
  ScopeFolders none = scope_folders("", "", "", "");
  EXPECT_TRUE(none.app.empty() && none.document.empty() && none.download.empty());
  auto refused = FsScope(none).open("/tmp/x", kLook);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().refused.find("(none)"), std::string::npos) << refused.error().refused;
}

// The guard holds for the folders as they are, links resolved: a documents
// folder that is a link to "/" or a downloads folder that is a link to the
// home grants nothing, and nothing of "/" or of the home is reached through
// them.
TEST(ScopeFolders, LinkedFoldersAreJudgedWhereTheyLead) {
  TempTree tree;
  const fs::path home = tree.root() / "home";
  tree.file("home/.ssh/id_rsa", "SECRET KEY");
  tree.file("real-docs/kept.txt", "kept");
  struct Case {
    const char* name;
    std::string target;
    bool granted;
  };
  const Case cases[] = {
      {"Documents", "/", false},
      {"Downloads", home.string(), false},
      {"up", "..", false},             // the folder that holds the home
      {"loop", "loop", false},         // leads nowhere
      {"docs", "../real-docs", true},  // an ordinary linked folder
  };
  for (const Case& c : cases) fs::create_directory_symlink(c.target, home / c.name);
  for (const Case& c : cases) {
    const ScopeFolders f = scope_folders(home / "app", home / c.name, "", home);
    EXPECT_EQ(f.document.empty(), !c.granted) << c.name;
    for (Walker walker : kWalkers) {
      const FsScope s(f, walker);
      for (const fs::path& p :
           {home / c.name / ".ssh/id_rsa", home / c.name / "etc/passwd",
            home / c.name / "home/.ssh/id_rsa", fs::path("/etc/passwd"), home / ".ssh/id_rsa"}) {
        auto place = s.open(p.string(), kLook);
        EXPECT_FALSE(place.ok() && !c.granted) << c.name << ": " << p;
      }
      if (c.granted) {
        EXPECT_TRUE(s.open((home / c.name / "kept.txt").string(), kLook).ok()) << c.name;
      }
    }
  }
  // Given straight to the scope, a folder that leads to "/" is still not one.
  for (Walker walker : kWalkers) {
    const FsScope s(ScopeFolders{home / "Documents", {}, {}}, walker);
    EXPECT_FALSE(s.open((home / "Documents/etc/passwd").string(), kLook).ok());
    EXPECT_FALSE(s.open("/etc/passwd", kLook).ok());
  }
}

}  // namespace
}  // namespace quorvel
