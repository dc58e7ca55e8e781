#include "facilities/open_rule.h"

#include <gtest/gtest.h>

#include "facilities/refused.h"
#include "facilities/test_call.h"

namespace quorvel {
namespace {

using ::quorvel::testing::run_command;

TEST(OpenRule, WebMailAndPhoneAddressesOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/report?id=1", true},
      {"http://127.0.0.1:8787/", true},
      {"mailto:support@example.com", true},
      {"tel:0123456789", true},
      {"https://ex", true},
      {"HTTPS://Example.com", false},  // the rule's case, as written
      {"https://", false},
      {"https://x", false},  // the rule wants one more character
      {"https:///etc/passwd", false},
      {"https://-x.example", false},
      {"mailto:", false},
      {"tel:+33123", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"quorvel://localhost/index.html", false},
      {"smb://host/share", false},
      {"/relative/path", false},
      {" https://example.com", false},
      {"https://example.com/\n--help", false},
      {"https://example.com/\t", false},
      {"", false},
  };
  for (const auto& [text, allowed] : cases) EXPECT_EQ(may_open_with_system(text), allowed) << text;
  EXPECT_FALSE(may_open_with_system(std::string_view("https://ab\0c", 12)));
}

// A text of any length is answered: a backtracking matcher recursed once per
// character and ended the program past about 30,000.
TEST(OpenRule, TextsOfAnyLengthAreAnswered) {
  for (size_t length : {size_t{100}, size_t{30'000}, size_t{60'000}, size_t{1} << 20}) {
    const std::string tail(length, 'a');
    EXPECT_TRUE(may_open_with_system("https://a" + tail)) << length;
    EXPECT_TRUE(may_open_with_system("mailto:" + tail + "@example.com")) << length;
    EXPECT_FALSE(may_open_with_system("https://-" + tail)) << length;
    EXPECT_FALSE(may_open_with_system("https://a" + tail + "\n")) << length;
    EXPECT_FALSE(may_open_with_system("ftp://a" + tail)) << length;
  }
}

TEST(OpenRule, TheCommandHandsOnlyAllowedTextsToTheSystem) {
  std::vector<std::string> opened;
  Result<void, std::string> outcome;
  CommandTable table;
  add_open_command(table, [&](const std::string& text) {
    opened.push_back(text);
    return outcome;
  });
  auto r = run_command(table, "plugin:shell|open", {{"path", "mailto:a@example.com"}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, nullptr);
  r = run_command(table, "plugin:shell|open", {{"path", "file:///etc/passwd"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "opening with the system is not allowed: file:///etc/passwd");
  outcome = Err(std::string("no handler for mailto"));
  r = run_command(table, "plugin:shell|open", {{"path", "mailto:b@example.com"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "no handler for mailto");
  EXPECT_EQ(opened, (std::vector<std::string>{"mailto:a@example.com", "mailto:b@example.com"}));
}

TEST(RefusedFacilities, RefusedModulesAnswerWhyAndOthersAreUnknown) {
  const std::pair<const char*, const char*> cases[] = {
      {"plugin:notification|notify", "notifications are not allowed (plugin:notification|notify)"},
      {"plugin:notification|request_permission", "notifications are not allowed"},
      {"plugin:shell|execute", "starting programs is not allowed"},
      {"plugin:shell|spawn", "starting programs is not allowed"},
      {"plugin:process|exit", "ending the program is not allowed"},
      {"plugin:window|create", "changing or creating windows is not allowed"},
      {"plugin:window|set_title", "changing or creating windows is not allowed"},
      {"plugin:webview|create_webview_window", "changing or creating windows is not allowed"},
      {"plugin:clipboard|write_text", nullptr},
      {"plugin:global-shortcut|register", nullptr},
      {"plugin:os|platform", nullptr},
      {"plugin:shell|open", nullptr},
      {"plugin:process|relaunch", nullptr},
      {"plugin:notificationx|notify", nullptr},
      {"notify", nullptr},
  };
  for (const auto& [cmd, why] : cases) {
    auto refused = refused_facility(cmd);
    ASSERT_EQ(refused.has_value(), why != nullptr) << cmd;
    if (why) {
      EXPECT_TRUE(refused->starts_with(why)) << *refused;
    }
  }
}

}  // namespace
}  // namespace quorvel
