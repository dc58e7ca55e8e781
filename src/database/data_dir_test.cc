/*
 * Checks data_dir_from against a table of XDG_DATA_HOME and HOME pairs, with null standing for an
 * unset variable. Each row expects either that exact folder or the kMessage error with its French
 * text.
 */
#include "database/data_dir.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(DataDir, XdgDataHomeWhenAbsoluteElseHome) {
  struct {
    const char* xdg;
    const char* home;
    const char* expected;  // null: no folder
  } cases[] = {
      {"/x/data", "/home/u", "/x/data"},
      {"/x/data", nullptr, "/x/data"},
      {"relative/dir", "/home/u", "/home/u/.local/share"},
      {"", "/home/u", "/home/u/.local/share"},
      {nullptr, "/home/u", "/home/u/.local/share"},
      {nullptr, "home/u", nullptr},
      {"relative/dir", "", nullptr},
      {nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // Names both inputs, printing (unset) for null, so a failing row can be told apart from the
    // others.
    const std::string label =
        std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)");
    auto dir = data_dir_from(c.xdg, c.home);
    if (c.expected == nullptr) {
      ASSERT_FALSE(dir.ok()) << label;
      EXPECT_EQ(dir.error().kind(), StoreError::Kind::kMessage) << label;
      EXPECT_EQ(dir.error().message(), "Impossible de trouver le répertoire de données") << label;
    } else {
      ASSERT_TRUE(dir.ok()) << label;
      EXPECT_EQ(*dir, std::filesystem::path(c.expected)) << label;
    }
  }
}

}  // namespace
}  // namespace quorvel
