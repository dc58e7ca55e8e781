// Importing a 12-month package of 2 MiB reports (deflate, then Zstandard),
// beside extracting the same members into files with unzip -p and zstd -d
// in the same run. Also the two halves of the import: reading the members
// (one opening each, as the import does) and saving them in the store.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

#include "packages/package_commands.h"
#include "packages/zip_archive.h"
#include "testing/test_zip.h"

namespace {

namespace fs = std::filesystem;
using quorvel::testing::ZipMember;
using quorvel::testing::ZipMethod;

constexpr int kMonths = 12;
// 2 << 20 = 2,097,152 bytes of text per report before compression; report_text stops after the
// first market that reaches it, so each text is slightly longer.
constexpr size_t kReportBytes = size_t{2} << 20;

// A report document of about `bytes` bytes, with the mix of names and
// numbers that real reports have, so that it compresses like them.
std::string report_text(int month, size_t bytes) {
  // Seeded by the month, so each month's text is the same from run to run and differs from the
  // other months.
  std::mt19937 rng(static_cast<unsigned>(month));
  const char* statuses[] = {"present", "absent", "nouveau"};
  std::string text = "{\"_version\":\"2025." + std::to_string(month) + "\",\"markets\":[";
  // Whole markets of 40 vendors are appended until the size is reached, which is why the result is
  // only about `bytes` long.
  for (int market = 0; text.size() < bytes; ++market) {
    if (market > 0) text += ',';
    text += "{\"name\":\"Marché " + std::to_string(market) + "\",\"vendors\":[";
    for (int v = 0; v < 40; ++v) {
      if (v > 0) text += ',';
      text += "{\"id\":" + std::to_string(rng() % 100000) + ",\"name\":\"Vendeur " +
              std::to_string(rng() % 5000) + "\",\"status\":\"" + statuses[rng() % 3] +
              "\",\"periods\":{\"1-10\":" + std::to_string(rng() % 4) +
              ",\"11-20\":" + std::to_string(rng() % 4) +
              ",\"21-fin\":" + std::to_string(rng() % 4) +
              "},\"quantity\":" + std::to_string(rng() % 100000) + "." +
              std::to_string(rng() % 100) + ",\"score\":" + std::to_string(rng() % 10000) + "}";
    }
    text += "]}";
  }
  text += "]}";
  return text;
}

std::string member_name(int month) {
  // Month 3 gives reports/2025_03.json: months under 10 get a leading zero.
  return "reports/2025_" + std::string(month < 10 ? "0" : "") + std::to_string(month) + ".json";
}

// State built once and shared by every benchmark. package[0] is the deflate package and package[1]
// the zstd one, picked by state.range(0); the command strings are shell lines run by std::system.
struct Fixture {
  fs::path dir;
  std::optional<quorvel::AppState> state;
  fs::path package[2];        // deflate, zstd
  std::string unzip_command;  // one process per member, as the import opens per member
  std::string zstd_command;
  std::string unzip_all_command;  // one process for all the members
  std::string zstd_all_command;
};

Fixture& fixture() {
  // A function-local static is built on the first call only; the Fixture lives on the heap and is
  // never deleted, so it stays valid for the whole run.
  static Fixture& fixture = *[] {
    auto* made = new Fixture;
    Fixture& f = *made;
    std::string tmpl = (fs::temp_directory_path() / "quorvel-bench-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, which is why the template's own buffer is passed;
    // without a directory nothing can run, so the process aborts.
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    f.dir = tmpl;
    // The store the import writes into lives under dir/data; out receives the tools' outputs and
    // zst the separate zstd frames.
    f.state.emplace(std::move(quorvel::Database::open(f.dir / "data")).value());
    fs::create_directories(f.dir / "out");
    fs::create_directories(f.dir / "zst");

    std::vector<std::string> reports;
    quorvel::Json entries = quorvel::Json::array();
    for (int m = 1; m <= kMonths; ++m) {
      reports.push_back(report_text(m, kReportBytes));
      // Each entry carries the report's real text size and the member name the package stores it
      // under; month name and counts are left empty or zero.
      entries.push_back({{"year", 2025},
                         {"month", m},
                         {"month_name", ""},
                         {"file", member_name(m)},
                         {"size", reports.back().size()},
                         {"checksum", std::string("c").append(std::to_string(m))},
                         {"markets_count", 0},
                         {"vendors_count", 0}});
    }
    const quorvel::Json manifest = {{"format_version", "1.0"},
                                    {"app_name", "Quorvel Pro"},
                                    {"app_version", "4.3.1"},
                                    {"created_at", "2025-12-31T00:00:00Z"},
                                    {"year", 2025},
                                    {"reports", entries},
                                    {"total_reports", kMonths},
                                    {"total_size", kMonths * kReportBytes}};
    const ZipMethod methods[] = {ZipMethod::kDeflate, ZipMethod::kZstd};
    for (int i = 0; i < 2; ++i) {
      std::vector<ZipMember> members = {ZipMember("manifest.json", manifest.dump())};
      for (int m = 1; m <= kMonths; ++m) {
        members.emplace_back(member_name(m), reports[m - 1], methods[i]);
      }
      f.package[i] = f.dir / (i == 0 ? "deflate.qvp" : "zstd.qvp");
      // The temporary stream is closed at the end of the statement, so the package is complete on
      // disk before anything reads it.
      std::ofstream(f.package[i], std::ios::binary) << quorvel::testing::zip_bytes(members);
    }
    // The same members as the tools take them: the deflate package for
    // unzip, each zstd frame in a file of its own for zstd.
    for (int m = 1; m <= kMonths; ++m) {
      const std::string name = member_name(m);
      const std::string flat = name.substr(name.rfind('/') + 1);
      // One unzip -p per member, as the import opens the package once per member, each writing its
      // file into out; the steps are joined with &&.
      f.unzip_command += "unzip -p '" + f.package[0].string() + "' '" + name + "' > '" +
                         (f.dir / "out" / flat).string() + "' && ";
      const fs::path frame = f.dir / "zst" / (flat + ".zst");
      std::ofstream(frame, std::ios::binary)
          << quorvel::testing::compress_member(reports[m - 1], ZipMethod::kZstd);
      f.zstd_command +=
          "zstd -d -q -f '" + frame.string() + "' -o '" + (f.dir / "out" / flat).string() + "' && ";
    }
    // The chain ends in true so the trailing && has a right side; any failing step still makes the
    // whole line fail.
    f.unzip_command += "true";
    f.zstd_command += "true";
    // One unzip for all reports: -o overwrites the files the previous iteration left without
    // asking, and -d sets the target folder.
    f.unzip_all_command = "unzip -o -q '" + f.package[0].string() + "' 'reports/*' -d '" +
                          (f.dir / "out").string() + "'";
    // One zstd for every frame: -f overwrites earlier output and --output-dir-flat writes each
    // result into out; the shell expands the *.zst pattern.
    f.zstd_all_command = "zstd -d -q -f --output-dir-flat '" + (f.dir / "out").string() + "' '" +
                         (f.dir / "zst").string() + "'/*.zst";
    std::fprintf(stderr, "packages: deflate %ju bytes, zstd %ju bytes, %d x %zu bytes of text\n",
                 static_cast<uintmax_t>(fs::file_size(f.package[0])),
                 static_cast<uintmax_t>(fs::file_size(f.package[1])), kMonths, kReportBytes);
    return made;
  }();
  return fixture;
}

// Sends standard output (the import's console lines) to /dev/null while alive.
class QuietStdout {
 public:
  // stdout is flushed before fd 1 is redirected, so lines printed earlier reach the terminal and
  // not /dev/null.
  QuietStdout() {
    std::fflush(stdout);
    saved_ = ::dup(1);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
  }
  ~QuietStdout() {
    // Flushes what the import wrote while silenced into /dev/null before fd 1 gets back its saved
    // descriptor.
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
  }

 private:
  int saved_;
};

void set_bytes(benchmark::State& state) {
  // Counts the nominal text bytes of all twelve reports per iteration: 10 iterations give 10 × 12
  // × 2,097,152 = 251,658,240 bytes.
  state.SetBytesProcessed(state.iterations() * kMonths * static_cast<int64_t>(kReportBytes));
}

void BM_ImportPackage(benchmark::State& state) {
  Fixture& f = fixture();
  QuietStdout quiet;
  for (auto _ : state) {
    // Each iteration imports the whole package into the same store; the run fails unless all
    // twelve reports are counted as imported.
    auto result = quorvel::import_package(*f.state, f.package[state.range(0)], std::nullopt, true);
    if (!result || (*result)["imported_count"] != kMonths) state.SkipWithError("import failed");
  }
  set_bytes(state);
}

// The reading half of the import: an opening, a find and a read per member.
void BM_ReadMembers(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    for (int m = 1; m <= kMonths; ++m) {
      // The package is opened again for each member because find only walks forward through the
      // members.
      auto file = quorvel::PackageFile::open(f.package[state.range(0)].string());
      auto zip = quorvel::ZipArchive::open(std::move(file).value());
      if (!zip || !zip->find(member_name(m))) state.SkipWithError("find failed");
      auto text = zip->read_text();
      if (!text) state.SkipWithError("read failed");
      benchmark::DoNotOptimize(text);
    }
  }
  set_bytes(state);
}

// The saving half: the store writes each report durably (flushed to disk)
// and upserts its row.
void BM_SaveReports(benchmark::State& state) {
  Fixture& f = fixture();
  // One text is saved under year 2026, months 1 to 12, so every iteration upserts the same twelve
  // rows.
  const std::string text = report_text(1, kReportBytes);
  QuietStdout quiet;
  for (auto _ : state) {
    // The store's lock is taken once per iteration and held across the twelve saves.
    auto db = f.state->db.lock();
    for (int m = 1; m <= kMonths; ++m) {
      if (!(*db)->save_report(2026, m, text, "c")) state.SkipWithError("save failed");
    }
  }
  set_bytes(state);
}

void BM_UnzipPipe(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    // std::system runs the chained line in a shell; a nonzero status means some step failed.
    if (std::system(f.unzip_command.c_str()) != 0) state.SkipWithError("unzip failed");
  }
  set_bytes(state);
}

void BM_ZstdDecompress(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    if (std::system(f.zstd_command.c_str()) != 0) state.SkipWithError("zstd failed");
  }
  set_bytes(state);
}

void BM_UnzipAll(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    if (std::system(f.unzip_all_command.c_str()) != 0) state.SkipWithError("unzip failed");
  }
  set_bytes(state);
}

void BM_ZstdAll(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    if (std::system(f.zstd_all_command.c_str()) != 0) state.SkipWithError("zstd failed");
  }
  set_bytes(state);
}

// ArgName labels the runs zstd:0 (deflate) and zstd:1 (zstd). Real time is measured because part
// of the work is in child processes and disk flushes, which this process's CPU time would miss.
BENCHMARK(BM_ImportPackage)
    ->ArgName("zstd")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReadMembers)
    ->ArgName("zstd")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SaveReports)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipPipe)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZstdDecompress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnzipAll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZstdAll)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
