/*
 * Checks that versions parse and order as the updater needs. It compares offered versions against
 * a running 4.3.1, walks a chain of pre-releases that must rise step by step, and lists malformed
 * texts that must give none.
 */
#include "updater/version.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(VersionTest, OrdersOfferedVersionsAgainstTheRunningOne) {
  const Version running = *parse_version("4.3.1");
  struct Case {
    const char* offered;
    // -1 means older than 4.3.1, 0 means equal precedence (build metadata ignored), and 1 means
    // newer.
    int expected;  // sign of offered <=> running
  };
  const Case cases[] = {
      {"4.3.2", 1},  {"4.4.0", 1},       {"4.3.1", 0},      {"4.3.0", -1},
      {"10.0.0", 1}, {"4.3.1-beta", -1}, {"4.3.2-beta", 1}, {"4.3.1+build.9", 0},
      {"4.10.0", 1}, {"3.99.99", -1},    {"4.3.10", 1},
  };
  for (const Case& c : cases) {
    auto offered = parse_version(c.offered);
    ASSERT_TRUE(offered) << c.offered;
    auto order = compare_versions(*offered, running);
    // Reduces the ordering to -1, 0 or 1 so it can be compared with `expected`.
    int sign = order < 0 ? -1 : (order > 0 ? 1 : 0);
    EXPECT_EQ(sign, c.expected) << c.offered;
  }
}

TEST(VersionTest, OrdersPrereleasesByTheirIdentifiers) {
  // Each is lower than the next.
  const char* chain[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                         "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0"};
  // Checks only neighbours; the chain as a whole rises only if the comparison is transitive.
  for (size_t i = 0; i + 1 < std::size(chain); ++i)
    EXPECT_TRUE(compare_versions(*parse_version(chain[i]), *parse_version(chain[i + 1])) < 0)
        << chain[i] << " < " << chain[i + 1];
}

TEST(VersionTest, RefusesMalformedVersions) {
  for (const char* text :
       {"", "4.3", "4.3.1.0", "v4.3.1", "4.3.x", "04.3.1", "4.3.1-", "4.3.1+", "4.3.1-be$ta",
        "4.3.1-01", " 4.3.1", "4.3.1 ", "4..1", "99999999999999999999.0.0", "-1.0.0"}) {
    // Each text fails at a different rule: the part count, a leading "v", leading zeros, an empty
    // pre-release or build part, characters outside the identifier set, surrounding spaces, an
    // empty part, or overflow.
    EXPECT_FALSE(parse_version(text)) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace quorvel
