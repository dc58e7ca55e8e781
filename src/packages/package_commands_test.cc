/*
 * Tests the two package commands through the fixture's `call`, which takes a command name and a
 * JSON argument object and yields an Outcome whose `resolved` flag says whether `value` is an
 * answer or an error text. Helpers write ZIP packages, with the manifest as the first member, into
 * the temporary data home. Other helpers read back the store's report index rows and the kept
 * report files. The cases cover the order in which arguments and analyze's checks are applied,
 * failures that end an import before any entry, and per-entry skip, overwrite and error
 * accounting. The last two tests show what happens when the package changes while the import waits
 * on the db lock or is paused writing to the console.
 */
#include "packages/package_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "packages/zip_archive.h"
#include "testing/store_fixture.h"
#include "testing/temp_data_home.h"
#include "testing/test_zip.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using ::quorvel::testing::read_file;
using ::quorvel::testing::write_file;
using ::quorvel::testing::zip_bytes;
using ::quorvel::testing::ZipMember;
using ::quorvel::testing::ZipMethod;

// Builds one report entry with all eight keys an entry needs; the month name, size and counts are
// fixed, so tests vary only the period, the member name and the checksum.
Json entry(int32_t year, int32_t month, const std::string& file, const std::string& checksum) {
  return Json{{"year", year},       {"month", month},     {"month_name", "mois"},
              {"file", file},       {"size", 100},        {"checksum", checksum},
              {"markets_count", 3}, {"vendors_count", 40}};
}

// Builds a manifest with all nine keys, `signature` as null; `total_reports` and `total_size` are
// set apart from the reports list, so a test can show that nothing compares them.
Json manifest(Json reports) {
  return Json{{"format_version", "1.0"},
              {"app_name", "Quorvel Pro"},
              {"app_version", "4.3.1"},
              {"created_at", "2025-05-01T08:00:00Z"},
              {"year", 2025},
              {"reports", std::move(reports)},
              {"total_reports", 12},
              {"total_size", 5000000000},
              {"signature", nullptr}};
}

class PackageCommandsTest : public ::quorvel::testing::StoreFixture {
 protected:
  // `selectedMonths` defaults to JSON null, which means no selection. `overwrite` is always sent
  // because the command refuses a call without it.
  Outcome import(const std::string& path, Json months = nullptr, bool overwrite = false) {
    return call(
        "import_package",
        {{"filePath", path}, {"selectedMonths", std::move(months)}, {"overwrite", overwrite}});
  }
  Outcome analyze(const std::string& path) { return call("analyze_package", {{"filePath", path}}); }

  // A package whose first member is the manifest (deflated), then `members`.
  std::string package_text(const std::string& name, const std::string& manifest_text,
                           std::vector<ZipMember> members = {}) {
    // Putting the manifest at the front keeps the caller's members after it, in the order given.
    members.insert(members.begin(), ZipMember("manifest.json", manifest_text));
    // The package lands under the fixture's temporary home; `name` picks the extension that
    // analyze checks.
    const std::string path = (home_.path() / name).string();
    write_file(path, zip_bytes(members));
    return path;
  }
  std::string package(const std::string& name, const Json& m, std::vector<ZipMember> members = {}) {
    return package_text(name, m.dump(2), std::move(members));
  }

  // Holds the db lock only for this lookup. A failed lookup and a missing row both give nullopt.
  std::optional<ReportIndex> row(int32_t year, int32_t month) {
    auto db = state_->db.lock();
    auto r = (*db)->get_report_index(year, month);
    return r.ok() ? *r : std::nullopt;
  }
  // Dereferences the row unchecked, so call it only for a period known to be kept; the row's
  // `file_path` is relative to the reports folder.
  std::string kept_text(int32_t year, int32_t month) {
    return read_file(home_.reports_dir() / row(year, month)->file_path);
  }
};

// Arguments are decoded as filePath, selectedMonths, overwrite, and the first bad one is the one
// reported. In the second case the bad selectedMonths "x" goes unreported because filePath is
// already missing. A wrong element inside the array is reported by that element's own type.
TEST_F(PackageCommandsTest, ArgumentsAreReadInTableOrder) {
  struct {
    const char* command;
    Json args;
    const char* text;
  } cases[] = {
      {"analyze_package",
       {{"packagePath", "p.qvp"}},
       "invalid args `filePath` for command `analyze_package`: command analyze_package missing "
       "required key filePath"},
      {"import_package",
       {{"packagePath", "p.qvp"}, {"selectedMonths", "x"}},
       "invalid args `filePath` for command `import_package`: command import_package missing "
       "required key filePath"},
      {"import_package",
       {{"filePath", 5}, {"overwrite", true}},
       "invalid args `filePath` for command `import_package`: invalid type: integer `5`, expected "
       "a string"},
      {"import_package",
       {{"filePath", "p"}, {"selectedMonths", Json{1, true}}},
       "invalid args `selectedMonths` for command `import_package`: invalid type: boolean `true`, "
       "expected i32"},
      {"import_package",
       {{"filePath", "p"}, {"selectedMonths", "3"}, {"overwrite", false}},
       "invalid args `selectedMonths` for command `import_package`: invalid type: string \"3\", "
       "expected a sequence"},
      {"import_package",
       {{"filePath", "p"}},
       "invalid args `overwrite` for command `import_package`: command import_package missing "
       "required key overwrite"},
  };
  for (auto& c : cases) {
    Outcome out = call(c.command, c.args);
    EXPECT_FALSE(out.resolved);
    EXPECT_EQ(out.value, c.text);
  }
}

// The cases follow analyze's order. "p.QVP" fails because the extension test is case-sensitive.
// "p.qvp.bak" fails because only the last extension counts. A file named ".qvp" counts as having
// no extension.
TEST_F(PackageCommandsTest, AnalyzeRunsItsChecksInOrder) {
  const Json good = manifest(Json::array());
  Json version_1_1 = good;
  // This copy breaks both the version and the application name, yet its case reports only the
  // version, which shows the version is checked first.
  version_1_1["format_version"] = "1.1";
  version_1_1["app_name"] = "Autre";
  Json other_app = good;
  other_app["app_name"] = "Quorvel";
  // A folder with a .zip name passes the extension check and fails only when PackageFile::open
  // refuses it.
  fs::create_directory(home_.path() / "dossier.zip");
  const std::string bad_zip = (home_.path() / "texte.zip").string();
  write_file(bad_zip, "pas une archive");
  const std::string nested = (home_.path() / "nested.qvp").string();
  // The manifest sits inside a folder, so the archive has no top-level "manifest.json" member.
  write_file(nested, zip_bytes({{"data/manifest.json", good.dump()}}));

  struct {
    std::string path;
    std::string text;
  } cases[] = {
      {(home_.path() / "absent.qvp").string(), "Fichier non trouvé"},
      {package("p.QVP", good), "Format de fichier non supporté. Utilisez un fichier .qvp"},
      {package("p.qvp.bak", good), "Format de fichier non supporté. Utilisez un fichier .qvp"},
      {package(".qvp", good), "Format de fichier non supporté. Utilisez un fichier .qvp"},
      {package("sans-extension", good), "Format de fichier non supporté. Utilisez un fichier .qvp"},
      {(home_.path() / "dossier.zip").string(), "Erreur ouverture fichier: Is a directory"},
      {bad_zip, "Erreur lecture archive: Unrecognized archive format"},
      {nested, "Fichier manifest.json non trouvé dans l'archive"},
      {package_text("latin1.qvp", "{\"app_name\":\"caf\xe9\"}"),
       "Erreur lecture manifest: member is not valid UTF-8 text"},
      {package_text("broken.qvp", R"({"format_version":"1.0","year":"2025"})"),
       "Erreur parsing manifest: invalid type: string \"2025\", expected i32 at line 1 column 37"},
      {package("v11.zip", version_1_1), "Version de format non supportée: 1.1"},
      {package("other.zip", other_app), "Ce package n'est pas compatible avec Quorvel Pro"},
  };
  for (const auto& c : cases) {
    Outcome out = analyze(c.path);
    EXPECT_FALSE(out.resolved) << c.path;
    EXPECT_EQ(out.value, c.text) << c.path;
  }
}

// Analyze answers the parsed manifest written back through to_json, not the original text. Keys it
// does not know, such as `publisher`, are dropped. Listed members are not looked for, so
// "absent.json" is accepted. The printed totals come from `total_reports` and `total_size`: 12 is
// printed while only 3 entries are listed.
TEST_F(PackageCommandsTest, AnalyzeAnswersTheManifestAsReadAndPrintsItsTotals) {
  // Twelve announced, three listed: nothing compares the two. Keys of other
  // names are not answered.
  Json m = manifest(Json::array({entry(2025, 1, "a.json", "c1"), entry(2025, 2, "b.json", "c2"),
                                 entry(2025, 3, "absent.json", "c3")}));
  m["publisher"] = {{"name", "x"}};
  const std::string path = package("mai.qvp", m, {{"a.json", "{}"}});
  ::testing::internal::CaptureStdout();
  Outcome out = analyze(path);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "📦 Package analysé: 12 rapports, 5000000000 bytes\n");
  ASSERT_TRUE(out.resolved) << out.value;
  // Once `publisher` is removed, the expected text holds only the nine known keys; comparing the
  // dumps also checks their order.
  m.erase("publisher");
  EXPECT_EQ(out.value.dump(), m.dump());
  // Analyze writes nothing to the store.
  EXPECT_EQ(row(2025, 1), std::nullopt);
}

// Each failure here ends the command with an error text and no ImportResult. Import has no
// existence check of its own, so a missing file fails on opening and shows the system message, not
// analyze's "Fichier non trouvé".
TEST_F(PackageCommandsTest, ImportFailsAsAWholeBeforeTakingAnyEntry) {
  const std::string bad_zip = (home_.path() / "texte.zip").string();
  write_file(bad_zip, "pas une archive");
  const std::string nested = (home_.path() / "nested.qvp").string();
  write_file(nested, zip_bytes({{"data/manifest.json", manifest(Json::array()).dump()}}));
  // A manifest whose record claims more than the reader keeps.
  const std::string too_big = (home_.path() / "big.qvp").string();
  // The member's recorded size is set one past kMaxMemberBytes, so reading the manifest fails with
  // a message that names that limit.
  write_file(too_big, zip_bytes({ZipMember("manifest.json", "{}").with_size(kMaxMemberBytes + 1)}));
  // The text "[]" is read as a manifest written as an array of values, and it fails because
  // PackageManifest needs nine values where it finds none.
  struct {
    std::string path;
    std::string text;
  } cases[] = {
      {(home_.path() / "deleted.qvp").string(),
       "Erreur ouverture fichier: No such file or directory"},
      {bad_zip, "Erreur lecture archive: Unrecognized archive format"},
      {nested, "Fichier manifest.json non trouvé"},
      {too_big, "Erreur lecture manifest: member is larger than 268435456 bytes"},
      {package_text("broken.qvp", "[]"),
       "Erreur parsing manifest: invalid length 0, expected struct PackageManifest with 9 "
       "elements at line 1 column 2"},
  };
  for (const auto& c : cases) {
    Outcome out = import(c.path);
    EXPECT_FALSE(out.resolved) << c.path;
    EXPECT_EQ(out.value, c.text) << c.path;
  }
}

// The uppercase extension, version "9.9" and the other application name would each make analyze
// refuse, and analyze stops at the first of them, the extension. Import checks none of the three
// and takes the entry.
TEST_F(PackageCommandsTest, ImportTakesWhatAnalyzeRefuses) {
  Json m = manifest(Json::array({entry(2024, 5, "r.json", "c")}));
  m["format_version"] = "9.9";
  m["app_name"] = "Autre produit";
  const std::string path = package("ANCIEN.QVP", m, {{"r.json", "{\"v\":1}"}});
  EXPECT_EQ(analyze(path).value, "Format de fichier non supporté. Utilisez un fichier .qvp");
  Outcome out = import(path);
  ASSERT_TRUE(out.resolved) << out.value;
  EXPECT_EQ(out.value["imported_count"], 1);
}

// The members use zstd, bzip2, stored and default compression. One member sits inside a folder,
// one body is not JSON and must be kept byte for byte, one checksum is empty and one month is 13.
TEST_F(PackageCommandsTest, ImportStoresEachSelectedEntryAsWrittenWithItsChecksum) {
  const std::string not_json = "pas du JSON, gardé tel quel {";
  const std::string path = package(
      "2024.qvp",
      manifest(Json::array(
          {entry(2024, 3, "reports/2024_03.json", "sha-a"), entry(2025, 3, "2025_03.json", "sha-b"),
           entry(2025, 4, "2025_04.json", ""), entry(2025, 13, "x.json", "sha-d")})),
      {{"reports/2024_03.json", "{\"mois\":\"mars 2024\"}", ZipMethod::kZstd},
       {"2025_03.json", not_json, ZipMethod::kBzip2},
       {"2025_04.json", "{}", ZipMethod::kStored},
       {"x.json", "{\"m\":13}"}});

  // The month alone is compared, never the year.
  ::testing::internal::CaptureStdout();
  // The selection {3} matches month 3 in both 2024 and 2025, while 2025/4 and 2025/13 are skipped:
  // 2 imported, 2 skipped.
  Outcome out = import(path, Json{3});
  const std::string lines = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(out.resolved) << out.value;
  EXPECT_EQ(out.value.dump(),
            R"j({"success":true,"message":"2 rapport(s) importé(s), 2 ignoré(s)",)j"
            R"("imported_count":2,"skipped_count":2,"errors":[]})");
  // The kept file is named after the period, "2024_03.json", not after the member
  // "reports/2024_03.json".
  const std::string file = (home_.reports_dir() / "2024_03.json").string();
  // The first console line is the write of 2024/3. Its 20 bytes are the member text {"mois":"mars
  // 2024"}: 1 for the brace, 6 for "mois", 1 for the colon, 11 for "mars 2024" and 1 for the
  // closing brace.
  EXPECT_EQ(lines.substr(0, lines.find('\n') + 1),
            "✅ Fichier écrit: \"" + file + "\" (20 bytes)\n");
  // For each entry, the file line comes before its "importé" line, and the entries follow manifest
  // order.
  EXPECT_NE(lines.find("\n✅ Rapport 3/2024 importé\n✅ Fichier écrit: "), std::string::npos);
  EXPECT_TRUE(lines.ends_with("\n✅ Rapport 3/2025 importé\n"));
  EXPECT_EQ(kept_text(2024, 3), "{\"mois\":\"mars 2024\"}");
  EXPECT_EQ(kept_text(2025, 3), not_json);
  EXPECT_EQ(row(2024, 3)->server_version, "sha-a");
  EXPECT_EQ(row(2025, 4), std::nullopt);

  // An empty selection skips everything and is still a success.
  out = import(path, Json::array());
  // An empty array is a selection that matches nothing, unlike null, so all four entries are
  // skipped and the result is still a success.
  EXPECT_EQ(out.value["message"], "0 rapport(s) importé(s), 4 ignoré(s)");
  EXPECT_EQ(out.value["success"], true);

  // No selection takes every entry; a month outside 1 to 12 is kept too,
  // and an empty checksum is an empty version text.
  out = import(path, nullptr, true);
  // Overwrite is needed here: 2024/3 and 2025/3 are already kept from the first import, so without
  // it they would count as skipped.
  EXPECT_EQ(out.value["message"], "4 rapport(s) importé(s), 0 ignoré(s)");
  EXPECT_EQ(row(2025, 4)->server_version, "");
  // The stored month name does not come from the manifest's `month_name`, which is "mois" in every
  // entry; for month 13 it is empty.
  EXPECT_EQ(row(2025, 13)->month_name, "");
  EXPECT_EQ(kept_text(2025, 13), "{\"m\":13}");

  // Without the key at all, as with null.
  out = call("import_package", {{"filePath", path}, {"overwrite", true}});
  // A call with no selectedMonths key takes all four entries, as null does.
  EXPECT_EQ(out.value["imported_count"], 4);
}

TEST_F(PackageCommandsTest, AKeptPeriodIsSkippedUnlessOverwriteAndTheLastOfTwinsWins) {
  {
    auto db = state_->db.lock();
    // Seeding 2024/1 before the import makes it count as already kept.
    ASSERT_TRUE((*db)->save_report(2024, 1, "ancien", "v0").ok());
  }
  const std::string path = package(
      "twins.qvp",
      manifest(Json::array({entry(2024, 1, "jan.json", "v1"), entry(2024, 2, "a.json", "va"),
                            entry(2024, 2, "b.json", "vb")})),
      {{"jan.json", "janvier"}, {"a.json", "premier"}, {"b.json", "second"}});

  ::testing::internal::CaptureStdout();
  // Whether a period is kept is checked per entry against the store as it stands. 2024/1 is
  // skipped because it was seeded; the first 2024/2 twin is imported, and the second twin is
  // skipped because the first one has just been kept. That gives 1 imported and 2 skipped.
  Outcome out = import(path);
  const std::string lines = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.value["message"], "1 rapport(s) importé(s), 2 ignoré(s)");
  EXPECT_TRUE(lines.starts_with("⏭️ Rapport 1/2024 déjà existant, ignoré\n")) << lines;
  EXPECT_TRUE(lines.ends_with(
      "✅ Rapport 2/2024 importé\n⏭️ Rapport 2/2024 déjà existant, ignoré\n"))
      << lines;
  EXPECT_EQ(kept_text(2024, 1), "ancien");
  EXPECT_EQ(kept_text(2024, 2), "premier");

  // With overwrite, every entry is saved in manifest order, so twin b.json replaces a.json and its
  // checksum "vb" becomes the version.
  out = import(path, nullptr, true);
  EXPECT_EQ(out.value["message"], "3 rapport(s) importé(s), 0 ignoré(s)");
  EXPECT_EQ(kept_text(2024, 1), "janvier");
  EXPECT_EQ(row(2024, 1)->server_version, "v1");
  EXPECT_EQ(kept_text(2024, 2), "second");
  EXPECT_EQ(row(2024, 2)->server_version, "vb");
}

TEST_F(PackageCommandsTest, AFailedEntryIsRecordedAndTheOthersAreImported) {
  // A folder where the period's report file goes makes its save fail.
  fs::create_directories(home_.reports_dir() / "2024_04.json");
  const std::string path = package(
      "mixed.qvp",
      manifest(Json::array({entry(2024, 1, "absent.json", "c"), entry(2024, 2, "latin1.json", "c"),
                            entry(2024, 3, "ok.json", "c"), entry(2024, 4, "ok.json", "c"),
                            entry(2024, 5, "xz.json", "c"), entry(2024, 6, "crc.json", "c")})),
      {{"latin1.json", "caf\xe9"},
       {"ok.json", "{}"},
       {"xz.json", "{}", ZipMethod::kXz},
       ZipMember("crc.json", "{}", ZipMethod::kZstd).with_crc(7)});
  Outcome out = import(path);
  ASSERT_TRUE(out.resolved) << out.value;
  // One or more errors turn `success` false, yet the command still resolves. The message then
  // takes a shorter form that adds the error count.
  EXPECT_EQ(out.value["success"], false);
  EXPECT_EQ(out.value["message"], "1 importé(s), 0 ignoré(s), 5 erreur(s)");
  EXPECT_EQ(out.value["imported_count"], 1);
  // Each error starts with "month/year". A missing member and an unsupported compression method
  // both read "Fichier non trouvé", while invalid UTF-8 and a checksum mismatch read "Erreur
  // lecture".
  EXPECT_EQ(out.value["errors"],
            Json({"1/2024: Fichier non trouvé - no member named \"absent.json\"",
                  "2/2024: Erreur lecture - member is not valid UTF-8 text",
                  "4/2024: Erreur sauvegarde - Is a directory",
                  "5/2024: Fichier non trouvé - member \"xz.json\" uses an unsupported compression "
                  "method (xz)",
                  "6/2024: Erreur lecture - ZIP bad CRC: 0xa3a6bf43 should be 0x7"}));
  EXPECT_EQ(kept_text(2024, 3), "{}");
}

TEST_F(PackageCommandsTest, AnEmptyPackageImportsNothingSuccessfully) {
  // With an empty reports list, the import resolves with zero counts and `success` true.
  Outcome out = import(package("vide.qvp", manifest(Json::array())));
  EXPECT_EQ(out.value.dump(),
            R"j({"success":true,"message":"0 rapport(s) importé(s), 0 ignoré(s)",)j"
            R"("imported_count":0,"skipped_count":0,"errors":[]})");
}

TEST_F(PackageCommandsTest, APoisonedLockStopsTheImport) {
  const std::string path =
      package("p.qvp", manifest(Json::array({entry(2024, 1, "r.json", "c")})), {{"r.json", "{}"}});
  // With the lock poisoned, the import fails as a whole when it reaches the lock, after the
  // manifest is read, and writes no report file.
  poison_db();
  Outcome out = import(path);
  EXPECT_FALSE(out.resolved);
  EXPECT_EQ(out.value, "Erreur lock DB: poisoned lock: another task failed inside");
  EXPECT_FALSE(fs::exists(home_.reports_dir() / "2024_01.json"));
}

// True once the process holds an open file description of `path`.
bool is_open_here(const fs::path& path) {
  std::error_code ec;
  // Each /proc/self/fd entry links to what that descriptor has open. The comparison needs `path`
  // to be canonical, which is why the caller uses fs::canonical. On an error, `ec` is set and
  // nothing matches.
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec)) {
    if (fs::read_symlink(fd.path(), ec) == path) return true;
  }
  return false;
}

// Polls up to 10000 times with 1 ms sleeps, so it waits at least ten seconds before giving up.
bool wait_for(const std::function<bool()>& condition) {
  for (int i = 0; i < 10000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The test holds the lock, so the import opens the package, reads its manifest and then blocks. A
// change made meanwhile reaches only the reopening done for each entry. Removing the file makes
// the reopening fail. A new file under the same name reopens but does not read as an archive. Both
// end the whole command before any row is written.
TEST_F(PackageCommandsTest, TheManifestIsReadBeforeTheLockAndEachEntryReopensThePackage) {
  struct {
    std::function<void(const fs::path&)> change;
    const char* text;
  } cases[] = {
      {[](const fs::path& p) { fs::remove(p); },
       "Erreur réouverture fichier: No such file or directory"},
      // A new file under the same name; the first opening keeps the old one.
      {[](const fs::path& p) {
         write_file(p.string() + ".new", "pas une archive");
         fs::rename(p.string() + ".new", p);
       },
       "Erreur lecture archive: Unrecognized archive format"},
  };
  for (const auto& c : cases) {
    // Canonical, so that it compares equal to the /proc/self/fd links.
    const fs::path path = fs::canonical(package(
        "p.qvp", manifest(Json::array({entry(2024, 1, "r.json", "c")})), {{"r.json", "{}"}}));
    Outcome out;
    std::thread importer;
    {
      auto guard = state_->db.lock();
      // `out` is written by the thread and read only after join.
      importer = std::thread([&] { out = import(path.string()); });
      // The import opens the package and reads its manifest, then waits for
      // the lock; meanwhile the package changes.
      ASSERT_TRUE(wait_for([&] { return is_open_here(path); }));
      // The change happens while `guard` still holds the lock, so the import is still waiting.
      c.change(path);
    }
    // The lock is released when the block ends, which lets the importer go on; join waits for its
    // result.
    importer.join();
    EXPECT_FALSE(out.resolved);
    EXPECT_EQ(out.value, c.text);
    EXPECT_EQ(row(2024, 1), std::nullopt);
  }
}

TEST_F(PackageCommandsTest, EntriesSavedBeforeAFailedReopeningStay) {
  const std::string path = package(
      "p.qvp",
      manifest(Json::array({entry(2024, 1, "a.json", "ca"), entry(2024, 2, "b.json", "cb")})),
      {{"a.json", "janvier"}, {"b.json", "février"}});

  // Standard output goes to a full pipe: the import stops at its first
  // console line, once the first report file is written, until the pipe is
  // drained. The package is removed in that pause.
  int pipe_fds[2];
  // A pipe whose buffer is full blocks the importer's first console write, holding it after its
  // first report file is written.
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK);
  const std::string block(4096, '.');
  // Writes in non-blocking mode until a write fails because the pipe is full; blocking is then
  // restored so that the importer's write waits.
  while (::write(pipe_fds[1], block.data(), block.size()) > 0) {
  }
  ::fcntl(pipe_fds[1], F_SETFL, 0);
  // Flushes buffered test output first so it is not sent into the pipe.
  std::fflush(stdout);
  const int saved_stdout = ::dup(1);
  ::dup2(pipe_fds[1], 1);

  Outcome out;
  std::thread importer([&] { out = import(path); });
  // Once 2024_01.json exists, the import is blocked on its console line, and the package is
  // removed during that pause.
  const bool paused = wait_for([&] { return fs::exists(home_.reports_dir() / "2024_01.json"); });
  fs::remove(path);
  ::dup2(saved_stdout, 1);
  // Reads until end of file, which comes only once the last write end, pipe_fds[1], is closed
  // after the importer is joined.
  std::thread drain([&] {
    char buf[4096];
    while (::read(pipe_fds[0], buf, sizeof buf) > 0) {
    }
  });
  importer.join();
  ::close(pipe_fds[1]);
  drain.join();
  ::close(pipe_fds[0]);
  ::close(saved_stdout);

  // Checked only after stdout is restored and both threads are joined, so a failure cannot return
  // with stdout redirected or a thread still joinable.
  ASSERT_TRUE(paused);
  EXPECT_FALSE(out.resolved);
  EXPECT_EQ(out.value, "Erreur réouverture fichier: No such file or directory");
  // 2024/1, saved before the reopening failed, stays kept with its checksum; 2024/2 is never
  // saved.
  EXPECT_EQ(kept_text(2024, 1), "janvier");
  EXPECT_EQ(row(2024, 1)->server_version, "ca");
  EXPECT_EQ(row(2024, 2), std::nullopt);
}

}  // namespace
}  // namespace quorvel
