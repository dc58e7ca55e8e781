/*
 * Drives the local store commands through the fixture's `call`, which gives `resolved` and
 * `value`. The tests check the JSON shape of each answer and that saved text comes back byte for
 * byte. They also check how deletes count rows, and how a report file removed or replaced by a
 * folder shows up. A last test checks that a poisoned database lock refuses every store command
 * and writes nothing.
 */
#include "local_store/local_store_commands.h"

#include <gtest/gtest.h>

#include "testing/store_fixture.h"

namespace quorvel {
namespace {

using LocalStoreCommandsTest = ::quorvel::testing::StoreFixture;

// Arguments naming March 2025, the month most tests save, read and delete.
const Json kMarch = {{"year", 2025}, {"month", 3}};

TEST_F(LocalStoreCommandsTest, AMonthNeverSavedIsNotFound) {
  auto local = call("get_local_report", kMarch);
  EXPECT_TRUE(local.resolved);
  EXPECT_EQ(local.value.dump(), R"({"found":false,"data":null})");
  auto data = call("get_report_data", kMarch);
  EXPECT_TRUE(data.resolved);
  EXPECT_TRUE(data.value.is_null());
}

TEST_F(LocalStoreCommandsTest, SavedTextComesBackByteForByteEvenWhenNotJson) {
  const std::string text = "not json at all: é \"quoted\" \\ {";
  // Saving the same month twice must replace the text, not add a row: the list below holds one
  // entry.
  for (int i = 0; i < 2; ++i) {
    auto saved = call("save_report_locally", {{"year", 2025}, {"month", 3}, {"data", text}});
    EXPECT_TRUE(saved.resolved);
    EXPECT_EQ(saved.value, true);
  }
  auto local = call("get_local_report", kMarch);
  EXPECT_EQ(local.value["found"], true);
  EXPECT_EQ(local.value["data"], text);
  EXPECT_EQ(call("get_report_data", kMarch).value, text);

  auto list = call("list_local_reports");
  ASSERT_EQ(list.value.size(), 1u);
  // A local save keeps no server version.
  EXPECT_TRUE(list.value[0]["server_version"].is_null());
  EXPECT_EQ(call("get_local_reports").value, list.value);
}

TEST_F(LocalStoreCommandsTest, SaveWithDataAsAnObjectIsRefused) {
  auto saved = call("save_report_locally", {{"year", 2025}, {"month", 3}, {"data", {{"a", 1}}}});
  EXPECT_FALSE(saved.resolved);
  EXPECT_EQ(saved.value,
            "invalid args `data` for command `save_report_locally`: invalid type: map, expected a "
            "string");
}

TEST_F(LocalStoreCommandsTest, DeleteAndDeleteAll) {
  EXPECT_EQ(call("delete_local_report", kMarch).value, false);
  EXPECT_EQ(call("delete_all_local_reports").value, 0);

  for (int m : {1, 2, 3})
    call("save_report_locally", {{"year", 2025}, {"month", m}, {"data", "x"}});
  EXPECT_EQ(call("delete_local_report", kMarch).value, true);
  EXPECT_EQ(call("delete_local_report", kMarch).value, false);
  // Month 13 is saved and counted. With months 1 and 2 still kept, delete_all answers 3, so a save
  // does not check the month's range.
  call("save_report_locally", {{"year", 2024}, {"month", 13}, {"data", "x"}});
  EXPECT_EQ(call("delete_all_local_reports").value, 3);
  EXPECT_EQ(call("list_local_reports").value, Json::array());
}

TEST_F(LocalStoreCommandsTest, AFileRemovedByHandIsNotFoundAndLeavesTheList) {
  call("save_report_locally", {{"year", 2025}, {"month", 3}, {"data", "x"}});
  call("save_report_locally", {{"year", 2025}, {"month", 4}, {"data", "y"}});
  // Removing the file by hand leaves its index row: reads and the list skip that month, yet the
  // delete below still finds the row.
  std::filesystem::remove(home_.reports_dir() / "2025_03.json");
  EXPECT_EQ(call("get_local_report", kMarch).value["found"], false);
  auto list = call("list_local_reports").value;
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["month"], 4);
  // The row is invalid, not gone: deleting it still reports a deleted row.
  EXPECT_EQ(call("delete_local_report", kMarch).value, true);
}

TEST_F(LocalStoreCommandsTest, StorageInfoAndStoreErrors) {
  // 1152 bytes is 1152 / 1024 = 1.125 Ko, shown with two decimals as "1.12 Ko".
  call("save_report_locally", {{"year", 2025}, {"month", 3}, {"data", std::string(1152, 'a')}});
  auto info = call("get_storage_info").value;
  EXPECT_EQ(info["total_reports"], 1);
  EXPECT_EQ(info["total_size_formatted"], "1.12 Ko");
  EXPECT_EQ(info["reports"][0]["month_name"], "mars");

  // A folder in place of the report file: reading and deleting fail with the prefix.
  const auto path = home_.reports_dir() / "2025_03.json";
  std::filesystem::remove(path);
  // A directory at the file's path makes the store's reads and writes fail, instead of reading as
  // not found.
  std::filesystem::create_directory(path);
  auto read = call("get_local_report", kMarch);
  EXPECT_FALSE(read.resolved);
  EXPECT_EQ(read.value.get<std::string>().rfind("Erreur: ", 0), 0u) << read.value;
  auto removed = call("delete_local_report", kMarch);
  EXPECT_FALSE(removed.resolved);
  EXPECT_EQ(removed.value.get<std::string>().rfind("Erreur: ", 0), 0u);

  // A folder where the save's file goes: "Erreur sauvegarde: ".
  auto saved = call("save_report_locally", {{"year", 2025}, {"month", 3}, {"data", "x"}});
  EXPECT_FALSE(saved.resolved);
  EXPECT_EQ(saved.value.get<std::string>().rfind("Erreur sauvegarde: ", 0), 0u) << saved.value;
}

TEST_F(LocalStoreCommandsTest, APoisonedLockAnswersEveryCommandAndChangesNothing) {
  call("save_report_locally", {{"year", 2025}, {"month", 3}, {"data", "kept"}});
  // From here on each lock_db fails with the same text, including for the two settings commands,
  // which take the same lock.
  poison_db();
  const Json with_data = {{"year", 2025}, {"month", 3}, {"data", "new"}};
  const std::pair<const char*, Json> calls[] = {
      {"get_report_data", kMarch},
      {"get_local_report", kMarch},
      {"save_report_locally", with_data},
      {"delete_local_report", kMarch},
      {"delete_all_local_reports", {}},
      {"get_storage_info", {}},
      {"get_local_reports", {}},
      {"list_local_reports", {}},
      {"get_app_settings", {}},
      {"save_app_settings", {{"settings", {"u", true, "dark", "en"}}}},
  };
  for (const auto& [name, args] : calls) {
    auto out = call(name, args.is_null() ? Json::object() : args);
    EXPECT_FALSE(out.resolved) << name;
    EXPECT_EQ(out.value, "Erreur lock DB: poisoned lock: another task failed inside") << name;
  }
  // The text saved before the poisoning is unchanged on disk, so the refused save and deletes
  // wrote nothing.
  EXPECT_EQ(::quorvel::testing::read_file(home_.reports_dir() / "2025_03.json"), "kept");
}

}  // namespace
}  // namespace quorvel
