#include "facilities/fs_scope.h"

#include <gtest/gtest.h>

#include "facilities/test_call.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using ::quorvel::testing::TempTree;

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
    fs::create_directory_symlink(t / "realdl", t / "Downloads");
    fs::create_directory_symlink("../outside", t / "app" / "out");
    fs::create_symlink(t / "outside" / "secret.txt", t / "app" / "secret");
    fs::create_symlink(t / "outside" / "new.txt", t / "app" / "dangling");
    fs::create_directory_symlink(t / "Documents", t / "app" / "docs");
    fs::create_symlink("docs/../outside/secret.txt", t / "app" / "around");
    fs::create_symlink("loop", t / "app" / "loop");
    scope_ = std::make_unique<FsScope>(
        ScopeFolders{t / "app", t / "Documents", t / "Downloads"});
  }

  std::string at(const std::string& rel) const { return (tree_.root() / rel).string(); }

  TempTree tree_;
  std::unique_ptr<FsScope> scope_;
};

TEST_F(FsScopeTest, PathsBeneathTheFoldersAtAnyDepthAreAllowed) {
  const std::pair<const char*, const char*> cases[] = {
      // given, the target it resolves to
      {"app/report.csv", "app/report.csv"},
      {"app/sub/deep/x.json", "app/sub/deep/x.json"},
      {"app/not/yet/made/x.json", "app/not/yet/made/x.json"},
      {"app//sub/./deep/", "app/sub/deep"},
      {"Documents/export.csv", "Documents/export.csv"},
      {"Downloads/a.zip", "realdl/a.zip"},  // the folder itself is a link
      {"realdl/a.zip", "realdl/a.zip"},
      {"app/docs/x.txt", "Documents/x.txt"},  // a link that stays inside
  };
  for (const auto& [given, target] : cases) {
    auto checked = scope_->check(at(given), RootUse::kRefused);
    ASSERT_TRUE(checked.ok()) << given << ": " << checked.error();
    EXPECT_EQ(checked->target, fs::path(at(target))) << given;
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
      {at("app/loop"), "too many levels of links"},
      {at("appx/file"), "outside the allowed folders"},
      {at("outside/secret.txt"), "outside the allowed folders"},
      {"/etc/passwd", "outside the allowed folders"},
      {"relative.txt", "outside the allowed folders"},  // from the working folder
      {at("app"), "is an allowed folder itself"},
      {std::string("app/a\0b", 7), "the path holds a NUL byte"},
      {"", "the path is empty"},
  };
  for (const auto& [given, reason] : cases) {
    auto checked = scope_->check(given, RootUse::kRefused);
    ASSERT_FALSE(checked.ok()) << given;
    EXPECT_TRUE(checked.error().starts_with("path not allowed: ")) << checked.error();
    EXPECT_NE(checked.error().find(reason), std::string::npos) << given << ": " << checked.error();
  }
}

TEST_F(FsScopeTest, TheFoldersThemselvesServeOnlyWhereAllowed) {
  for (const char* root : {"app", "Documents/", "Downloads"}) {
    EXPECT_TRUE(scope_->check(at(root), RootUse::kAllowed).ok()) << root;
    EXPECT_FALSE(scope_->check(at(root), RootUse::kRefused).ok()) << root;
  }
  EXPECT_FALSE(scope_->check(tree_.root().string(), RootUse::kAllowed).ok());
}

TEST_F(FsScopeTest, TheEntryOfALinkIsTheLinkItself) {
  auto checked = scope_->check(at("app/docs"), RootUse::kRefused);
  ASSERT_TRUE(checked.ok()) << checked.error();
  EXPECT_EQ(checked->entry, fs::path(at("app/docs")));
  EXPECT_EQ(checked->target, fs::path(at("Documents")));
}

// A path longer than the system takes is refused before any of it is
// resolved; a deep one within it resolves, its last link included.
TEST_F(FsScopeTest, PathsBeyondTheSystemsLimitAreRefusedAtOnce) {
  std::string long_path = at("app");
  while (long_path.size() < 80'000) long_path += "/a";
  auto refused = scope_->check(long_path, RootUse::kAllowed);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "path not allowed: the path is longer than 4095 bytes");

  std::string deep = at("app");
  while (deep.size() < 3500) {
    deep += "/a";
    fs::create_directory(deep);
  }
  fs::create_directory_symlink(at("app/sub"), deep + "/to-sub");
  auto near = scope_->check(deep + "/to-sub/deep", RootUse::kAllowed);
  ASSERT_TRUE(near) << near.error();
  EXPECT_EQ(near->entry, fs::path(at("app/sub/deep")));
  EXPECT_EQ(near->target, fs::path(at("app/sub/deep")));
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
  auto refused = FsScope(none).check("/tmp/x", RootUse::kAllowed);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("(none)"), std::string::npos) << refused.error();
}

}  // namespace
}  // namespace quorvel
