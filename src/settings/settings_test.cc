/*
 * Tests the settings JSON reader and the two settings commands. A table of accepted and refused
 * JSON forms is fed to app_settings_from_json. Each accepted form must serialise back to one
 * canonical object, and each refused form must give its exact reason. The fixture tests run
 * commands against a fresh store: defaults, a round trip with empty texts, the strict reading of
 * auto_sync, refused arguments that write nothing, and a failure partway through a save.
 */
#include <gtest/gtest.h>

#include "config/build_config.h"
#include "settings/app_settings.h"
#include "settings/settings_commands.h"
#include "testing/store_fixture.h"

namespace quorvel {
namespace {

// The cases show the reader's rules. Objects may list keys in any order and carry extra members,
// and key names are case-sensitive. Arrays must hold exactly four elements, with different wording
// for too few and too many. For ["u","yes","dark","en","x"] the type error on the second element
// is reported rather than the length.
TEST(AppSettingsReaderTest, AcceptedAndRefusedForms) {
  struct Case {
    const char* json;
    const char* reason;  // null when accepted
  } cases[] = {
      {R"({"language":"en","theme":"dark","auto_sync":true,"api_url":"u","auto_update":[1]})",
       nullptr},
      {R"(["u",true,"dark","en"])", nullptr},
      {R"({"api_url":"u","auto_sync":true,"language":"en"})", "missing field `theme`"},
      {R"({"theme":"dark"})", "missing field `api_url`"},
      {R"({"api_url":"u","auto_sync":"true","theme":"dark","language":"en"})",
       "invalid type: string \"true\", expected a boolean"},
      {R"({"theme":1,"api_url":null})", "invalid type: integer `1`, expected a string"},
      {R"({"Api_url":"u","auto_sync":true,"theme":"dark","language":"en"})",
       "missing field `api_url`"},
      {R"(["u",true,"dark"])", "invalid length 3, expected struct AppSettings with 4 elements"},
      {R"([])", "invalid length 0, expected struct AppSettings with 4 elements"},
      {R"(["u",true,"dark","en","x"])", "invalid length 5, expected fewer elements in array"},
      {R"(["u","yes","dark","en","x"])", "invalid type: string \"yes\", expected a boolean"},
      {R"("settings")", "invalid type: string \"settings\", expected struct AppSettings"},
      {R"(null)", "invalid type: null, expected struct AppSettings"},
  };
  for (const auto& c : cases) {
    auto settings = app_settings_from_json(Json::parse(c.json));
    if (c.reason == nullptr) {
      ASSERT_TRUE(settings.ok()) << c.json << ": " << settings.error();
      // Both accepted forms, object and array, must come back as the same object in to_json's key
      // order.
      EXPECT_EQ(to_json(*settings).dump(),
                R"({"api_url":"u","auto_sync":true,"theme":"dark","language":"en"})");
    } else {
      ASSERT_FALSE(settings.ok()) << c.json;
      EXPECT_EQ(settings.error(), c.reason) << c.json;
    }
  }
}

using SettingsCommandsTest = ::quorvel::testing::StoreFixture;

// A fresh store has no settings rows, so every value is get_app_settings' fallback.
TEST_F(SettingsCommandsTest, DefaultsOnAFreshStore) {
  auto out = call("get_app_settings");
  EXPECT_TRUE(out.resolved);
  EXPECT_EQ(out.value, Json({{"api_url", build_config::kReportServerUrl},
                             {"auto_sync", false},
                             {"theme", "light"},
                             {"language", "fr"}}));
}

TEST_F(SettingsCommandsTest, SaveAndReadBackIncludingEmptyTexts) {
  // auto_update is not a setting: the reader ignores it and no row is written for it.
  auto saved = call("save_app_settings", {{"settings",
                                           {{"api_url", ""},
                                            {"auto_sync", true},
                                            {"theme", ""},
                                            {"language", ""},
                                            {"auto_update", true}}}});
  EXPECT_TRUE(saved.resolved);
  // A successful save answers JSON null.
  EXPECT_TRUE(saved.value.is_null());
  EXPECT_EQ(call("get_app_settings").value.dump(),
            R"({"api_url":"","auto_sync":true,"theme":"","language":""})");
  auto db = state_->db.lock();
  // The flag is stored as the text "true".
  EXPECT_EQ(**(*db)->get_setting("auto_sync"), "true");
  EXPECT_FALSE((*db)->get_setting("auto_update")->has_value());
}

TEST_F(SettingsCommandsTest, OnlyTheExactTextTrueReadsAsTrue) {
  // Each text is written straight into the row, since save_app_settings itself only ever writes
  // "true" or "false".
  for (const char* stored : {"True", "TRUE", "1", "yes", " true"}) {
    {
      // The guard's scope ends before call(), which takes the same lock itself.
      auto db = state_->db.lock();
      ASSERT_TRUE((*db)->set_setting("auto_sync", stored).ok());
    }
    EXPECT_EQ(call("get_app_settings").value["auto_sync"], false) << stored;
  }
}

TEST_F(SettingsCommandsTest, ARefusedSettingsArgumentChangesNoRow) {
  auto out = call("save_app_settings",
                  {{"settings", {{"api_url", "u"}, {"auto_sync", true}, {"language", "en"}}}});
  EXPECT_FALSE(out.resolved);
  EXPECT_EQ(out.value,
            "invalid args `settings` for command `save_app_settings`: missing field `theme`");
  // With no settings key, ArgReader's missing-key message is wrapped in the same invalid-args
  // prefix.
  auto missing = call("save_app_settings");
  EXPECT_EQ(missing.value,
            "invalid args `settings` for command `save_app_settings`: command save_app_settings "
            "missing required key settings");
  auto db = state_->db.lock();
  // Not even the first row of a save was written, so the refusal came before any writing.
  EXPECT_FALSE((*db)->get_setting("api_url")->has_value());
}

TEST_F(SettingsCommandsTest, AFailedWriteKeepsTheRowsWrittenBeforeIt) {
  // The array form seeds all four rows, so the update trigger added below has rows to act on.
  call("save_app_settings", {{"settings", {"old-url", false, "light", "fr"}}});
  // Another connection makes the write of "theme" fail inside SQLite.
  sqlite3* conn = nullptr;
  // A second connection to the same database file adds the trigger outside the Database object.
  ASSERT_EQ(sqlite3_open((home_.app_dir() / "index.db").c_str(), &conn), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(conn,
                         "CREATE TRIGGER no_theme BEFORE UPDATE ON settings WHEN NEW.key = 'theme' "
                         "BEGIN SELECT RAISE(ABORT, 'theme is locked'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(conn);

  auto out = call("save_app_settings", {{"settings", {"new-url", true, "dark", "en"}}});
  EXPECT_FALSE(out.resolved);
  EXPECT_EQ(out.value, "Erreur: theme is locked");
  // api_url and auto_sync were written before the theme write failed; theme and language keep the
  // seeded values.
  EXPECT_EQ(call("get_app_settings").value.dump(),
            R"({"api_url":"new-url","auto_sync":true,"theme":"light","language":"fr"})");
}

}  // namespace
}  // namespace quorvel
