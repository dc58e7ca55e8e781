/*
 * Table-driven tests pin down the origin checks and the reader of dialog options. The first two
 * tests check which URIs count as the built-in origin and as the page's origin, with the page's
 * origin depending on whether the build is a development one. The last two check that
 * read_dialog_options accepts absent or null members as empty. They also check that it refuses
 * each wrongly typed member with a reason that names the member's path.
 */
#include "bridge/origin.h"

#include <gtest/gtest.h>

#include "bridge/dialog_options.h"

namespace quorvel {
namespace {

TEST(Origin, OnlyTheApplicationSchemeOnLocalhostIsBuiltIn) {
  // The cases show that scheme and host are compared without regard to case, and that a query
  // right after the host still counts. A longer host, a port or a user part before "@" makes the
  // URI foreign.
  const std::pair<const char*, bool> cases[] = {
      {"quorvel://localhost/index.html", true},
      {"quorvel://localhost", true},
      {"quorvel://localhost/", true},
      {"QUORVEL://LOCALHOST/index.html", true},
      {"quorvel://localhost?x=1", true},
      {"quorvel://localhost.evil.example/index.html", false},
      {"quorvel://localhost:8080/index.html", false},
      {"quorvel://localhost@evil.example/", false},
      {"quorvel://other/index.html", false},
      {"http://localhost/index.html", false},
      {"https://quorvel://localhost/", false},
      {"about:blank", false},
      {"", false},
  };
  // Streaming the URI into the failure message names the row that failed.
  for (const auto& [uri, builtin] : cases) EXPECT_EQ(is_builtin_uri(uri), builtin) << uri;
}

// A development build's page comes from the development server, and only
// from it: the built-in origin no longer counts as the page's.
TEST(Origin, ThePageOriginIsTheDevelopmentServerOnlyInADevelopmentBuild) {
  EXPECT_EQ(page_origin(false), "quorvel://localhost");
  EXPECT_EQ(page_origin(true), "http://localhost:5173");
  EXPECT_EQ(page_script_pattern(false), "quorvel://localhost/*");
  // The development script pattern names the host without the development server's port, unlike
  // page_origin(true).
  EXPECT_EQ(page_script_pattern(true), "http://localhost/*");
  struct Case {
    const char* uri;
    bool release;
    bool dev;
  };
  const Case cases[] = {
      {"quorvel://localhost/index.html", true, false},
      {"http://localhost:5173/index.html", false, true},
      {"http://localhost:5173", false, true},
      {"HTTP://LOCALHOST:5173/src/main.tsx?t=1", false, true},
      {"http://localhost:51730/", false, false},
      {"http://localhost:5173.evil.example/", false, false},
      {"http://localhost/", false, false},
      {"https://localhost:5173/", false, false},
      {"http://127.0.0.1:5173/", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_page_uri(c.uri, false), c.release) << c.uri;
    EXPECT_EQ(is_page_uri(c.uri, true), c.dev) << c.uri;
  }
}

TEST(DialogOptions, ReadsTitleAndFilters) {
  auto o = read_dialog_options(Json::parse(
      R"({"title": "Importer", "filters": [{"name": "Paquet", "extensions": ["qvp", "zip"]}],
          "multiple": false})"));
  ASSERT_TRUE(o.ok()) << o.error();
  EXPECT_EQ(o->title, "Importer");
  ASSERT_EQ(o->filters.size(), 1u);
  EXPECT_EQ(o->filters[0].name, "Paquet");
  EXPECT_EQ(o->filters[0].extensions, (std::vector<std::string>{"qvp", "zip"}));
  // A plain extension gets the "*." prefix, while "*" alone stays as it is.
  EXPECT_EQ(extension_pattern("qvp"), "*.qvp");
  EXPECT_EQ(extension_pattern("*"), "*");

  // JSON null, an empty object and explicit null members all read as no title and no filters, not
  // as errors.
  for (const char* empty : {"null", "{}", R"({"title": null, "filters": null})"}) {
    auto e = read_dialog_options(Json::parse(empty));
    ASSERT_TRUE(e.ok()) << empty;
    EXPECT_FALSE(e->title.has_value());
    EXPECT_TRUE(e->filters.empty());
  }
}

TEST(DialogOptions, RefusesWrongTypesWithTheReason) {
  // A reason is the member's path followed by the type error. Nested paths join names with dots
  // and carry no array index, as in "filters.extensions".
  const std::pair<const char*, const char*> cases[] = {
      {R"("x")", "invalid type: string \"x\", expected struct DialogOptions"},
      {R"({"title": 3})", "title: invalid type: integer `3`, expected a string"},
      {R"({"filters": {}})", "filters: invalid type: map, expected a sequence"},
      {R"({"filters": [{"extensions": []}]})", "filters: missing field `name`"},
      {R"({"filters": [{"name": "a"}]})", "filters: missing field `extensions`"},
      {R"({"filters": [{"name": "a", "extensions": ["qvp", 1]}]})",
       "filters.extensions: invalid type: integer `1`, expected a string"},
  };
  for (const auto& [text, reason] : cases) {
    auto o = read_dialog_options(Json::parse(text));
    ASSERT_FALSE(o.ok()) << text;
    EXPECT_EQ(o.error(), reason);
  }
}

}  // namespace
}  // namespace quorvel
