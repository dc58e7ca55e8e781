/*
 * Tests get_available_reports against a scripted report server and a store of kept months. One
 * case checks how server items and kept rows merge, sort and fall back member by member. Another
 * checks the defaults for missing or mistyped `data` members, and the exact request sent. A third
 * checks which error text each kind of failure gives, and that the fetch line is logged before any
 * of them.
 */
#include <gtest/gtest.h>

#include "report_commands/report_commands_fixture.h"

namespace quorvel {
namespace {

using testing::envelope;
using testing::ReportCommandsTest;

using AvailableReportsTest = ReportCommandsTest;

// The command's arguments: the base URL and the requested year.
Json year_args(const std::string& base, int32_t year) { return {{"apiUrl", base}, {"year", year}}; }

TEST_F(AvailableReportsTest, MergesTheServerListWithEveryKeptMonth) {
  // Four kept months. The server lists two of them, one with a kept version and one without. The
  // other two must appear as local-only entries.
  keep(2025, 2, "{}", "abc");
  keep(2025, 1, "{}", std::nullopt);
  keep(2024, 3, "{}", "old");
  keep(2023, 11, "{}", std::nullopt);
  // Each item probes a fallback. 4294967299 is expected to read as 3, its low 32 bits. A float
  // year reads as 0, a non-object item gives an entry for 0/0, a numeric month_name reads as "",
  // and 2025/2 appears twice.
  answer_json(envelope(R"({
    "available": [
      {"year": 2025, "month": 2, "version": "ABC", "month_name": "février", "markets_count": -1,
       "calculated_at": "2025-03-01"},
      {"year": 2025, "month": 1, "version": "v1", "markets_count": 4294967299},
      {"year": 2025, "month": 4294967299, "version": "abc"},
      {"year": 2025.0, "month": 5},
      "a text",
      {"year": 2025, "month": 2, "version": "abc", "month_name": 7}
    ],
    "years": [2024, "2023", 2022.0, 2021],
    "min_year": 2020, "max_year": "2026"
  })"));
  auto out = call("get_available_reports", year_args(server_.url(), 2025));
  ASSERT_TRUE(out.resolved) << out.value;

  auto entry = [](int y, int m, const char* name, const char* version, Json count, Json at,
                  bool local, Json local_version, bool update) {
    return Json{{"year", y},
                {"month", m},
                {"month_name", name},
                {"version", version},
                {"markets_count", count},
                {"calculated_at", at},
                {"is_local", local},
                {"local_version", local_version},
                {"needs_update", update}};
  };
  // The item for month 4294967299 lands on 2025/3, which is not kept: it is not local yet needs an
  // update. The kept 2024/3 and 2023/11 follow as local-only entries, with the names the store
  // gives them. The two entries with year 0 sort last, month 5 before month 0.
  Json expected = {
      {"requested_year", 2025},
      {"available",
       {entry(2025, 3, "", "abc", nullptr, nullptr, false, nullptr, true),
        // Two items of one period stay, in the server's order, both local.
        entry(2025, 2, "février", "ABC", -1, "2025-03-01", true, "abc", true),
        entry(2025, 2, "", "abc", nullptr, nullptr, true, "abc", false),
        entry(2025, 1, "", "v1", 3, nullptr, true, nullptr, true),
        entry(2024, 3, "mars", "old", nullptr, nullptr, true, "old", false),
        entry(2023, 11, "novembre", "", nullptr, nullptr, true, nullptr, false),
        entry(0, 5, "", "", nullptr, nullptr, false, nullptr, false),
        entry(0, 0, "", "", nullptr, nullptr, false, nullptr, false)}},
      {"years", {2024, 2021}},
      {"min_year", 2020},
      {"max_year", 2025},
      {"recommended", {{"year", 2025}, {"month", 1}, {"month_name", ""}}},
  };
  EXPECT_EQ(out.value.dump(), expected.dump());
  EXPECT_EQ(out.lines, std::vector<std::string>{"🌐 Fetching available reports: " + server_.url() +
                                                "/api/v2/markets/report/available?year=2025"});
}

TEST_F(AvailableReportsTest, DefaultsOfMissingMembers) {
  keep(2024, 3, "{}", std::nullopt);
  // `years` falls back to the request's year only when the member is not an array, so an empty
  // array stays empty. A `data` that is an array, or one whose `recommended` is a text, gets every
  // default.
  struct Case {
    const char* data;
    const char* years;
    const char* recommended;
    size_t entries;
  } cases[] = {
      {R"({"available":[]})", "[2024]", R"({"year":2024,"month":1,"month_name":""})", 1},
      {R"({"years":[],"recommended":{"year":2023,"month":12,"month_name":"décembre"}})", "[]",
       R"({"year":2023,"month":12,"month_name":"décembre"})", 1},
      {R"({"recommended":"2023-12","available":{}})", "[2024]",
       R"({"year":2024,"month":1,"month_name":""})", 1},
      {"[]", "[2024]", R"({"year":2024,"month":1,"month_name":""})", 1},
  };
  for (const auto& c : cases) {
    answer_json(envelope(c.data));
    // The base ends in "//", so each request's target checks that trailing slashes are dropped
    // before the path.
    auto out = call("get_available_reports", year_args(server_.url() + "//", 2024));
    ASSERT_TRUE(out.resolved) << c.data;
    EXPECT_EQ(out.value["years"].dump(), c.years) << c.data;
    EXPECT_EQ(out.value["recommended"].dump(), c.recommended) << c.data;
    EXPECT_EQ(out.value["min_year"], 2024);
    EXPECT_EQ(out.value["available"].size(), c.entries);
  }
  for (const auto& request : server_.requests()) {
    EXPECT_EQ(request.target(), "/api/v2/markets/report/available?year=2024");
    EXPECT_EQ(request.header("Accept"), "application/json");
  }
}

// Each case fails one stage later than the one before: a closed port, a 503 status, a body that is
// not JSON, a refusal with a message, a refusal with an empty message, and a float result with a
// non-text message, which falls back to "Erreur inconnue".
TEST_F(AvailableReportsTest, FailuresInTheirOrder) {
  const std::string closed = testing::closed_url();
  const std::string path = "/api/v2/markets/report/available?year=2025";
  struct Case {
    std::string base;
    testing::ScriptedReply answer;
    std::string error_start;
  } cases[] = {
      {closed, testing::json_reply("{}"),
       "Erreur réseau: error sending request for url (" + closed + path + "): "},
      {server_.url(), testing::reply(503, envelope("{}")), "Erreur API: 503 Service Unavailable"},
      {server_.url(), testing::json_reply("<html>"),
       "Erreur parsing: error decoding response body: "},
      {server_.url(), testing::json_reply(R"({"result":2,"message":"Année inconnue"})"),
       "Année inconnue"},
      {server_.url(), testing::json_reply(R"({"result":2,"message":""})"), ""},
      {server_.url(), testing::json_reply(R"({"result":0.0,"message":5,"data":{}})"),
       "Erreur inconnue"},
  };
  keep(2024, 3, "{}", std::nullopt);
  for (const auto& c : cases) {
    answer_with(c.answer);
    auto out = call("get_available_reports", year_args(c.base, 2025));
    EXPECT_FALSE(out.resolved) << c.error_start;
    ASSERT_TRUE(out.value.is_string());
    const std::string error = out.value.get<std::string>();
    // An empty refusal message comes through as the whole error text.
    if (c.error_start.empty()) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << error;
    }
    // The line comes first, whatever follows.
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0], "🌐 Fetching available reports: " + c.base + path);
  }
}

}  // namespace
}  // namespace quorvel
