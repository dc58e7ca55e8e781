/*
 * Tests of sync_report against a scripted local server, checking the request targets it sends, its
 * answer, the lines it prints, the file in the reports directory and the database row. serve()
 * picks the reply by whether the path holds "/version", so one script covers both steps; keep()
 * and delete_report() set the kept row before a case.
 */
#include <gtest/gtest.h>

#include "report_commands/report_commands_fixture.h"
#include "report_commands/version_stamp.h"

namespace quorvel {
namespace {

using testing::envelope;
using testing::RecordedRequest;
using testing::ReportCommandsTest;
using testing::ScriptedReply;

// Its generated_at string is what the stamp hashes, so stamp_ must be md5_hex of that same text.
constexpr const char* kDocument = R"({"meta":{"generated_at":"2025-04-01T08:00:00Z"},"n":1})";
// Targets as the server records them for March 2025; tests compare whole targets, so the query
// must match exactly.
constexpr const char* kVersionPath = "/api/v2/markets/report/version?year=2025&month=3";
constexpr const char* kDataPath = "/api/v2/markets/report/data?year=2025&month=3";

// A server whose version endpoint answers `version_answer` and whose data
// endpoint answers the document.
class SyncReportTest : public ReportCommandsTest {
 protected:
  void serve(ScriptedReply version_answer, ScriptedReply data_answer) {
    answer_with([=](const RecordedRequest& r) {
      return r.target().find("/version") != std::string::npos ? version_answer : data_answer;
    });
  }
  void serve_version(const std::string& version) {
    serve(testing::json_reply(envelope(R"({"exists":true,"version":")" + version + "\"}")),
          testing::json_reply(envelope(kDocument)));
  }
  // `suffix` adds slashes to the base URL; since trailing slashes are stripped, the recorded
  // targets stay the same with "/" or "//".
  Json sync_args(bool force, const std::string& suffix = "") {
    return {{"apiUrl", server_.url() + suffix}, {"year", 2025}, {"month", 3}, {"force", force}};
  }
  std::vector<std::string> targets() {
    std::vector<std::string> t;
    for (const auto& r : server_.requests()) t.push_back(r.target());
    return t;
  }
  const std::string stamp_ = md5_hex("2025-04-01T08:00:00Z");
};

// Three calls on the same state: a download because nothing is kept, then a version check that
// finds the stored stamp, then a forced download that counts as an update.
TEST_F(SyncReportTest, DownloadsAMonthNotKeptWithoutAskingItsVersion) {
  serve_version(stamp_);
  auto out = call("sync_report", sync_args(false, "//"));
  ASSERT_TRUE(out.resolved) << out.value;
  // The document is under 1024 bytes, so the message says 0 Ko while file_size holds the exact
  // byte count.
  const int size = static_cast<int>(std::string(kDocument).size());
  EXPECT_EQ(out.value.dump(), R"j({"success":true,"message":"Rapport 3/2025 téléchargé (0 Ko)",)j"
                              R"("year":2025,"month":3,"file_size":)" +
                                  std::to_string(size) + R"(,"was_update":false})");
  EXPECT_EQ(targets(), std::vector<std::string>{kDataPath});
  EXPECT_EQ(server_.requests()[0].header("Accept"), "application/json");
  EXPECT_EQ(testing::read_file(home_.reports_dir() / "2025_03.json"), kDocument);
  EXPECT_EQ(row(2025, 3)->server_version, stamp_);
  ASSERT_EQ(out.lines.size(), 3u);
  EXPECT_EQ(out.lines[0], "📥 Downloading report: " + server_.url() + kDataPath);
  EXPECT_EQ(out.lines[1], "📦 Report size: " + std::to_string(size) + " bytes");
  // The third line is printed while the report is saved; only its prefix is checked.
  EXPECT_EQ(out.lines[2].rfind("✅ Fichier écrit: ", 0), 0u);

  // Now current: one version request, nothing printed or stored.
  out = call("sync_report", sync_args(false, "/"));
  EXPECT_EQ(out.value.dump(), R"({"success":true,"message":"Le rapport 3/2025 est déjà à jour",)"
                              R"("year":2025,"month":3,"file_size":0,"was_update":false})");
  EXPECT_TRUE(out.lines.empty());
  EXPECT_EQ(targets(), (std::vector<std::string>{kDataPath, kVersionPath}));
  // The version request carries no Accept header of its own.
  EXPECT_EQ(server_.requests()[1].header("Accept"), "*/*");

  // Forced: downloaded again without asking.
  out = call("sync_report", sync_args(true));
  EXPECT_EQ(out.value["message"], "Rapport 3/2025 mis à jour (0 Ko)");
  EXPECT_EQ(out.value["was_update"], true);
  EXPECT_EQ(targets(), (std::vector<std::string>{kDataPath, kVersionPath, kDataPath}));
}

// Each row sets the kept version, the version reply and whether the kept copy counts as current,
// which shows as one request instead of two and was_update false. No kept version, a non-string or
// other version, an unreadable body or no reply all lead to the download.
TEST_F(SyncReportTest, WhatTheVersionStepLeadsTo) {
  const std::string current = envelope(R"({"version":")" + stamp_ + "\"}");
  struct Case {
    std::optional<std::string> kept_version;
    ScriptedReply version_answer;
    bool current;
  } cases[] = {
      {stamp_, testing::json_reply(current), true},
      // Neither the status nor `result` is tested.
      {stamp_, testing::reply(500, current), true},
      {stamp_, testing::json_reply(R"({"result":9,"data":{"version":")" + stamp_ + "\"}}"), true},
      {std::nullopt, testing::json_reply(current), false},
      {stamp_, testing::json_reply(envelope(R"({"version":7})")), false},
      {stamp_, testing::json_reply(envelope(R"({"version":"other"})")), false},
      {stamp_, testing::json_reply("not json"), false},
      {stamp_, testing::silent(), false},
  };
  for (auto& c : cases) {
    // The row is reset before each case, since a download in the previous one replaced the stored
    // stamp.
    keep(2025, 3, "{}", c.kept_version);
    serve(c.version_answer, testing::json_reply(envelope(kDocument)));
    // Requests are counted from here because the server keeps those of earlier cases.
    const size_t before = server_.request_count();
    auto out = call("sync_report", sync_args(false));
    ASSERT_TRUE(out.resolved) << out.value;
    EXPECT_EQ(out.value["was_update"], !c.current);
    EXPECT_EQ(server_.request_count() - before, c.current ? 1u : 2u);
    EXPECT_EQ(server_.requests()[before].target(), kVersionPath);
    if (!c.current) {
      EXPECT_EQ(out.value["message"], "Rapport 3/2025 mis à jour (0 Ko)");
    }
  }
}

// Sizes around 1024: {"p":"…"} adds 8 bytes, so 1015 letters make 1023 bytes (0 Ko), 1016 make
// 1024 (1 Ko) and 2039 make 2047, still 1 Ko since the division truncates. A generated_at that is
// not a string stores no stamp.
TEST_F(SyncReportTest, SizesInTheMessageAndStampsOfOtherDocuments) {
  struct Case {
    std::string data;
    const char* message;
    std::optional<std::string> stamp;
  } cases[] = {
      // {"p":"…"} takes 8 bytes besides its text.
      {R"({"p":")" + std::string(1015, 'x') + "\"}", "Rapport 3/2025 téléchargé (0 Ko)", {}},
      {R"({"p":")" + std::string(1016, 'x') + "\"}", "Rapport 3/2025 téléchargé (1 Ko)", {}},
      {R"({"p":")" + std::string(2039, 'x') + "\"}", "Rapport 3/2025 téléchargé (1 Ko)", {}},
      {R"({"meta":{"generated_at":20250401}})", "Rapport 3/2025 téléchargé (0 Ko)", {}},
      {R"({"meta":{"generated_at":"\u00e9"}})", "Rapport 3/2025 téléchargé (0 Ko)",
       md5_hex("\xC3\xA9")},
  };
  for (const auto& c : cases) {
    {
      auto db = state_->db.lock();
      // Deleting the row makes each case a first download, so no version request is sent.
      ASSERT_TRUE((*db)->delete_report(2025, 3));
    }
    serve(testing::json_reply("{}"), testing::json_reply(envelope(c.data)));
    auto out = call("sync_report", sync_args(false));
    ASSERT_TRUE(out.resolved) << out.value;
    auto written = testing::read_file(home_.reports_dir() / "2025_03.json");
    EXPECT_EQ(out.value["message"], c.message);
    EXPECT_EQ(out.value["file_size"], written.size());
    EXPECT_EQ(row(2025, 3)->server_version, c.stamp);
  }
}

// Every failure of the download path, from the network to an envelope without data, must answer
// with an error and leave the kept file and stamp untouched; the download line is still printed,
// since it comes before sending.
TEST_F(SyncReportTest, FailuresLeaveTheKeptReportAlone) {
  const std::string closed = testing::closed_url();
  struct Case {
    std::string base;
    ScriptedReply data_answer;
    std::string error;  // a prefix when it ends with ": "
  } cases[] = {
      {closed, testing::json_reply("{}"),
       "Erreur réseau: error sending request for url (" + closed + kDataPath + "): "},
      {server_.url(), testing::reply(503, envelope(kDocument)),
       "Erreur API: 503 Service Unavailable"},
      {server_.url(), testing::json_reply("{"), "Erreur parsing: error decoding response body: "},
      {server_.url(), testing::json_reply(R"({"result":1,"message":5})"), "Erreur inconnue"},
      {server_.url(), testing::json_reply(R"({"result":1,"message":""})"), ""},
      {server_.url(), testing::json_reply(R"({"result":0})"), "Pas de données"},
      {server_.url(), testing::json_reply(R"({"result":0,"data":null})"), "Pas de données"},
  };
  // The version reply "{}" has no data.version, so every case goes on to the download.
  keep(2025, 3, "kept", "v0");
  for (const auto& c : cases) {
    serve(testing::json_reply("{}"), c.data_answer);
    auto out =
        call("sync_report", {{"apiUrl", c.base}, {"year", 2025}, {"month", 3}, {"force", false}});
    EXPECT_FALSE(out.resolved);
    const std::string error = out.value.get<std::string>();
    if (c.error.ends_with(": ")) {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    } else {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(out.lines, std::vector<std::string>{"📥 Downloading report: " + c.base + kDataPath});
  }
  EXPECT_EQ(testing::read_file(home_.reports_dir() / "2025_03.json"), "kept");
  EXPECT_EQ(row(2025, 3)->server_version, "v0");
}

// A plain file in place of the reports directory makes the save fail after the size line, giving
// two lines and an "Erreur sauvegarde: " answer.
TEST_F(SyncReportTest, AFailedSaveIsAnswered) {
  serve(testing::json_reply("{}"), testing::json_reply(envelope(kDocument)));
  std::filesystem::remove_all(home_.reports_dir());
  testing::write_file(home_.reports_dir(), "in the way");
  auto out = call("sync_report", sync_args(true));
  EXPECT_FALSE(out.resolved);
  EXPECT_EQ(out.value.get<std::string>().rfind("Erreur sauvegarde: ", 0), 0u) << out.value;
  ASSERT_EQ(out.lines.size(), 2u);
  EXPECT_EQ(out.lines[1].rfind("📦 Report size: ", 0), 0u);
}

}  // namespace
}  // namespace quorvel
