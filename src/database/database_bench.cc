// Store operations beside the plain file operations they stand on.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "database/database.h"

namespace {

std::filesystem::path bench_home() {
  // Made once, on first call, by mkdtemp, which fills in the XXXXXX of tmpl in place. Every
  // benchmark shares it, and main removes it at the end.
  static std::filesystem::path home = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
    ::mkdtemp(tmpl.data());
    return std::filesystem::path(tmpl);
  }();
  return home;
}

quorvel::Database& store() {
  // One store opened in that folder and reused by every benchmark, so rows saved by one remain for
  // the next.
  static quorvel::Database db = std::move(quorvel::Database::open(bench_home())).value();
  return db;
}

std::string text_of(int64_t bytes) { return std::string(static_cast<size_t>(bytes), 'r'); }

void BM_StoreSave(benchmark::State& state) {
  const std::string text = text_of(state.range(0));
  for (auto _ : state) {
    // Always the same period, so each iteration replaces one file and updates one row instead of
    // growing the store.
    if (!store().save_report(2025, 3, text, std::nullopt).ok()) state.SkipWithError("save failed");
  }
  // Iterations times text bytes, so throughput is reported.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The same bytes written the way a plain program would, without the flush to
// disk the store makes so that a cut-off save cannot corrupt a report.
void BM_PlainWrite(benchmark::State& state) {
  const std::string text = text_of(state.range(0));
  const auto path = bench_home() / "plain.json";
  for (auto _ : state) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// A plain write that is also flushed to disk, as the store's is.
void BM_PlainWriteSynced(benchmark::State& state) {
  const std::string text = text_of(state.range(0));
  const auto path = bench_home() / "plain-synced.json";
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    // Moves the stdio buffer into the kernel first; fsync alone would not reach bytes still
    // buffered in the process.
    std::fflush(f);
    ::fsync(fileno(f));
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_StoreRead(benchmark::State& state) {
  // Saved once, outside the timed loop, under a period apart from BM_StoreSave's, so only reads
  // are timed.
  if (!store().save_report(2025, 4, text_of(state.range(0)), std::nullopt).ok()) {
    state.SkipWithError("save failed");
    return;
  }
  for (auto _ : state) {
    auto text = store().read_report(2025, 4);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_PlainRead(benchmark::State& state) {
  const auto path = bench_home() / "plain-read.json";
  {
    // The stream closes at the end of the block, so the content is flushed before the timed reads
    // start.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text_of(state.range(0));
  }
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_StoreList1000(benchmark::State& state) {
  // Runs once however often the function is called. i = 0 gives 3000/1, i = 12 gives 3001/1, i =
  // 999 gives 3083/4: 1000 distinct periods, besides any rows other benchmarks left.
  static bool filled = [] {
    for (int i = 0; i < 1000; ++i) {
      if (!store().save_report(3000 + i / 12, 1 + i % 12, "{}", "v").ok()) return false;
    }
    return true;
  }();
  if (!filled) state.SkipWithError("fill failed");
  for (auto _ : state) {
    auto rows = store().list_reports();
    benchmark::DoNotOptimize(rows);
  }
}

// 1 MiB is 1048576 bytes; each I/O benchmark runs at 1 MiB and at 10 MiB.
constexpr int64_t kMiB = 1 << 20;
BENCHMARK(BM_StoreSave)->Arg(kMiB)->Arg(10 * kMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Arg(kMiB)->Arg(10 * kMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWriteSynced)->Arg(kMiB)->Arg(10 * kMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreRead)->Arg(kMiB)->Arg(10 * kMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Arg(kMiB)->Arg(10 * kMiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreList1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Deletes the bench folder with the report files and index.db.
  std::filesystem::remove_all(bench_home());
  return 0;
}
