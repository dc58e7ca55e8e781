// Quorvel Pro: starts the web engine (nothing shown yet), opens the local
// report store, writes the start-up banner and runs the shell with the
// managed state, the command dispatcher and the setup hook. Exit codes: 0
// when the window is closed, 101 when start-up fails.
//
// "quorvel-pro --version" only prints "quorvel-pro VERSION TARGET" (the text
// its update archives are signed with) and ends, before any store, console
// line, window or toolkit: an update's installer runs the new program so to
// see that it loads and runs on this machine before it replaces the old one.
// Any other command line is ignored.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>

#include "commands/command_registration.h"
#include "config/build_config.h"
#include "database/data_dir.h"
#include "database/database.h"
#include "http/network_loop.h"
#include "main/setup_hook.h"
#include "page_assets/builtin_page_files.h"
#include "platform/shell.h"
#include "state/app_state.h"
#include "updater/endpoint.h"
#include "updater/release_comment.h"
#include "util/console.h"
#if QUORVEL_AUTOMATION
#include "main/test_commands.h"
#endif

namespace {

constexpr int kStartupFailure = 101;

[[noreturn]] void fail(const std::string& message) {
  quorvel::error_line(message);
  std::fflush(nullptr);
  // Other threads (the web engine's, the workers) may be running: end now.
  std::_Exit(kStartupFailure);
}

quorvel::UpdaterConfig updater_config() {
  using namespace quorvel;
  UpdaterConfig config;
  config.running_version = build_config::kPackageVersion;
  config.target = platform_target();
  config.endpoint =
      fill_endpoint(build_config::kUpdateEndpoint, config.target, config.running_version);
  config.public_key = build_config::kUpdatePublicKey;
  std::error_code ec;
  config.program = std::filesystem::read_symlink("/proc/self/exe", ec);
  config.temp_root = std::filesystem::temp_directory_path(ec);
  if (ec) config.temp_root = "/tmp";
#if QUORVEL_AUTOMATION
  // Test builds trust the certificate of the tests' own update server.
  if (const char* ca = std::getenv("QUORVEL_TEST_UPDATE_CA")) config.tls.ca_file = ca;
#endif
  return config;
}

quorvel::ShellConfig shell_config(const std::filesystem::path& data_dir) {
  quorvel::ShellConfig config;
  config.app_id = quorvel::build_config::kAppIdentifier;
  config.profile_dir = data_dir / config.app_id;
  config.window = {.label = "main",
                   .title = "Quorvel Pro",
                   .page = "index.html",
                   .width = 1400,
                   .height = 900,
                   .min_width = 1024,
                   .min_height = 700};
  config.page_files = quorvel::builtin_page_files();
  config.updater = updater_config();
  return config;
}

// 0 once the whole line is written, 1 when it cannot be.
int print_version() {
  const std::string line =
      quorvel::release_comment(quorvel::build_config::kPackageVersion, quorvel::platform_target());
  const bool written = std::fputs((line + "\n").c_str(), stdout) >= 0;
  return std::fflush(stdout) == 0 && written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Console lines must never end the program: with standard output on a pipe
  // whose reader has gone, a write fails with EPIPE instead of killing the
  // process. libcurl's sockets need the same.
  std::signal(SIGPIPE, SIG_IGN);
  if (argc == 2 && std::string_view(argv[1]) == "--version") return print_version();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
#if !QUORVEL_AUTOMATION
  // The web engine listens on this address for remote control when it is set.
  ::unsetenv("WEBKIT_INSPECTOR_SERVER");
#endif
  using namespace quorvel;

  // The user's data folder holds the store and the web view's profile.
  const std::string store_failure = "Erreur lors de l'initialisation de la base de données: ";
  auto data_dir = find_data_dir();
  if (!data_dir) fail(store_failure + data_dir.error().diagnostic());
  ShellConfig config = shell_config(*data_dir);
  // The web engine's processes start up while the store opens and the
  // window is made; nothing shows before the run makes the window, and a
  // failure below still ends the program here, before any window.
  config.engine = start_web_engine(config);
  auto db = Database::open(*data_dir);
  if (!db) fail(store_failure + db.error().diagnostic());

  console_line("🚀 Quorvel Pro v4.3.0 - Démarrage");
  console_line("📦 Architecture hybride : Index SQLite + Fichiers JSON");

  auto builder = ShellBuilder::create();
  if (!builder) fail(builder.error());

  // The one network thread (started by the first request) sends every
  // request of the program: the report-server commands', the page's and the
  // updater's. It lives as long as the process, which ends without waiting
  // for it.
  NetworkLoop* const network = new NetworkLoop();
  CommandTable table = build_command_table(*network);
#if QUORVEL_AUTOMATION
  add_test_commands(table);
#endif
  builder->manage(std::make_unique<AppState>(std::move(db).value()))
      .invoke_handler([table = std::move(table)](CommandCall call, TaskRunner& runtime) {
        invoke_handler(table, runtime, std::move(call));
      })
      .setup(setup_hook);

  config.network = network;
  auto run = std::move(builder).value().run(std::move(config));
  fail("Erreur lors du lancement de l'application: " + run.error());
}
