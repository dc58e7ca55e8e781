#include <gtest/gtest.h>

#include "report_commands/report_commands_fixture.h"

namespace quorvel {
namespace {

using testing::envelope;
using testing::ReportCommandsTest;
using testing::ScriptedReply;

using CheckReportStatusTest = ReportCommandsTest;

TEST_F(CheckReportStatusTest, ServerAnswersAgainstTheKeptVersion) {
  const std::string seven = envelope(R"({"exists":true,"version":"7"})");
  struct Case {
    ScriptedReply answer;
    std::optional<std::optional<std::string>> kept;  // none: no row; else its server_version
    bool available;
    Json version;
    bool needs_update;
  } cases[] = {
      {testing::json_reply(seven), std::nullopt, true, "7", true},
      {testing::json_reply(seven), std::optional<std::string>(), true, "7", true},
      {testing::json_reply(seven), "7", true, "7", false},
      {testing::json_reply(envelope(R"({"exists":true,"version":"07"})")), "7", true, "07", true},
      // `result` and `message` are not read.
      {testing::json_reply(R"({"result":1,"data":{"exists":true,"version":"7"},"message":"non"})"),
       "7", true, "7", false},
      {testing::json_reply(envelope(R"({"exists":"true","version":7})")), "7", false, nullptr,
       false},
      {testing::json_reply(envelope(R"({"exists":1,"version":""})")), "", false, "", false},
      {testing::json_reply(envelope(R"({"exists":true,"version":""})")), std::nullopt, true, "",
       true},
      {testing::json_reply(envelope("null")), std::nullopt, false, nullptr, false},
      {testing::json_reply("[1,2]"), std::nullopt, false, nullptr, false},
      // Failures of the server count as not having the month.
      {testing::reply(404, seven), "7", false, nullptr, false},
      {testing::json_reply("{not json"), "7", false, nullptr, false},
  };
  int month = 0;
  for (const auto& c : cases) {
    ++month;
    if (c.kept) keep(2025, month, "{}", *c.kept);
    answer_with(c.answer);
    auto out = call("check_report_status", period_args(2025, month));
    ASSERT_TRUE(out.resolved) << month << ": " << out.value;
    EXPECT_EQ(out.value["is_local"], c.kept.has_value()) << month;
    EXPECT_EQ(out.value["server_available"], c.available) << month;
    EXPECT_EQ(out.value["server_version"], c.version) << month;
    EXPECT_EQ(out.value["needs_update"], c.needs_update) << month;
    EXPECT_TRUE(out.lines.empty());
  }
}

TEST_F(CheckReportStatusTest, AnswerFormAndRequest) {
  keep(2025, 3, "{}", "7");
  answer_json(envelope(R"({"exists":true,"version":"8"})"));
  auto out =
      call("check_report_status", {{"apiUrl", server_.url() + "//"}, {"year", 2025}, {"month", 3}});
  ASSERT_TRUE(out.resolved);
  const auto kept = row(2025, 3);
  EXPECT_EQ(out.value.dump(), R"({"year":2025,"month":3,"is_local":true,"local_info":)" +
                                  to_json(*kept).dump() +
                                  R"(,"server_available":true,"server_version":"8",)"
                                  R"("needs_update":true})");

  // Months and years go as they are; one "/" before the path.
  out = call("check_report_status", period_args(-1, 13));
  EXPECT_EQ(out.value.dump(), R"({"year":-1,"month":13,"is_local":false,"local_info":null,)"
                              R"("server_available":true,"server_version":"8",)"
                              R"("needs_update":true})");
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].request_line(),
            "GET /api/v2/markets/report/version?year=2025&month=3 HTTP/1.1");
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_EQ(requests[1].target(), "/api/v2/markets/report/version?year=-1&month=13");
}

TEST_F(CheckReportStatusTest, AnUnusableOrSilentServerIsNoError) {
  keep(2025, 3, "{}", "7");
  answer_with(testing::silent());
  for (const std::string& base :
       {std::string(""), std::string("///"), testing::closed_url(), server_.url()}) {
    auto out = call("check_report_status", {{"apiUrl", base}, {"year", 2025}, {"month", 3}});
    ASSERT_TRUE(out.resolved) << base << ": " << out.value;
    EXPECT_EQ(out.value["is_local"], true);
    EXPECT_EQ(out.value["local_info"]["server_version"], "7");
    EXPECT_EQ(out.value["server_available"], false);
    EXPECT_EQ(out.value["server_version"], nullptr);
    EXPECT_EQ(out.value["needs_update"], false);
  }
}

}  // namespace
}  // namespace quorvel
