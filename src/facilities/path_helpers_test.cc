#include "facilities/path_helpers.h"

#include <gtest/gtest.h>

#include "facilities/test_call.h"

namespace quorvel {
namespace {

using ::quorvel::testing::run_command;

TEST(PathHelpers, TextOperationsOnPosixPaths) {
  struct Case {
    const char* path;
    const char* normal;
    const char* dir;
    const char* base;
    const char* ext;
  };
  const Case cases[] = {
      {"/a/b/report.json", "/a/b/report.json", "/a/b", "report.json", "json"},
      {"/a//b/./c/../d/", "/a/b/d", "/a//b/./c/..", "d", ""},
      {"a/b.tar.gz", "a/b.tar.gz", "a", "b.tar.gz", "gz"},
      {"../x/.bashrc", "../x/.bashrc", "../x", ".bashrc", ""},
      {"/../a", "/a", "/..", "a", ""},
      {"a/../../b", "../b", "a/../..", "b", ""},
      {"note.", "note.", ".", "note.", ""},
      {"/a", "/a", "/", "a", ""},
      {"/", "/", "/", "", ""},
      {"", ".", ".", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_path(c.path), c.normal) << c.path;
    EXPECT_EQ(path_dirname(c.path), c.dir) << c.path;
    EXPECT_EQ(path_basename(c.path), c.base) << c.path;
    EXPECT_EQ(path_extname(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(path_basename("/a/b.txt", ".txt"), "b");
  EXPECT_EQ(path_basename("/a/.txt", ".txt"), ".txt");  // never down to nothing
  EXPECT_EQ(join_paths({"/home/u/Documents", "", "exports/", "./mars.csv"}),
            "/home/u/Documents/exports/mars.csv");
  EXPECT_EQ(join_paths({"a", "/b", "../c"}), "a/c");
  EXPECT_EQ(join_paths({}), ".");
}

TEST(PathHelpers, CommandsAnswerTheFoldersAndTheHelpers) {
  CommandTable table;
  add_path_commands(table, ScopeFolders{"/d/app", "/home/u/Documents", {}});
  const std::tuple<const char*, Json, bool, Json> cases[] = {
      {"resolve_directory", {{"directory", "app"}}, true, "/d/app"},
      {"resolve_directory", {{"directory", "document"}}, true, "/home/u/Documents"},
      {"resolve_directory", {{"directory", "download"}}, false,
       "the download folder is not available"},
      {"resolve_directory", {{"directory", "home"}}, false,
       "invalid args `directory` for command `plugin:path|resolve_directory`: unknown folder "
       "\"home\", expected app, document or download"},
      {"join", {{"paths", {"/d/app", "x", "y.json"}}}, true, "/d/app/x/y.json"},
      {"join", {{"paths", {"a", 1}}}, false,
       "invalid args `paths` for command `plugin:path|join`: invalid type: integer `1`, expected "
       "a string"},
      {"dirname", {{"path", "/d/app/x"}}, true, "/d/app"},
      {"basename", {{"path", "/d/app/x.json"}, {"ext", ".json"}}, true, "x"},
      {"basename", {{"path", "/d/app/x.json"}, {"ext", nullptr}}, true, "x.json"},
      {"extname", {{"path", "/d/app/x.json"}}, true, "json"},
      {"normalize", {{"path", "/d/./app/"}}, true, "/d/app"},
      {"normalize", Json::object(), false,
       "invalid args `path` for command `plugin:path|normalize`: command plugin:path|normalize "
       "missing required key path"},
  };
  for (const auto& [op, args, resolved, want] : cases) {
    auto r = run_command(table, std::string("plugin:path|") + op, args);
    ASSERT_EQ(r.ok(), resolved) << op << " " << args;
    EXPECT_EQ(r.ok() ? *r : Json(r.error()), want) << op << " " << args;
  }
}

}  // namespace
}  // namespace quorvel
