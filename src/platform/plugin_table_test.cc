/*
 * Tests PluginTable with the shell's real table and with hand-added bodies, against a fake shell
 * that records events and runs spawned tasks inline. Each call carries a recording responder, and
 * the local serve() expects it to be settled exactly once before it returns. A deferred body is
 * checked by answering its held responder later.
 */
#include "platform/plugin_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "platform/shell_plugins.h"
#include "testing/recording_responder.h"

namespace quorvel {
namespace {

// A shell without a window: what the commands do before they need one.
class FakeShell : public ShellHost {
 public:
  GtkWindow* main_window() const override { return nullptr; }
  void emit_to_page(const std::string& name, const Json& payload) override {
    emitted.emplace_back(name, payload);
  }
  TaskRunner& task_runner() override { return runner_; }
  void page_emitted(std::string_view name) override { heard.emplace_back(name); }

  std::vector<std::pair<std::string, Json>> emitted;
  std::vector<std::string> heard;  // what the shell's own listeners heard

 private:
  class InlineRunner : public TaskRunner {
   public:
    // Runs each task at once on the calling thread, so work a command spawns finishes before
    // serve() returns.
    void spawn(std::function<void()> task) override { task(); }
  } runner_;
};

// Hands one call to the table; the answer arrives in what it returns.
std::shared_ptr<testing::Answer> send(const PluginTable& table, FakeShell& shell, std::string name,
                                      Json args) {
  // Only the recording responder from make_call is used: it moves into the PluginCall, and the
  // answer it records goes back to the test.
  auto t = testing::make_call(name, args, nullptr);
  PluginCall call;
  call.name = std::move(name);
  call.args = std::move(args);
  call.responder = std::move(t.call.responder);
  call.shell = &shell;
  table.serve(std::move(call));
  return t.answer;
}

struct Served {
  bool resolved;
  Json value;
};

// A call answered before serve() returns.
Served serve(const PluginTable& table, FakeShell& shell, const std::string& name, Json args) {
  auto answer = send(table, shell, name, std::move(args));
  EXPECT_EQ(answer->settle_count, 1) << name;
  // value() is read only when the call settled; otherwise the result holds an empty Json and the
  // expectation above has already failed.
  return {answer->resolved, answer->settle_count ? answer->value() : Json()};
}

TEST(PluginTable, ServesTheShellsCommandsByNameAndRefusesOthers) {
  const PluginTable table = shell_plugin_table();
  // Each case gives a name, its arguments, whether the call should resolve, and the value or error
  // text expected. "plugin:event|Emit" differs only in case and still gets "not found".
  struct {
    const char* name;
    Json args;
    bool resolved;
    Json value;
  } cases[] = {
      {"plugin:event|emit",
       {{"event", "update-available"}, {"payload", {{"v", 1}}}},
       true,
       nullptr},
      {"plugin:event|emit", Json::object(), false,
       "invalid args `event` for command `plugin:event|emit`: command plugin:event|emit missing "
       "required key event"},
      {"plugin:dialog|open",
       {{"options", {{"title", 3}}}},
       false,
       "invalid args `options` for command `plugin:dialog|open`: title: invalid type: integer "
       "`3`, expected a string"},
      {"plugin:event|Emit", Json::object(), false, "plugin command plugin:event|Emit not found"},
      {"plugin:fs|read", Json::object(), false, "plugin command plugin:fs|read not found"},
  };
  for (const auto& c : cases) {
    // A fresh shell for each case keeps recorded events from one case out of the next.
    FakeShell shell;
    Served out = serve(table, shell, c.name, c.args);
    EXPECT_EQ(out.resolved, c.resolved) << c.name << " " << c.args;
    EXPECT_EQ(out.value, c.value) << c.name << " " << c.args;
  }

  FakeShell shell;
  // Emitting with no payload sends null to the page and also passes the name to the shell's own
  // listeners.
  serve(table, shell, "plugin:event|emit", {{"event", "ping"}});
  ASSERT_EQ(shell.emitted.size(), 1u);
  EXPECT_EQ(shell.emitted[0], std::make_pair(std::string("ping"), Json(nullptr)));
  EXPECT_EQ(shell.heard, std::vector<std::string>{"ping"});
}

TEST(PluginTable, ABodyAnswersWithItsResultOrThroughTheResponderLater) {
  PluginTable table;
  // An immediate body: its returned result, whether a value or an error, becomes the answer.
  table.add("plugin:t|now", [](PluginCall& call) -> CommandResult {
    if (call.args.contains("fail")) return Err(std::string("refusé"));
    return Json("fait");
  });
  std::shared_ptr<Responder> held;
  // This body keeps the responder and returns, so the call stays unsettled until the test answers
  // it.
  table.add_deferred("plugin:t|later",
                     [&held](PluginCall call) { held = std::move(call.responder); });

  FakeShell shell;
  Served now = serve(table, shell, "plugin:t|now", Json::object());
  EXPECT_TRUE(now.resolved);
  EXPECT_EQ(now.value, "fait");
  Served failed = serve(table, shell, "plugin:t|now", {{"fail", true}});
  EXPECT_FALSE(failed.resolved);
  EXPECT_EQ(failed.value, "refusé");

  auto later = send(table, shell, "plugin:t|later", Json::object());
  // Nothing has answered yet; the answer on the next line settles the call from outside the table.
  EXPECT_FALSE(later->settled());
  answer(*held, Json(7));
  EXPECT_TRUE(later->settled());
  EXPECT_EQ(later->value(), 7);
}

}  // namespace
}  // namespace quorvel
