// How much memory the readers of outside JSON take: this test program counts
// the bytes every allocation holds, so that a test can tell the most a call
// held at once. Under AddressSanitizer or ThreadSanitizer, whose runtimes
// bring their own allocator and their own operator new (clang links them
// whole, so that a second one cannot link beside them), the runtime's
// allocation hooks count; elsewhere every form of the global operator new
// and delete is replaced here, all of them over malloc and free (a form left
// to the library would pair its allocations with these).
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

#include "report_commands/data_answer.h"
#include "report_commands/report_month_fixture.h"
#include "report_commands/server_json.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVEL_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORVEL_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace {

// Signed: what was allocated before the counting began may be freed after.
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void note_allocated(size_t size) noexcept {
  const auto bytes = static_cast<long long>(size);
  const long long live = g_live.fetch_add(bytes) + bytes;
  long long peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
}
void note_freed(size_t size) noexcept { g_live -= static_cast<long long>(size); }

// The most `f` held at once beyond what was held before.
size_t peak_of(const std::function<void()>& f) {
  const long long before = g_live.load();
  g_peak = before;
  f();
  return static_cast<size_t>(g_peak.load() - before);
}

}  // namespace

#ifdef QUORVEL_SANITIZER_ALLOCATOR

// The sanitizers' allocator interface (GCC's runtimes have it without its header).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                              void (*)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}

namespace {

// Called by the runtime on every thread, within its allocator: no allocation here.
void on_malloc(const volatile void*, size_t size) { note_allocated(size); }
// Called before the block is freed, while its size can still be read.
void on_free(const volatile void* p) { note_freed(__sanitizer_get_allocated_size(p)); }

[[maybe_unused]] const int g_hooks = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);

}  // namespace

#else

namespace {

void* counted(void* p) noexcept {
  if (p != nullptr) note_allocated(malloc_usable_size(p));
  return p;
}

void* allocate(size_t n) noexcept { return counted(std::malloc(n == 0 ? 1 : n)); }

void* allocate(size_t n, std::align_val_t alignment) noexcept {
  const size_t align = std::max(static_cast<size_t>(alignment), sizeof(void*));
  void* p = nullptr;
  if (posix_memalign(&p, align, n == 0 ? 1 : n) != 0) return nullptr;
  return counted(p);
}

void* allocate_or_throw(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  note_freed(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

void* operator new(size_t n) { return allocate_or_throw(allocate(n)); }
void* operator new[](size_t n) { return allocate_or_throw(allocate(n)); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new(size_t n, std::align_val_t a) { return allocate_or_throw(allocate(n, a)); }
void* operator new[](size_t n, std::align_val_t a) { return allocate_or_throw(allocate(n, a)); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(n, a);
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(n, a);
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }

#endif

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

// `text` with `insert` placed before the first `before` in it.
std::string with_inserted(std::string text, std::string_view before, std::string_view insert) {
  const size_t at = text.find(before);
  EXPECT_NE(at, std::string::npos) << before;
  return text.insert(at, insert);
}

// A real month is read within its default budget: the data answer within
// about the size of its compact text, a name repeated in `data` or deep in it
// included (it keeps its first place with its last value, without the
// document), and the document within 6 times its text.
TEST(MemoryBudgetTest, ARealSizedMonthIsReadWithinItsDefaultBudget) {
  const std::string month = testing::month_answer(50, 400);
  struct Case {
    const char* reader;
    Read read;
    std::string text;
    size_t multiple;
  } cases[] = {
      {"data answer", read_data, month, 2},
      // The last `analytics` moves to the place of the first, before the markets.
      {"data answer, a name repeated in data", read_data,
       with_inserted(month, R"("meta":)", R"("analytics":null,)"), 2},
      {"data answer, a name repeated in a vendor", read_data,
       with_inserted(month, R"(,"noted":)", R"(,"name":"Autre nom")"), 2},
      {"document", read_document, month, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    std::optional<std::string> error;
    const size_t peak = peak_of([&] { error = c.read(c.text, JsonBudget{}); });
    EXPECT_EQ(error, std::nullopt);
    EXPECT_LT(peak, c.multiple * c.text.size());
  }
}

// A syntax error's text quotes only the last bytes read, however long the
// run of blanks or brackets before the fault (the parser's own text would
// quote it all, each control byte as 8), and its reading stays within the
// budget. The 64 MiB cases are what a server may send within the body bound.
TEST(MemoryBudgetTest, ASyntaxErrorCostsNoMoreThanItsBudget) {
  const size_t big = size_t{64} << 20;
  struct Case {
    const char* what;
    Read read;
    std::string text;
    JsonBudget budget;
    const char* place;  // in the error text
  } cases[] = {
      // A few kB of blanks: an error text 8 times the input, past a budget of 8 times it.
      {"document, tabs",
       read_document,
       std::string(4000, '\t') + "?",
       {0, 8},
       "line 1, column 4001"},
      {"data answer, line breaks",
       read_data,
       R"({"result":0,"data":)" + std::string(4000, '\n') + "?",
       {0, 8},
       "line 4001, column 1"},
      {"document, 64 MiB of tabs",
       read_document,
       std::string(big, '\t') + "?",
       {},
       "line 1, column 67108865"},
      {"data answer, 64 MiB of line breaks",
       read_data,
       R"({"result":0,"data":)" + std::string(big, '\n') + "?",
       {},
       "line 67108865, column 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<std::string> error;
    const size_t peak = peak_of([&] { error = c.read(c.text, c.budget); });
    ASSERT_TRUE(error);
    EXPECT_LT(error->size(), 512u) << error->substr(0, 512);
    EXPECT_NE(error->find(c.place), std::string::npos) << error->substr(0, 512);
    EXPECT_LE(peak, c.budget.bytes_for(c.text.size()));
  }
}

}  // namespace
}  // namespace quorvel
