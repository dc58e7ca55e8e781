/*
 * Tests URI decoding, URI-list splitting and the exact JSON of the drag payloads.
 */
#include "bridge/file_drop_events.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(FileDropEvents, OnlyFileUrisOfThisMachineNameLocalPaths) {
  // The host is compared whole, so a longer name that starts with localhost is refused, and
  // "file:/" with one slash is not accepted. An escaped slash or NUL is refused because "..%2F"
  // would reach another directory and "%00" would cut the name short.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"file:///home/ana/Rapports/mars.zip", "/home/ana/Rapports/mars.zip"},
      {"file://localhost/tmp/a.zip", "/tmp/a.zip"},
      {"FILE://LocalHost/tmp/a.zip", "/tmp/a.zip"},
      {"file:///tmp/r%C3%A9sum%C3%A9%20mars.zip", "/tmp/résumé mars.zip"},
      {"file:///tmp/100%25.zip", "/tmp/100%.zip"},
      {"file:///", "/"},
      {"file://server/share/a.zip", std::nullopt},
      {"file://localhost.evil.example/a.zip", std::nullopt},
      {"file:/tmp/a.zip", std::nullopt},
      {"file://", std::nullopt},
      {"file:///tmp/a%00b.zip", std::nullopt},  // would name /tmp/a
      {"file:///tmp/..%2Fetc%2Fpasswd", std::nullopt},
      {"file:///tmp/a%2", std::nullopt},
      {"file:///tmp/a%zz", std::nullopt},
      {"file:///tmp/a.zip?x=1", std::nullopt},
      {"file:///tmp/a.zip#part", std::nullopt},
      {"https://example.com/a.zip", std::nullopt},
      {"/tmp/a.zip", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [uri, path] : cases) EXPECT_EQ(local_path_of_uri(uri), path) << uri;
}

TEST(FileDropEvents, AUriListGivesItsLocalPathsInOrder) {
  // Covers a comment line, a non-file URI and an empty line, all of them skipped. It also covers
  // mixed CRLF and LF endings and a last line with no ending.
  EXPECT_EQ(local_paths_of_uri_list("# dropped from a file manager\r\n"
                                    "file:///tmp/b.zip\r\n"
                                    "https://example.com/x\r\n"
                                    "\r\n"
                                    "file:///tmp/a%20b.json\n"
                                    "file:///tmp/last.zip"),
            (std::vector<std::string>{"/tmp/b.zip", "/tmp/a b.json", "/tmp/last.zip"}));
  // An empty list, and a list with no file URI, both give no paths.
  EXPECT_TRUE(local_paths_of_uri_list("").empty());
  EXPECT_TRUE(local_paths_of_uri_list("https://example.com/\r\n").empty());
}

TEST(FileDropEvents, PayloadsCarryThePathsAndThePosition) {
  // Positions pass through unchanged, negative values included, and valid UTF-8 names such as é
  // stay in "paths" with no "notText" member.
  EXPECT_EQ(drag_paths_payload({"/tmp/a.zip", "/tmp/é.zip"}, 12, -3).dump(),
            R"({"paths":["/tmp/a.zip","/tmp/é.zip"],"position":{"x":12,"y":-3}})");
  EXPECT_EQ(drag_position_payload(640, 480).dump(), R"({"position":{"x":640,"y":480}})");
  // A name that is no text is told apart, never changed into another path.
  EXPECT_EQ(drag_paths_payload({"/tmp/a.zip", "/tmp/caf\xe9.zip"}, 0, 0).dump(),
            R"({"paths":["/tmp/a.zip"],"position":{"x":0,"y":0},"notText":["/tmp/caf\\xE9.zip"]})");
}

}  // namespace
}  // namespace quorvel
