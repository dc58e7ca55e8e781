// Benchmark (not a test): how much the program grows (its peak resident
// memory) for load_report and sync_report of a 200 MiB answer of small
// values, `{"data":{"x":[{},…]}}`, and of a month of about 200 MB, as it is
// and with one name repeated in `data` (its last value moves to the first
// place, ahead of the markets), each served by another process; then
// sync_report and load_report of 1 MiB and 10 MiB documents from a loopback
// server, beside the plain download of the same body by curl(1) and Python's
// json doing the same parse, compact write and file write; the page's HTTP
// facility fetching the same 10 MiB body beside curl; then 64 loads whose
// server answers each after one second.
// Run: build/test/src/report_commands/report_commands_bench [memory [COMMAND] | timings]
// ("memory": the first part only, of one of the two commands when named, so
// that each has a process of its own; "timings": the other parts only)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "facilities/http_fetch.h"
#include "http/network_loop.h"
#include "report_commands/report_commands.h"
#include "report_commands/report_month_fixture.h"
#include "runtime/worker_pool.h"
#include "state/app_state.h"
#include "testing/loopback_server.h"
#include "testing/recording_responder.h"
#include "testing/temp_data_home.h"

namespace {

using namespace quorvel;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A report-like document of about `bytes`: markets of vendors with numbers,
// accented names and nested objects.
std::string document(size_t bytes) {
  std::string markets;
  for (int i = 0; markets.size() < bytes; ++i) {
    if (i) markets += ",";
    markets += R"({"name":"Marché d'Adjamé )" + std::to_string(i) +
               R"(","score":85.5,"rate":0.125,"vendors":[{"id":)" + std::to_string(i) +
               R"(,"nom":"Kouassi Aïcha","quantite":1200,"periods":["1-10","11-20"],)"
               R"("contact":null,"noted":true}]})";
  }
  return R"({"_version":"2.1","meta":{"generated_at":"2025-04-01T08:00:00Z"},"markets":[)" +
         markets + "]}";
}

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long status_kb(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

// Serves `file` for every path from a Python process, so that the server's
// memory is not the program's; gives its base URL.
std::string serve_from_another_process(const std::filesystem::path& scratch,
                                       const std::filesystem::path& file) {
  const std::string script =
      "import http.server,os,sys\n"
      "class H(http.server.SimpleHTTPRequestHandler):\n"
      "  def translate_path(self,p): return sys.argv[1]\n"
      "  def log_message(self,*a): pass\n"
      "s=http.server.ThreadingHTTPServer(('127.0.0.1',0),H)\n"
      "open(sys.argv[2]+'.tmp','w').write(str(s.server_address[1]))\n"
      "os.rename(sys.argv[2]+'.tmp',sys.argv[2])\n"
      "s.serve_forever()\n";
  testing::write_file(scratch / "serve.py", script);
  const auto port_file = scratch / "port";
  std::filesystem::remove(port_file);
  std::system(("python3 " + (scratch / "serve.py").string() + " " + file.string() + " " +
               port_file.string() + " & echo $! > " + (scratch / "serve.pid").string())
                  .c_str());
  for (int i = 0; i < 100 && !std::filesystem::exists(port_file); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "http://127.0.0.1:" + testing::read_file(port_file);
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("no_proxy", "127.0.0.1", 1);
  testing::TempDataHome home;
  auto db = Database::open(home.path());
  if (!db) return 1;
  ManagedState managed;
  managed.manage(std::make_unique<AppState>(std::move(db).value()));
  NetworkLoop network;
  WorkerPool pool;
  CommandTable table;
  add_report_commands(table, network);
  add_fetch_command(table, network);

  std::string body;
  std::chrono::milliseconds delay{0};
  testing::LoopbackServer server([&](const testing::RecordedRequest&) {
    auto r = testing::json_reply(body);
    r.delay = delay;
    return r;
  });
  auto run = [&](const char* command, Json args) {
    auto t = testing::make_call(command, std::move(args), &managed);
    invoke_handler(table, pool, std::move(t.call));
    t.answer->wait(600000);
    if (!t.answer->resolved)
      std::fprintf(stderr, "%s failed: %s\n", command, t.answer->json_text.substr(0, 200).c_str());
  };

  const auto scratch = home.path() / "bench";
  std::filesystem::create_directories(scratch);
  const std::string part = argc > 1 ? argv[1] : "";
  // The program's growth for answers of about 200 MB.
  if (part != "timings") {
    const auto answer_file = scratch / "answer.json";
    const std::string base = serve_from_another_process(scratch, answer_file);
    struct Answer {
      const char* what;
      std::string (*make)();
    } answers[] = {
        {"small values",
         [] {
           std::string t = R"({"result":0,"message":"OK","data":{"x":[{})";
           t.reserve(size_t{201} << 20);
           while (t.size() < (size_t{200} << 20)) t += ",{}";
           return t + "]}}";
         }},
        // 690 markets of 1000 vendors: about 200 MB.
        {"a month", [] { return testing::month_answer(690, 1000); }},
        {"a month with one name repeated in data",
         [] {
           std::string t = testing::month_answer(690, 1000);
           return t.insert(t.find(R"("meta":)"), R"("analytics":null,)");
         }},
    };
    int month = 0;
    for (const Answer& answer : answers) {
      std::string text = answer.make();
      testing::write_file(answer_file, text);
      const double mb = static_cast<double>(text.size()) / 1e6;
      std::string().swap(text);
      for (const char* command : {"load_report", "sync_report"}) {
        if (argc > 2 && std::string(argv[2]) != command) continue;
        const bool load = std::string(command) == "load_report";
        Json args = {{"apiUrl", base}, {"year", 2200}, {"month", ++month}};
        args[load ? "preferLocal" : "force"] = !load;
        testing::write_file("/proc/self/clear_refs", "5");  // the peak starts again from here
        const long before = status_kb("VmRSS");
        auto t = testing::make_call(command, args, &managed);
        const auto started = Clock::now();
        invoke_handler(table, pool, std::move(t.call));
        t.answer->wait(600000);
        const double took = ms_since(started);
        const long peak = status_kb("VmHWM");
        std::printf("%s of %s (%.1f MB): %s in %.0f ms, the program grew by %ld MiB\n", command,
                    answer.what, mb, t.answer->resolved ? "answered" : "refused", took,
                    (peak - before) >> 10);
        if (!t.answer->resolved) std::printf("  %s\n", t.answer->json_text.substr(0, 200).c_str());
      }
    }
    std::system(("kill $(cat " + (scratch / "serve.pid").string() + ")").c_str());
  }
  if (part == "memory") return 0;

  std::printf("%-8s %12s %12s %12s %12s %12s %8s %8s\n", "size", "sync_report", "load_report",
              "curl", "python", "curl+python", "sync/x", "load/x");
  int month = 0;
  for (size_t mib : {1, 10}) {
    const std::string doc = document(mib << 20);
    body = R"({"result":0,"message":"OK","data":)" + doc + "}";
    testing::write_file(scratch / "body.json", body);
    std::vector<double> sync, load, curl, python;
    for (int round = 0; round < 5; ++round) {
      auto start = Clock::now();
      run("sync_report",
          {{"apiUrl", server.url()}, {"year", 2040}, {"month", ++month}, {"force", true}});
      sync.push_back(ms_since(start));
      start = Clock::now();
      run("load_report",
          {{"apiUrl", server.url()}, {"year", 2041}, {"month", month}, {"preferLocal", false}});
      load.push_back(ms_since(start));
      start = Clock::now();
      std::system(("curl -s -o " + (scratch / "curl.out").string() + " " + server.url() +
                   "/api/v2/markets/report/data?year=1\\&month=1")
                      .c_str());
      curl.push_back(ms_since(start));
      // Python's own timing of the parse, the compact write and the file write.
      const std::string script =
          "import json,time,sys\n"
          "t=open(sys.argv[1],'rb').read()\n"
          "s=time.perf_counter()\n"
          "d=json.loads(t)['data']\n"
          "o=json.dumps(d,separators=(',',':'),ensure_ascii=False)\n"
          "open(sys.argv[2],'w',encoding='utf-8').write(o)\n"
          "print((time.perf_counter()-s)*1000)\n";
      testing::write_file(scratch / "round_trip.py", script);
      std::string command = "python3 " + (scratch / "round_trip.py").string() + " " +
                            (scratch / "body.json").string() + " " + (scratch / "py.out").string() +
                            " > " + (scratch / "py.ms").string();
      std::system(command.c_str());
      python.push_back(std::atof(testing::read_file(scratch / "py.ms").c_str()));
    }
    const double base = median_of(curl) + median_of(python);
    std::printf("%-8s %10.1fms %10.1fms %10.1fms %10.1fms %10.1fms %7.2fx %7.2fx\n",
                (std::to_string(mib) + " MiB").c_str(), median_of(sync), median_of(load),
                median_of(curl), median_of(python), base, median_of(sync) / base,
                median_of(load) / base);
  }

  // The page's HTTP facility: the answer's Base64 and JSON text included.
  {
    body = R"({"result":0,"message":"OK","data":)" + document(10 << 20) + "}";
    std::vector<double> facility, curl;
    for (int round = 0; round < 5; ++round) {
      auto start = Clock::now();
      run("plugin:http|fetch", {{"url", server.url() + "/api/v2/markets/report/data?year=1"}});
      facility.push_back(ms_since(start));
      start = Clock::now();
      std::system(("curl -s -o " + (scratch / "curl.out").string() + " " + server.url() +
                   "/api/v2/markets/report/data?year=1")
                      .c_str());
      curl.push_back(ms_since(start));
    }
    std::printf("http.fetch 10 MiB %10.1fms   curl %10.1fms %7.2fx\n", median_of(facility),
                median_of(curl), median_of(facility) / median_of(curl));
  }

  // 64 loads at once, each answered one second after its request.
  body = R"({"result":0,"message":"OK","data":{"n":1}})";
  delay = std::chrono::seconds(1);
  std::vector<std::shared_ptr<testing::Answer>> answers;
  auto start = Clock::now();
  for (int i = 0; i < 64; ++i) {
    auto t = testing::make_call(
        "load_report",
        {{"apiUrl", server.url()}, {"year", 2050 + i}, {"month", 1}, {"preferLocal", false}},
        &managed);
    answers.push_back(t.answer);
    invoke_handler(table, pool, std::move(t.call));
  }
  for (auto& a : answers) a->wait(600000);
  std::printf("64 load_report answered after 1 s each, %zu workers: %.0f ms\n", pool.worker_count(),
              ms_since(start));
  return 0;
}
