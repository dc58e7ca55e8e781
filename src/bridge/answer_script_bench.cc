// The answer script of a 10 MiB report beside a plain copy of its bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bridge/answer_script.h"
#include "util/json.h"

namespace {

using quorvel::Json;

// A report-like JSON text of about `size` bytes: French names with quotes
// and accents, numbers and nested objects, as the store keeps them.
const std::string& report_text() {
  static const std::string text = [] {
    constexpr size_t kSize = 10 * 1024 * 1024;
    Json vendors = Json::array();
    for (int i = 0; i < 200; ++i) {
      vendors.push_back({{"id", i},
                         {"nom", "Vendeur \"" + std::to_string(i) + "\" d'Abobo-Gare, Marché été"},
                         {"note", i % 7 * 1.5},
                         {"periodes", {{"1-10", i % 3}, {"11-20", i % 5}, {"21-fin", i % 2}}}});
    }
    const std::string one = vendors.dump();
    std::string out = "{\"_version\":\"2.0.0\",\"markets\":[";
    for (int m = 0; out.size() < kSize; ++m) {
      if (m > 0) out += ',';
      out += "{\"nom\":\"Marché " + std::to_string(m) + "\",\"vendors\":" + one + "}";
    }
    return out + "]}";
  }();
  return text;
}

Json report_answer() { return {{"found", true}, {"data", report_text()}}; }

void BM_CopyReportBytes(benchmark::State& state) {
  const std::string& text = report_text();
  std::string copy(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(copy.data(), text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CopyReportBytes)->Unit(benchmark::kMillisecond);

// The host's part of get_local_report once the file is read: the report's
// text is escaped straight into the script.
void BM_ValueAnswerScript(benchmark::State& state) {
  const Json answer = report_answer();
  for (auto _ : state) {
    auto script = quorvel::value_answer_script(7, answer);
    benchmark::DoNotOptimize(script);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(report_text().size()));
}
BENCHMARK(BM_ValueAnswerScript)->Unit(benchmark::kMillisecond);

// For comparison: the JSON writer's text first, then the script of that text
// (the web engine still needs its non-ASCII characters escaped after this).
void BM_JsonTextThenScript(benchmark::State& state) {
  const Json answer = report_answer();
  for (auto _ : state) {
    std::string script = quorvel::answer_script(7, answer.dump());
    benchmark::DoNotOptimize(script);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(report_text().size()));
}
BENCHMARK(BM_JsonTextThenScript)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
