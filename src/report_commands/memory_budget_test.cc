// How much memory the readers of the server's answers take: this test
// program counts every allocation (operator new and delete are its own), so
// that a test can tell the most a call held at once.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

#include "report_commands/data_answer.h"
#include "report_commands/report_month_fixture.h"
#include "report_commands/server_json.h"

namespace {

std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};

void note_allocation(void* p) {
  const size_t size = malloc_usable_size(p);
  const size_t live = g_live.fetch_add(size) + size;
  size_t peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
}

// The most `f` held at once beyond what was held before.
size_t peak_of(const std::function<void()>& f) {
  const size_t before = g_live.load();
  g_peak = before;
  f();
  return g_peak.load() - before;
}

}  // namespace

void* operator new(size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  note_allocation(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  g_live -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { ::operator delete(p); }

namespace quorvel {
namespace {

using Read = std::function<std::optional<std::string>(std::string_view, const JsonBudget&)>;

std::optional<std::string> read_document(std::string_view text, const JsonBudget& budget) {
  auto read = parse_document(text, budget);
  return read ? std::nullopt : std::optional(read.error());
}
std::optional<std::string> read_data(std::string_view text, const JsonBudget& budget) {
  auto read = read_data_answer(text, budget);
  return read ? std::nullopt : std::optional(read.error());
}

// `{"result":0,"data":{"x":[V,V,…]}}` of about `bytes`, with `before` in
// `data` ahead of the list.
std::string many_small_values(const std::string& value, size_t bytes,
                              const std::string& before = "") {
  std::string text = R"({"result":0,"data":{)" + before + R"("x":[)" + value;
  while (text.size() < bytes) text += "," + value;
  return text + "]}}";
}

// Texts of many small values, which as documents take 16 to 28 times their
// size, are refused once their reading would pass the budget, before it
// takes more. (Of a run of brackets alone, the parser itself keeps all.)
TEST(MemoryBudgetTest, ManySmallValuesAreRefusedAtTheBudget) {
  const JsonBudget budget{256 << 10, 0, 1 << 30};
  struct Case {
    const char* reader;  // and the commands that read their answers so
    Read read;
    std::string text;
  } cases[] = {
      {"document: get_available_reports, check_report_status, the version step", read_document,
       many_small_values("{}", 4 << 20)},
      {"document", read_document, many_small_values(R"({"a":0})", 4 << 20)},
      {"data answer: load_report, sync_report", read_data, many_small_values("{}", 4 << 20)},
      {"data answer", read_data, many_small_values(R"({"a":0})", 4 << 20)},
      // A repeated name sends the data answer's reading to the whole document.
      {"data answer with a repeated name", read_data,
       many_small_values(R"({"a":0})", 4 << 20, R"("r":{"k":0,"k":1},)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader + (": " + c.text.substr(0, 40)));
    std::optional<std::string> error;
    const size_t peak = peak_of([&] { error = c.read(c.text, budget); });
    EXPECT_EQ(error, over_budget_text(256 << 10));
    EXPECT_LT(peak, size_t{320} << 10);
  }
  // Without a budget to speak of, the document takes what it takes.
  const size_t whole = peak_of([&] {
    EXPECT_EQ(read_document(cases[1].text, {0, 64, size_t{1} << 40}), std::nullopt);
  });
  EXPECT_GT(whole, size_t{40} << 20);
}

// A real month is read within its default budget: the data answer within
// about the size of its compact text, the document within 6 times its text.
TEST(MemoryBudgetTest, ARealSizedMonthIsReadWithinItsDefaultBudget) {
  const std::string month = testing::month_answer(50, 400);
  for (const auto& [reader, read, multiple] :
       {std::tuple<const char*, Read, size_t>{"data answer", read_data, 2},
        std::tuple<const char*, Read, size_t>{"document", read_document, 6}}) {
    SCOPED_TRACE(reader);
    std::optional<std::string> error;
    const size_t peak = peak_of([&] { error = read(month, JsonBudget{}); });
    EXPECT_EQ(error, std::nullopt);
    EXPECT_LT(peak, multiple * month.size());
  }
}

}  // namespace
}  // namespace quorvel
