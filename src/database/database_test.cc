/*
 * Tests Database on the data folder of the fixture's TempDataHome, checking files on disk, rows,
 * console lines and errors. DatabaseTest opens the store through open_store. exec and
 * schema_objects reach index.db on connections of their own, to damage rows as another program
 * might or to read the schema. The cases cover first and repeated opens, saves and in-place
 * replacement, odd months, files that vanish or cannot be read, deletes that stop midway, names
 * holding NUL bytes, file modes, settings, and saves cut off before they finish.
 */
#include "database/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <regex>

#include "testing/temp_data_home.h"

namespace quorvel {
namespace {

using ::quorvel::testing::read_file;
using ::quorvel::testing::TempDataHome;
using ::quorvel::testing::write_file;

class DatabaseTest : public ::testing::Test {
 protected:
  // ASSERT cannot be used in a function that returns a value, so a failed open is reported with
  // EXPECT and its message.
  Database open_store() {
    auto db = Database::open(home_.path());
    EXPECT_TRUE(db.ok()) << (db.ok() ? "" : db.error().message());
    return std::move(db).value();
  }

  // Runs SQL on a second connection, as another program would.
  void exec(const std::string& sql) {
    sqlite3* conn = nullptr;
    ASSERT_EQ(sqlite3_open((home_.app_dir() / "index.db").c_str(), &conn), SQLITE_OK);
    char* err = nullptr;
    // err carries SQLite's message into the failure output; sqlite3_free accepts null.
    EXPECT_EQ(sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << err;
    sqlite3_free(err);
    sqlite3_close(conn);
  }

  // Lists each schema object as type:name in sorted order. Names starting with sqlite are left
  // out, such as the sqlite_sequence table that AUTOINCREMENT creates.
  std::vector<std::string> schema_objects() {
    sqlite3* conn = nullptr;
    sqlite3_open((home_.app_dir() / "index.db").c_str(), &conn);
    std::vector<std::string> names;
    sqlite3_exec(
        conn,
        "SELECT type || ':' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY 1",
        [](void* out, int, char** v, char**) {
          static_cast<std::vector<std::string>*>(out)->push_back(v[0]);
          return 0;
        },
        &names, nullptr);
    sqlite3_close(conn);
    return names;
  }

  TempDataHome home_;
};

// The second open, after a save, must print the same lines and still list the row, so the schema
// statements leave existing data alone.
TEST_F(DatabaseTest, FirstAndSecondOpenCreateTheStoreOnceAndPrintTheSameLines) {
  ::testing::internal::CaptureStdout();
  { Database db = open_store(); }
  std::string first = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::filesystem::is_directory(home_.reports_dir()));
  EXPECT_EQ(schema_objects(), (std::vector<std::string>{"index:idx_reports_period",
                                                        "table:reports_index", "table:settings"}));
  const std::string db_path = (home_.app_dir() / "index.db").string();
  EXPECT_EQ(first, "📦 Database initialisée: \"" + db_path + "\"\n📁 Reports directory: \"" +
                       home_.reports_dir().string() + "\"\n");

  {
    Database db = open_store();
    ASSERT_TRUE(db.save_report(2025, 3, "{}", "v1").ok());
  }
  ::testing::internal::CaptureStdout();
  Database again = open_store();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), first);
  auto rows = again.list_reports();
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ(rows->size(), 1u);
}

TEST_F(DatabaseTest, OpenFailsOnAFileThatIsNotADatabase) {
  std::filesystem::create_directories(home_.app_dir());
  // 4096 bytes without SQLite's header; the open fails with SQLite's own message.
  write_file(home_.app_dir() / "index.db", std::string(4096, 'x'));
  auto db = Database::open(home_.path());
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error().kind(), StoreError::Kind::kSqlite);
  EXPECT_EQ(db.error().message(), "file is not a database");
}

TEST_F(DatabaseTest, SaveWritesTheFileAndAValidRow) {
  Database db = open_store();
  const std::string text = "{\"name\":\"é\"}";  // "é" is two bytes
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(db.save_report(2025, 3, text, std::nullopt).ok());
  const std::string path = (home_.reports_dir() / "2025_03.json").string();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "✅ Fichier écrit: \"" + path + "\" (13 bytes)\n");
  EXPECT_EQ(read_file(path), text);

  auto row = db.get_report_index(2025, 3);
  ASSERT_TRUE(row.ok() && row->has_value());
  const ReportIndex& r = **row;
  EXPECT_EQ(r.month_name, "mars");
  EXPECT_EQ(r.file_path, "2025_03.json");
  EXPECT_EQ(r.file_size, 13);
  EXPECT_FALSE(r.server_version.has_value());
  EXPECT_TRUE(r.is_valid);
  // Accepts no fraction or 3, 6 or 9 fractional digits, and requires the +00:00 offset.
  EXPECT_TRUE(std::regex_match(
      r.synced_at, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.(\d{3}|\d{6}|\d{9}))?\+00:00)")))
      << r.synced_at;

  // The JSON form: nine keys in order, version null.
  EXPECT_EQ(to_json(r).dump(),
            "{\"id\":" + std::to_string(r.id) +
                ",\"year\":2025,\"month\":3,\"month_name\":\"mars\",\"file_path\":\"2025_03.json\","
                "\"file_size\":13,\"synced_at\":\"" +
                r.synced_at + "\",\"server_version\":null,\"is_valid\":true}");

  auto read = db.read_report(2025, 3);
  ASSERT_TRUE(read.ok() && read->has_value());
  EXPECT_EQ(**read, text);
}

// An equal id shows the row was updated in place; "second text" is 11 bytes.
TEST_F(DatabaseTest, SavingAgainReplacesInPlaceAndNullVersionReplacesAStoredOne) {
  Database db = open_store();
  ASSERT_TRUE(db.save_report(2025, 3, "first", "abc").ok());
  auto before = db.get_report_index(2025, 3);
  ASSERT_TRUE(before.ok() && before->has_value());
  EXPECT_EQ(*db.get_server_version(2025, 3), std::optional<std::string>("abc"));

  ASSERT_TRUE(db.save_report(2025, 3, "second text", std::nullopt).ok());
  auto after = db.get_report_index(2025, 3);
  ASSERT_TRUE(after.ok() && after->has_value());
  EXPECT_EQ((*after)->id, (*before)->id);
  EXPECT_EQ((*after)->file_size, 11);
  EXPECT_FALSE((*after)->server_version.has_value());
  EXPECT_FALSE(db.get_server_version(2025, 3)->has_value());
  EXPECT_EQ(**db.read_report(2025, 3), "second text");
  EXPECT_EQ(db.list_reports()->size(), 1u);
}

// Odd months still save: 0 pads to "00", longer or negative numbers stay as printed, and the name
// is empty outside 1–12.
TEST_F(DatabaseTest, FileNamesAndMonthNamesOfUnusualMonths) {
  Database db = open_store();
  struct Case {
    int32_t year, month;
    const char* file;
    const char* name;
  } cases[] = {{2025, 0, "2025_00.json", ""},          {2025, 13, "2025_13.json", ""},
               {2025, -1, "2025_-1.json", ""},         {2025, 123, "2025_123.json", ""},
               {2025, 12, "2025_12.json", "décembre"}, {2025, 8, "2025_08.json", "août"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(db.save_report(c.year, c.month, "x", std::nullopt).ok());
    auto row = db.get_report_index(c.year, c.month);
    ASSERT_TRUE(row.ok() && row->has_value()) << c.file;
    EXPECT_EQ((*row)->file_path, c.file);
    EXPECT_EQ((*row)->month_name, c.name);
    EXPECT_TRUE(std::filesystem::exists(home_.reports_dir() / c.file));
  }
}

// Only read_report notices the missing file; once it has, every valid-only query hides the row
// until the next save.
TEST_F(DatabaseTest, ARowWhoseFileWasRemovedTurnsInvalidUntilSavedAgain) {
  Database db = open_store();
  ASSERT_TRUE(db.save_report(2025, 3, "text", "v").ok());
  std::filesystem::remove(home_.reports_dir() / "2025_03.json");

  auto read = db.read_report(2025, 3);
  ASSERT_TRUE(read.ok());
  EXPECT_FALSE(read->has_value());
  EXPECT_FALSE(*db.has_report(2025, 3));
  EXPECT_FALSE(db.get_report_index(2025, 3)->has_value());
  EXPECT_FALSE(db.get_server_version(2025, 3)->has_value());
  EXPECT_TRUE(db.list_reports()->empty());
  EXPECT_EQ(db.storage_info()->total_reports, 0);

  ASSERT_TRUE(db.save_report(2025, 3, "back", std::nullopt).ok());
  EXPECT_TRUE(*db.has_report(2025, 3));
  EXPECT_EQ(**db.read_report(2025, 3), "back");
}

// Unlike a missing file, an unreadable one is an error and the row stays valid.
TEST_F(DatabaseTest, AFileThatIsNotUtf8IsAnErrorAndTheRowStaysValid) {
  Database db = open_store();
  ASSERT_TRUE(db.save_report(2025, 3, "ok", std::nullopt).ok());
  write_file(home_.reports_dir() / "2025_03.json", "\xff\xfe bad");
  auto read = db.read_report(2025, 3);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().kind(), StoreError::Kind::kFileSystem);
  EXPECT_TRUE(*db.has_report(2025, 3));
}

TEST_F(DatabaseTest, ReadOfAPeriodWithoutARowGivesNone) {
  Database db = open_store();
  auto read = db.read_report(2030, 1);
  ASSERT_TRUE(read.ok());
  EXPECT_FALSE(read->has_value());
  EXPECT_FALSE(*db.has_report(2030, 1));
  EXPECT_FALSE(db.get_server_version(2030, 1)->has_value());
}

TEST_F(DatabaseTest, ListIsNewestFirst) {
  Database db = open_store();
  EXPECT_TRUE(db.list_reports()->empty());
  ASSERT_TRUE(db.save_report(2025, 1, "a", std::nullopt).ok());
  ASSERT_TRUE(db.save_report(2024, 12, "b", std::nullopt).ok());
  ASSERT_TRUE(db.save_report(2025, 3, "c", std::nullopt).ok());
  auto rows = db.list_reports();
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].month, 3);
  EXPECT_EQ((*rows)[1].month, 1);
  EXPECT_EQ((*rows)[2].year, 2024);
}

// A NULL in a required column fails the whole list.
TEST_F(DatabaseTest, ARowOfAnUnexpectedTypeFailsTheList) {
  Database db = open_store();
  ASSERT_TRUE(db.save_report(2025, 1, "a", std::nullopt).ok());
  exec("UPDATE reports_index SET file_size = NULL");
  auto rows = db.list_reports();
  ASSERT_FALSE(rows.ok());
  EXPECT_EQ(rows.error().kind(), StoreError::Kind::kSqlite);
  // A single-row lookup treats the same row as absent.
  auto row = db.get_report_index(2025, 1);
  ASSERT_TRUE(row.ok());
  EXPECT_FALSE(row->has_value());
}

// 1000 + 536 = 1536 bytes, which is 1.5 × 1024, hence "1.50 Ko"; the list is newest first, so
// month 2 comes first.
TEST_F(DatabaseTest, StorageInfoSumsTheValidRows) {
  Database db = open_store();
  auto empty = db.storage_info();
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(
      to_json(*empty).dump(),
      R"({"total_reports":0,"total_size_bytes":0,"total_size_formatted":"0 octets","reports":[]})");

  ASSERT_TRUE(db.save_report(2025, 1, std::string(1000, 'a'), std::nullopt).ok());
  ASSERT_TRUE(db.save_report(2025, 2, std::string(536, 'b'), std::nullopt).ok());
  auto info = db.storage_info();
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->total_reports, 2);
  EXPECT_EQ(info->total_size_bytes, 1536);
  EXPECT_EQ(info->total_size_formatted, "1.50 Ko");
  ASSERT_EQ(info->reports.size(), 2u);
  EXPECT_EQ(info->reports[0].month, 2);
}

TEST_F(DatabaseTest, DeleteReport) {
  Database db = open_store();
  // No row yet, so nothing is deleted and the result is false.
  EXPECT_FALSE(*db.delete_report(2025, 3));

  ASSERT_TRUE(db.save_report(2025, 3, "x", std::nullopt).ok());
  const auto path = home_.reports_dir() / "2025_03.json";
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(*db.delete_report(2025, 3));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "🗑️ Fichier supprimé: \"" + path.string() + "\"\n");
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(*db.delete_report(2025, 3));

  // An invalid row whose file is missing is deleted without a file line.
  ASSERT_TRUE(db.save_report(2025, 4, "x", std::nullopt).ok());
  std::filesystem::remove(home_.reports_dir() / "2025_04.json");
  ASSERT_FALSE(db.read_report(2025, 4)->has_value());
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(*db.delete_report(2025, 4));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// A folder at the file's path makes removal fail, and the row survives because the DELETE only
// runs after the file is gone.
TEST_F(DatabaseTest, AFolderInPlaceOfTheFileFailsTheDeleteAndKeepsTheRow) {
  Database db = open_store();
  ASSERT_TRUE(db.save_report(2025, 3, "x", std::nullopt).ok());
  const auto path = home_.reports_dir() / "2025_03.json";
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  auto deleted = db.delete_report(2025, 3);
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(deleted.error().kind(), StoreError::Kind::kFileSystem);
  EXPECT_TRUE(db.get_report_index(2025, 3)->has_value());
}

TEST_F(DatabaseTest, DeleteAllRemovesValidFilesAndEveryRow) {
  Database db = open_store();
  ::testing::internal::CaptureStdout();
  // An empty store still prints its count line.
  EXPECT_EQ(*db.delete_all_reports(), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "🗑️ 0 rapports supprimés\n");

  for (int m = 1; m <= 4; ++m) ASSERT_TRUE(db.save_report(2025, m, "x", std::nullopt).ok());
  std::filesystem::remove(home_.reports_dir() / "2025_04.json");
  ASSERT_FALSE(db.read_report(2025, 4)->has_value());  // now invalid

  ::testing::internal::CaptureStdout();
  // Three valid rows are counted though four rows are deleted, and the reports folder ends up
  // empty.
  EXPECT_EQ(*db.delete_all_reports(), 3);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "🗑️ 3 rapports supprimés\n");
  EXPECT_TRUE(std::filesystem::is_empty(home_.reports_dir()));
  ASSERT_TRUE(db.save_report(2025, 4, "y", std::nullopt).ok());
  EXPECT_EQ(db.list_reports()->size(), 1u);  // the invalid row went too
}

// Removal follows list order, newest first, so month 3's file is gone before month 2 fails, and
// month 1's is never reached.
TEST_F(DatabaseTest, DeleteAllStopsAtAFileItCannotRemoveAndKeepsEveryRow) {
  Database db = open_store();
  for (int m = 1; m <= 3; ++m) ASSERT_TRUE(db.save_report(2025, m, "x", std::nullopt).ok());
  // Listed newest first: month 3 goes, month 2 cannot be removed.
  const auto blocked = home_.reports_dir() / "2025_02.json";
  std::filesystem::remove(blocked);
  std::filesystem::create_directory(blocked);
  auto count = db.delete_all_reports();
  ASSERT_FALSE(count.ok());
  EXPECT_FALSE(std::filesystem::exists(home_.reports_dir() / "2025_03.json"));
  EXPECT_TRUE(std::filesystem::exists(home_.reports_dir() / "2025_01.json"));
  EXPECT_EQ(db.list_reports()->size(), 3u);
}

// A damaged or hand-edited row whose file name holds a NUL byte names no
// file: the system would see only the name before the NUL, another month's.
TEST_F(DatabaseTest, AFileNameWithANulByteCountsAsAMissingFile) {
  // In each case April's row names March's file followed by a NUL and "x". March's file must still
  // read "march" afterwards, so no action touched it.
  const std::string march_file = (home_.reports_dir() / "2025_03.json").string();
  const std::string april_points_at_march =
      "UPDATE reports_index SET file_path = '2025_03.json' || char(0) || 'x' WHERE month = 4";
  struct Case {
    const char* name;
    std::function<void(Database&)> act;
  };
  const Case cases[] = {
      {"read",
       [](Database& db) {
         auto read = db.read_report(2025, 4);
         ASSERT_TRUE(read.ok());
         EXPECT_FALSE(read->has_value());
         EXPECT_FALSE(*db.has_report(2025, 4));  // marked invalid, as for a missing file
       }},
      {"delete",
       [](Database& db) {
         ::testing::internal::CaptureStdout();
         EXPECT_TRUE(*db.delete_report(2025, 4));
         EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // no file removed
       }},
      {"delete all",
       [this](Database& db) {
         // March's own row is invalid, so its file is not looked for.
         exec("UPDATE reports_index SET is_valid = 0 WHERE month = 3");
         EXPECT_EQ(*db.delete_all_reports(), 1);
         EXPECT_TRUE(db.list_reports()->empty());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with the app folder removed, so no row or file of the previous case
    // remains.
    std::filesystem::remove_all(home_.app_dir());
    Database db = open_store();
    ASSERT_TRUE(db.save_report(2025, 3, "march", std::nullopt).ok());
    ASSERT_TRUE(db.save_report(2025, 4, "april", std::nullopt).ok());
    exec(april_points_at_march);
    auto row = db.get_report_index(2025, 4);
    ASSERT_TRUE(row.ok() && row->has_value());
    // The explicit length of 14 keeps the NUL and the "x" in the expected name.
    ASSERT_EQ((*row)->file_path, std::string("2025_03.json\0x", 14));

    c.act(db);

    EXPECT_EQ(read_file(march_file), "march");
  }
}

// Keeps the permission bits together with the setuid, setgid and sticky bits.
mode_t file_mode(const std::filesystem::path& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A new report file is made like any other file of the user (0666 under the
// umask); a file the save replaces keeps the mode it had.
TEST_F(DatabaseTest, ReportFilesHonourTheUmaskAndAReplacedFileKeepsItsMode) {
  Database db = open_store();
  const auto path = home_.reports_dir() / "2025_03.json";
  struct Case {
    mode_t umask;
    mode_t new_file;
  };
  for (const Case& c : {Case{022, 0644}, Case{077, 0600}, Case{002, 0664}}) {
    SCOPED_TRACE(c.umask);
    std::filesystem::remove(path);
    const mode_t saved = ::umask(c.umask);
    auto first = db.save_report(2025, 3, "first", std::nullopt);
    ::umask(saved);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(file_mode(path), c.new_file);
  }

  // Even a read-only 0444 file is replaced with the new text and keeps its mode.
  for (mode_t mode : {0600, 0640, 0444}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_TRUE(db.save_report(2025, 3, "again", std::nullopt).ok());
    EXPECT_EQ(file_mode(path), mode);
    EXPECT_EQ(read_file(path), "again");
  }
}

TEST_F(DatabaseTest, Settings) {
  Database db = open_store();
  EXPECT_FALSE(db.get_setting("theme")->has_value());
  ASSERT_TRUE(db.set_setting("theme", "dark").ok());
  ASSERT_TRUE(db.set_setting("theme", "light").ok());
  EXPECT_EQ(**db.get_setting("theme"), "light");
  // Still three schema objects: settings need no table beyond the schema.
  EXPECT_EQ(schema_objects().size(), 3u);
}

// A save cut off midway (here: the file-size limit makes the write fail, as a
// full disk would) leaves the previous report whole, the row unchanged and no
// temporary file behind.
TEST_F(DatabaseTest, ASaveCutOffMidwayLeavesTheOldReportWhole) {
  Database db = open_store();
  const std::string old_text(1000, 'o');
  ASSERT_TRUE(db.save_report(2025, 3, old_text, "old").ok());
  auto before = db.get_report_index(2025, 3);

  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
  // process.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto saved_result = db.save_report(2025, 3, std::string(100000, 'n'), "new");
  // Limit and handler are restored before any assertion, so a failing check cannot leave them set.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(saved_result.ok());
  EXPECT_EQ(saved_result.error().kind(), StoreError::Kind::kFileSystem);
  EXPECT_EQ(read_file(home_.reports_dir() / "2025_03.json"), old_text);
  auto after = db.get_report_index(2025, 3);
  EXPECT_EQ((*after)->synced_at, (*before)->synced_at);
  EXPECT_EQ((*after)->server_version, std::optional<std::string>("old"));
  // Only the report file remains, so no temporary file was left behind.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(home_.reports_dir()))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"2025_03.json"});
}

TEST_F(DatabaseTest, AFailedRenameLeavesTheIndexUntouchedAndNoTemporaryFile) {
  Database db = open_store();
  // A folder at the report's path makes the save fail at its last step.
  std::filesystem::create_directory(home_.reports_dir() / "2025_05.json");
  auto saved = db.save_report(2025, 5, "text", std::nullopt);
  ASSERT_FALSE(saved.ok());
  EXPECT_FALSE(db.get_report_index(2025, 5)->has_value());
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(home_.reports_dir()))
    ++entries;
  // The only entry is that folder: no temporary file remains and no row was added.
  EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace quorvel
