/*
 * Drives invoke_handler with a table of test commands and a runner that only stores tasks. Each
 * test can then see when a call settles: lookups and synchronous calls before invoke_handler
 * returns, asynchronous ones only when the test runs the stored task. make_call returns the call
 * together with a recorder of its answer.
 */
#include "dispatch/command_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "dispatch/arg_reader.h"
#include "testing/recording_responder.h"

namespace quorvel {
namespace {

using ::quorvel::testing::make_call;

// Keeps handed-off tasks so that the test decides when they run.
class QueueRunner : public TaskRunner {
 public:
  // Stores without running; tests call tasks by index to choose their order.
  void spawn(std::function<void()> task) override { tasks.push_back(std::move(task)); }
  std::vector<std::function<void()>> tasks;
};

class CommandTableTest : public ::testing::Test {
 protected:
  CommandTableTest() {
    // runs_ counts body executions, so a test can tell whether an asynchronous body has run yet.
    table_.add("get_local_report", CommandKind::kSync, [this](CommandCall& call) -> CommandResult {
      ++runs_;
      auto year = ArgReader(call).i32("year");
      if (!year) return Err(year.error());
      return Json(*year);
    });
    table_.add("get_local_reports", CommandKind::kSync,
               [](CommandCall&) -> CommandResult { return Json::array(); });
    // Reads year like get_local_report but runs on the runner; answering year + 1 tells its answer
    // apart.
    table_.add("slow", CommandKind::kAsync, [this](CommandCall& call) -> CommandResult {
      ++runs_;
      auto year = ArgReader(call).i32("year");
      if (!year) return Err(year.error());
      return Json(*year + 1);
    });
    // Throws instead of returning, to reach run_body's catch.
    table_.add("broken", CommandKind::kSync,
               [](CommandCall&) -> CommandResult { throw std::runtime_error("bad state"); });
  }

  CommandTable table_;
  QueueRunner runner_;
  int runs_ = 0;
};

TEST_F(CommandTableTest, NamesMatchExactly) {
  struct {
    const char* name;
    const char* answer;
    bool resolved;
  } cases[] = {
      {"get_local_report", "2025", true},
      {"get_local_reports", "[]", true},
      {"Get_local_report", "\"command Get_local_report not found\"", false},
      {"get_local_report ", "\"command get_local_report  not found\"", false},
      {"get_local", "\"command get_local not found\"", false},
  };
  for (const auto& c : cases) {
    // Every call carries year 2025, so the exact name resolves "2025". The others reject, quoting
    // the name as sent, trailing space included.
    auto t = make_call(c.name, {{"year", 2025}}, nullptr);
    invoke_handler(table_, runner_, std::move(t.call));
    ASSERT_TRUE(t.answer->settled()) << c.name;
    EXPECT_EQ(t.answer->resolved, c.resolved) << c.name;
    EXPECT_EQ(t.answer->json_text, c.answer) << c.name;
  }
}

TEST_F(CommandTableTest, AnArgumentErrorRejectsBeforeTheBodyAnswers) {
  // Without year, the body's first read fails, so the missing-key text rejects the call and the
  // other keys are never looked at.
  auto t = make_call("get_local_report", {{"month", "x"}, {"state", 1}}, nullptr);
  invoke_handler(table_, runner_, std::move(t.call));
  EXPECT_FALSE(t.answer->resolved);
  EXPECT_EQ(t.answer->value(),
            "invalid args `year` for command `get_local_report`: command get_local_report "
            "missing required key year");
}

TEST_F(CommandTableTest, AsynchronousCommandsAreHandedOffUnread) {
  auto bad = make_call("slow", {{"year", "2025"}}, nullptr);
  auto good = make_call("slow", {{"year", 2025}}, nullptr);
  invoke_handler(table_, runner_, std::move(bad.call));
  invoke_handler(table_, runner_, std::move(good.call));
  // No body has run: handing off reads no arguments, so even the bad call is still unsettled.
  EXPECT_EQ(runs_, 0);
  EXPECT_FALSE(bad.answer->settled());
  ASSERT_EQ(runner_.tasks.size(), 2u);

  // Running the later task first shows that answers follow completion, not submission order.
  runner_.tasks[1]();  // answers in the order the bodies finish
  EXPECT_EQ(good.answer->json_text, "2026");
  EXPECT_FALSE(bad.answer->settled());
  runner_.tasks[0]();
  EXPECT_EQ(bad.answer->value(),
            "invalid args `year` for command `slow`: invalid type: string \"2025\", expected i32");
}

TEST_F(CommandTableTest, ABodyThatThrowsIsAnsweredAndTheNextCallStillRuns) {
  auto t = make_call("broken", Json::object(), nullptr);
  invoke_handler(table_, runner_, std::move(t.call));
  ASSERT_TRUE(t.answer->settled());
  EXPECT_FALSE(t.answer->resolved);
  EXPECT_EQ(t.answer->value(), "Erreur interne: bad state");

  // A throw leaves the table usable: the next synchronous call still runs and resolves.
  auto next = make_call("get_local_report", {{"year", 1}}, nullptr);
  invoke_handler(table_, runner_, std::move(next.call));
  EXPECT_EQ(next.answer->json_text, "1");
}

TEST(AnswerTest, AValueTheWriterRefusesRejectsWithItsMessage) {
  auto t = make_call("x", Json::object(), nullptr);
  // A string holding byte 0xFF is not UTF-8, so dump throws and answer rejects with the writer's
  // message instead.
  answer(*t.call.responder, CommandResult(Json(std::string("\xff"))));
  EXPECT_FALSE(t.answer->resolved);
  EXPECT_NE(t.answer->value().get<std::string>().find("invalid UTF-8"), std::string::npos);
}

}  // namespace
}  // namespace quorvel
