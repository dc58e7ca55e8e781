/*
 * Checks that only the exact comment for the offered version and target is accepted, and checks
 * the wording of the refusal.
 */
#include "updater/release_comment.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(ReleaseComment, OnlyThisProgramTheOfferedVersionAndThisTarget) {
  const struct Case {
    const char* comment;
    bool accepted;
  } cases[] = {
      {"quorvel-pro 4.3.2 linux-x86_64", true},
      {"quorvel-pro 4.3.0 linux-x86_64", false},   // an older release offered as 4.3.2
      {"quorvel-pro 4.3.2 linux-aarch64", false},  // another target's build
      {"quorvel-lite 4.3.2 linux-x86_64", false},  // another program
      {"quorvel-pro 4.3.2-rc1 linux-x86_64", false},
      {"quorvel-pro 4.3.2 linux-x86_64 ", false},
      {"quorvel-pro  4.3.2 linux-x86_64", false},
      {"timestamp:1765000000", false},  // minisign's default comment
      {"", false},
  };
  // Because the match is exact, a version suffix, a trailing space, a doubled space and the empty
  // text are all refused, as well as another program, version or target.
  for (const Case& c : cases) {
    auto checked = check_release_comment(c.comment, "4.3.2", "linux-x86_64");
    EXPECT_EQ(checked.ok(), c.accepted) << c.comment;
  }
  auto older = check_release_comment("quorvel-pro 4.3.0 linux-x86_64", "4.3.2", "linux-x86_64");
  EXPECT_EQ(older.error(),
            "the archive is signed as \"quorvel-pro 4.3.0 linux-x86_64\", not as the offered "
            "\"quorvel-pro 4.3.2 linux-x86_64\"");
}

}  // namespace
}  // namespace quorvel
