/*
 * Runs load_report through ReportCommandsTest against a scripted server. A download is kept in the
 * store as the compact writing of `data` and answered with that text. Later calls answer from the
 * store without a request. The kept version comes from `data._version` only when it is a string.
 * Failures give their French messages in the order load_report checks them. A kept file that is
 * gone or not UTF-8 counts as no copy, and a report that cannot be kept is still answered.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "report_commands/report_commands_fixture.h"

namespace quorvel {
namespace {

using testing::envelope;
using testing::ReportCommandsTest;
using testing::ScriptedReply;

using LoadReportTest = ReportCommandsTest;

// March 2025 in every call; only the base and preferLocal vary.
Json load_args(const std::string& base, bool prefer_local) {
  return {{"apiUrl", base}, {"year", 2025}, {"month", 3}, {"preferLocal", prefer_local}};
}

TEST_F(LoadReportTest, DownloadsKeepsItsCompactWritingThenAnswersFromTheStore) {
  answer_json(
      "{ \"result\": 0, \"message\": \"OK\",\n  \"data\": { \"_version\": \"2.1\", \"z\": 85.50,"
      " \"a\": 1E3, \"t\": \"\\u00e9\\/\\u0001\", \"z\": [ true, null ] } }");
  const std::string compact =
      "{\"_version\":\"2.1\",\"z\":[true,null],\"a\":1000.0,"
      "\"t\":\"\xC3\xA9/\\u0001\"}";
  auto out = call("load_report", load_args(server_.url(), false));
  ASSERT_TRUE(out.resolved) << out.value;
  EXPECT_EQ(out.value, compact);
  EXPECT_EQ(testing::read_file(home_.reports_dir() / "2025_03.json"), compact);
  EXPECT_EQ(row(2025, 3)->server_version, "2.1");
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].request_line(),
            "GET /api/v2/markets/report/data?year=2025&month=3 HTTP/1.1");
  EXPECT_EQ(requests[0].header("Accept"), "application/json");

  // Kept now: no request, even to a server that is not there.
  for (const std::string& base : {server_.url(), std::string("")}) {
    out = call("load_report", load_args(base, true));
    EXPECT_EQ(out.value, compact);
    EXPECT_EQ(out.lines, std::vector<std::string>{"📂 Loaded from local: 3/2025"});
  }
  EXPECT_EQ(server_.request_count(), 1u);
}

TEST_F(LoadReportTest, TheVersionKeptWithADownload) {
  struct Case {
    const char* data;
    const char* text;
    const char* version;
  } cases[] = {
      {R"({"_version":2})", R"({"_version":2})", "1.0.0"},
      {R"({"meta":{}})", R"({"meta":{}})", "1.0.0"},
      {"null", "null", "1.0.0"},
      {R"(["_version"])", R"(["_version"])", "1.0.0"},
      {R"({"_version":""})", R"({"_version":""})", ""},
      {"18446744073709551616", "1.8446744073709552e+19", "1.0.0"},
  };
  // Each case uses its own month, since load_report reads the store first and would otherwise
  // answer from an earlier case's kept copy.
  int month = 0;
  // The cases keep "1.0.0" unless `_version` is a string, and the empty string is kept as given.
  // An integer past the 64-bit range is written as 1.8446744073709552e+19.
  for (const auto& c : cases) {
    answer_json(envelope(c.data));
    auto out = call(
        "load_report",
        {{"apiUrl", server_.url()}, {"year", 2025}, {"month", ++month}, {"preferLocal", false}});
    ASSERT_TRUE(out.resolved) << c.data << ": " << out.value;
    EXPECT_EQ(out.value, c.text);
    EXPECT_EQ(row(2025, month)->server_version, c.version) << c.data;
  }
}

TEST_F(LoadReportTest, FailuresInTheirOrder) {
  const std::string closed = testing::closed_url();
  const std::string path = "/api/v2/markets/report/data?year=2025&month=3";
  // The body is cut to 10 of its 100 bytes and the reply stalls after its head, so the client
  // times out while reading the body.
  ScriptedReply half_body = testing::json_reply(std::string(100, ' '));
  half_body.body.resize(10);
  half_body.stall = ScriptedReply::Stall::kAfterHead;
  struct Case {
    std::string base;
    ScriptedReply answer;
    std::string error;  // a prefix when it ends with ": "
  } cases[] = {
      {closed, testing::json_reply("{}"),
       "Erreur réseau: error sending request for url (" + closed + path + "): "},
      {"", testing::json_reply("{}"), "Erreur réseau: builder error for url (" + path + "): "},
      {server_.url(), testing::reply(404, envelope("{}"), {}, "Gone Fishing"),
       "Erreur serveur: 404 Not Found"},
      {server_.url(), half_body,
       "Erreur JSON: request or response body error for url (" + server_.url() + path +
           "): operation timed out"},
      {server_.url(), testing::json_reply("{\"result\":0,"),
       "Erreur JSON: error decoding response body: "},
      {server_.url(), testing::json_reply(envelope("1e400")),
       "Erreur JSON: error decoding response body: "},
      {server_.url(), testing::json_reply(R"({"result":"0","data":{},"message":"Refusé"})"),
       "Refusé"},
      {server_.url(), testing::json_reply(R"({"result":0.0,"data":{}})"), "Erreur API"},
      {server_.url(), testing::json_reply(R"({"result":3,"message":""})"), ""},
      {server_.url(), testing::json_reply(R"({"result":0,"message":"OK"})"), "Pas de données"},
  };
  // Among the expected messages: result "0" fails and gives the server's message, result 0.0 gives
  // the default "Erreur API", and an empty message stays empty.
  for (const auto& c : cases) {
    answer_with(c.answer);
    auto out = call("load_report", load_args(c.base, false));
    EXPECT_FALSE(out.resolved) << c.error;
    const std::string error = out.value.get<std::string>();
    // An expected text ending in ": " is a prefix: the error must start with it and carry more
    // after it.
    if (c.error.ends_with(": ")) {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
      EXPECT_GT(error.size(), c.error.size());
    } else {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_TRUE(out.lines.empty()) << error;
  }
  // No failure leaves a row for March 2025.
  EXPECT_FALSE(row(2025, 3));
}

TEST_F(LoadReportTest, WhatCountsAsNoLocalCopy) {
  answer_json(envelope(R"({"n":1})"));
  // Nothing kept, local only: null, and no request.
  auto out = call("load_report", load_args(server_.url(), true));
  EXPECT_TRUE(out.resolved);
  EXPECT_EQ(out.value, nullptr);
  EXPECT_EQ(server_.request_count(), 0u);

  // A kept file that is gone, or not UTF-8.
  keep(2025, 3, "{}", "1");
  // The row remains while its file is gone; with preferLocal the answer is still null.
  std::filesystem::remove(home_.reports_dir() / "2025_03.json");
  EXPECT_EQ(call("load_report", load_args(server_.url(), true)).value, nullptr);
  keep(2025, 3, "{}", "1");
  testing::write_file(home_.reports_dir() / "2025_03.json", "\xff\xfe");
  // The file is no longer UTF-8, so the call downloads and overwrites it. The trailing "/" on the
  // base gives a target that starts with "//".
  out = call("load_report", load_args(server_.url() + "/", false));
  EXPECT_EQ(out.value, R"({"n":1})");
  EXPECT_EQ(testing::read_file(home_.reports_dir() / "2025_03.json"), R"({"n":1})");
  // The base is used as given.
  EXPECT_EQ(server_.requests().back().target(), "//api/v2/markets/report/data?year=2025&month=3");
}

TEST_F(LoadReportTest, AReportThatCannotBeKeptIsStillAnswered) {
  answer_json(envelope(R"({"n":1})"));
  std::filesystem::remove_all(home_.reports_dir());
  // A file where the reports directory should be makes saving fail. The call still resolves, with
  // a single warning line.
  testing::write_file(home_.reports_dir(), "in the way");
  auto out = call("load_report", load_args(server_.url(), false));
  EXPECT_TRUE(out.resolved);
  EXPECT_EQ(out.value, R"({"n":1})");
  ASSERT_EQ(out.lines.size(), 1u);
  EXPECT_EQ(out.lines[0].rfind("⚠️ Erreur sauvegarde locale: ", 0), 0u) << out.lines[0];
}

}  // namespace
}  // namespace quorvel
