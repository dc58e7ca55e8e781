// The desktop shell: one window with its web view showing the built-in page,
// the bridge between the page and the command handler, the page-side
// modules (events, file dialog, process relaunch; shell_plugins.h) and the
// async runtime. It knows none of the application's types: the states it
// manages are kept by type, unseen, and handed to every command.
//
//   config.engine = start_web_engine(config);  // optional: the engine starts early
//   auto builder = ShellBuilder::create();     // draws the invoke key
//   builder->manage(std::move(state)).invoke_handler(h).setup(hook);
//   auto failed = std::move(*builder).run(config);  // returns only on error
#ifndef QUORVEL_PLATFORM_SHELL_H_
#define QUORVEL_PLATFORM_SHELL_H_

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bridge/invoke_key.h"
#include "bridge/page_files.h"
#include "dispatch/command_call.h"
#include "dispatch/task_runner.h"
#include "http/http_transport.h"
#include "updater/updater.h"
#include "util/managed_state.h"
#include "util/result.h"

namespace quorvel {

struct WindowConfig {
  std::string label;
  std::string title;
  std::string page;  // a path of the built-in files, such as "index.html"
  int width = 0;     // inner size, logical pixels
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

class WebEngine;  // platform/web_engine.h

struct ShellConfig {
  std::string app_id;                 // the application's id; names its cache folder
  std::filesystem::path profile_dir;  // the web view's profile folder
  WindowConfig window;
  std::span<const PageFile> page_files;
  // The self-updater; none runs without it.
  std::optional<UpdaterConfig> updater;
  // The program's network thread: the page's HTTP facility and the updater
  // send through it. Must outlive the run.
  HttpTransport* network = nullptr;
  // The web engine started by start_web_engine for this configuration;
  // run() starts it itself when there is none.
  std::shared_ptr<WebEngine> engine;
};

// Starts the web engine for `config` (its app id, profile folder and page
// files) ahead of run(): initialises the window system and makes the web
// context and the web view, whose web process then starts up while the
// caller goes on with its own start-up. It shows nothing, loads nothing and
// writes nothing; the view waits outside any window until run() makes the
// window. Null when the window system cannot be initialised (no display),
// which run() then reports in its turn. Main thread only, the thread that
// later calls run().
std::shared_ptr<WebEngine> start_web_engine(const ShellConfig& config);

// What the setup hook sees of the running application.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual bool has_window(std::string_view label) const = 0;
};

// Serves every page call that is not for one of the shell's own modules.
// Asynchronous work goes to `runtime`, whose workers start on first use.
using InvokeHandler = std::function<void(CommandCall call, TaskRunner& runtime)>;
// Called once on the main thread, after the window exists and before the
// message loop runs. An error fails the run.
using SetupHook = std::function<Result<void, std::string>(AppHandle& app)>;

class Shell;  // the running shell, defined with the GTK code

class ShellBuilder {
 public:
  // Fails with "failed to generate invoke key: …".
  static Result<ShellBuilder, std::string> create();

  ShellBuilder(ShellBuilder&&) = default;
  ~ShellBuilder();

  // Keeps `state` for the process's life as the one managed T; every
  // command reaches it by its type (CommandCall::state<T>()). A second T is
  // refused and dropped.
  template <typename T>
  ShellBuilder& manage(std::unique_ptr<T> state) {
    managed_state().manage(std::move(state));
    return *this;
  }
  ShellBuilder& invoke_handler(InvokeHandler handler);
  ShellBuilder& setup(SetupHook hook);

  // Creates the window and its web view, calls the setup hook and runs the
  // message loop; `config.network` is required. When the window closes the process ends at once with
  // exit code 0, without waiting for running tasks. Returns only when the
  // window or its view cannot be made or the setup hook fails.
  Result<void, std::string> run(ShellConfig config) &&;

 private:
  explicit ShellBuilder(std::unique_ptr<Shell> shell);
  ManagedState& managed_state();
  std::unique_ptr<Shell> shell_;
};

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_SHELL_H_
