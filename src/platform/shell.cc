/*
 * Runs the desktop shell on GTK and WebKitGTK. ShellBuilder collects the handler, hook and managed
 * state; run() releases the Shell, starts GTK and the web engine and enters the application loop,
 * whose activation makes the window, calls the setup hook and starts the updater. Page messages
 * arrive in on_script_message, are checked and parsed by on_message, and go either to the plugin
 * table (names starting with kPluginPrefix) or to the invoke handler, each with a PageResponder
 * that answers by evaluating script. Answers may come from any thread: evaluate and deliver move
 * them to the main thread, where run_script and run_answer drop them once the view is gone.
 */
#include "platform/shell.h"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <optional>

#include "bridge/answer_script.h"
#include "bridge/bridge_script.h"
#include "bridge/origin.h"
#include "bridge/page_globals.h"
#include "bridge/page_message.h"
#include "bridge/script_text.h"
#include "config/build_config.h"
#include "platform/external_link.h"
#include "platform/file_drop.h"
#include "platform/main_thread.h"
#include "platform/plugin_table.h"
#include "platform/shell_plugins.h"
#include "platform/shell_updater.h"
#include "platform/web_engine.h"
#include "platform/window_icon.h"
#include "runtime/worker_pool.h"
#include "util/console.h"

namespace quorvel {

// Holds everything the run needs and is never freed. The setup hook sees it as AppHandle, plugins
// and the updater as ShellHost; the GTK callbacks below get it as their user data.
class Shell : public AppHandle, public ShellHost {
 public:
  explicit Shell(InvokeKey k) : key(std::move(k)), plugins(shell_plugin_table()) {}

  // False after the window is destroyed, since on_window_destroy nulls window; the label must
  // equal config.window.label exactly.
  bool has_window(std::string_view label) const override {
    return window != nullptr && label == config.window.label;
  }
  GtkWindow* main_window() const override { return window; }
  TaskRunner& task_runner() override { return runtime; }
  // Without an updater, page events are ignored here.
  void page_emitted(std::string_view name) override {
    if (updater) updater->on_page_event(name);
  }

  // Drawn by create(); bridge_script puts it into the page and parse_page_message refuses messages
  // that lack it.
  const InvokeKey key;
  PluginTable plugins;  // the shell's own commands; complete once the run starts
  ManagedState managed;
  InvokeHandler handler;
  SetupHook hook;
  ShellConfig config;
  std::shared_ptr<WebEngine> engine;  // set when the run starts
  WorkerPool runtime;  // its workers start with the first task
  std::unique_ptr<ShellUpdater> updater;

  GtkApplication* app = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  // Set by on_activate; run() returns it once the loop ends.
  std::optional<std::string> failure;  // why the run failed

  // Evaluates `script` in the page, from any thread; evaluate_ascii takes
  // a script that is ASCII already, and deliver an answer whose script is.
  void evaluate(std::string script);
  void evaluate_ascii(std::string script);
  void deliver(PageAnswer answer);
  void run_script(const std::string& script);   // on the main thread
  void run_answer(PageAnswer answer);            // on the main thread
  void emit_to_page(const std::string& name, const Json& payload) override;
  void on_message(std::string_view text);
};

namespace {

// Settles one page call by evaluating its answer script. The script is built
// on the answering thread; only its evaluation goes through the main loop.
// A large answer is handed over as the argument of a function call
// (answer_script.h).
class PageResponder : public Responder {
 public:
  PageResponder(Shell* shell, uint32_t ok, uint32_t fail) : shell_(shell), ok_(ok), fail_(fail) {}
  // text_answer decides whether the JSON goes inline in the script or as a separate argument; only
  // the second needs deliver.
  void resolve(std::string json_text) override {
    PageAnswer answer = text_answer(ok_, std::move(json_text));
    if (answer.argument) return shell_->deliver(std::move(answer));
    shell_->evaluate(std::move(answer.script));
  }
  // Rejections always go inline, and evaluate makes the script ASCII.
  void reject(std::string json_text) override { shell_->evaluate(answer_script(fail_, json_text)); }
  // Writes the value straight into its script or argument, already ASCII.
  void resolve_value(const Json& value) override {
    auto answer = value_answer(ok_, value);
    // A value that cannot be encoded still settles the call, as a rejection carrying the error
    // text as a JSON string; the replace handler keeps dump from throwing on invalid UTF-8.
    if (!answer)
      return reject(Json(answer.error()).dump(-1, ' ', false, Json::error_handler_t::replace));
    shell_->deliver(std::move(*answer));
  }

 private:
  // A raw pointer is enough because the Shell lives until the process ends, even when an answer
  // comes after the window is gone.
  Shell* shell_;
  uint32_t ok_;
  uint32_t fail_;
};

// The message's callback and error ids pick the page functions that settle this call.
std::unique_ptr<Responder> responder_for(Shell* shell, const PageMessage& m) {
  return std::make_unique<PageResponder>(shell, m.callback, m.error);
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  // The handler is reachable from whatever page the view shows: only the
  // built-in page may talk to the back end.
  const char* page = shell->view ? webkit_web_view_get_uri(shell->view) : nullptr;
  // A message from any other page is only logged; no answer goes back to it.
  if (page == nullptr || !is_page_uri(page, build_config::kDevServer)) {
    error_line(std::string("bridge: refused a message from ") + (page ? page : "no page"));
    return;
  }
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // Without a JSON text there are no call ids to settle, so the page only gets a console error.
  if (!jsc_value_is_string(value)) {
    shell->evaluate(console_error_script("bridge message is not a JSON text"));
    return;
  }
  // jsc_value_to_string hands back a new buffer, copied into the std::string and freed before use.
  gchar* text = jsc_value_to_string(value);
  std::string message(text);
  g_free(text);
  shell->on_message(message);
}

// Navigation stays on the built-in origin; links to anything else leave for
// the default browser, and new windows are never opened.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  // Other decision types, such as responses, keep WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // New-window actions never pass this test, so every one is ignored and opened externally;
  // navigations stay only when they target the built-in origin or about:blank or about:srcdoc.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (is_page_uri(uri, build_config::kDevServer) || uri == "about:blank" || uri == "about:srcdoc"))
    return FALSE;
  webkit_policy_decision_ignore(decision);
  open_external_link(uri);
  return TRUE;
}

// Returning null creates no web view; the target goes to the default browser instead.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  open_external_link(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  return nullptr;
}

// Nulling both pointers makes run_script, run_answer, has_window and main_window treat the window
// as gone from here on.
void on_window_destroy(GtkWidget*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  shell->window = nullptr;
  shell->view = nullptr;
}

#if QUORVEL_AUTOMATION
// A session's end closes the view; the window goes with it.
void on_view_close(WebKitWebView*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->window) gtk_widget_destroy(GTK_WIDGET(shell->window));
}
#endif

// The message handler and the user script are set up on the content manager before the page loads,
// so the bridge exists when the page's first script runs. Any error leaves shell->failure to
// on_activate.
Result<void, std::string> create_window(Shell* shell) {
  WebEngine& engine = *shell->engine;
  WebKitUserContentManager* content = engine.content;
  // The signal's detail must equal the name registered just below, or messages never reach
  // on_script_message.
  const std::string signal = std::string("script-message-received::") + kMessageHandlerName;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), shell);
  if (!webkit_user_content_manager_register_script_message_handler(content, kMessageHandlerName))
    return Err(std::string("the bridge's message handler could not be registered"));
  // The script is injected only into top frames whose URL matches this pattern, so the invoke key
  // reaches only the built-in page.
  const std::string allowed = page_script_pattern(build_config::kDevServer);
  const gchar* allow_list[] = {allowed.c_str(), nullptr};
  const std::string script = bridge_script(shell->key);
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  // The content manager keeps its own reference, so this one is dropped.
  webkit_user_script_unref(user_script);

  // The view was made by start_web_engine; a null one fails the run.
  if (engine.view == nullptr) return Err(std::string("the web view could not be created"));
  GtkWidget* view = GTK_WIDGET(engine.view);
  shell->view = engine.view;
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), shell);
  g_signal_connect(view, "create", G_CALLBACK(on_create), shell);
  // Dropped files reach the page as events through emit_to_page.
  handle_file_drops(shell->view, [shell](const std::string& event, const Json& payload) {
    shell->emit_to_page(event, payload);
  });
#if QUORVEL_AUTOMATION
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), shell);
#endif

  const WindowConfig& w = shell->config.window;
  GtkWidget* window = gtk_application_window_new(shell->app);
  if (window == nullptr) return Err(std::string("the window could not be created"));
  shell->window = GTK_WINDOW(window);
  gtk_window_set_title(shell->window, w.title.c_str());
  gtk_window_set_default_size(shell->window, w.width, w.height);
  // Zeroed first; GDK_HINT_MIN_SIZE makes GTK read only the two minimum fields.
  GdkGeometry limits{};
  limits.min_width = w.min_width;
  limits.min_height = w.min_height;
  gtk_window_set_geometry_hints(shell->window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(shell->window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(shell->window, TRUE);
  gtk_window_set_decorated(shell->window, TRUE);
  // The window keeps its own reference to the icon, so the local one is released; with no icon the
  // default stays.
  if (GdkPixbuf* icon = make_window_icon()) {
    gtk_window_set_icon(shell->window, icon);
    g_object_unref(icon);
  }
  // Registered before anything can destroy the window, so the pointers never outlive it.
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), shell);
  gtk_container_add(GTK_CONTAINER(window), view);

  // The page starts loading now: its request held so far, or asked for.
  engine.scheme->open();
  // When the page has asked already, its held request is served by open(); otherwise it is loaded
  // now, for example page "index.html" gives the origin followed by "/index.html".
  if (!engine.page_asked) {
    const std::string page = std::string(page_origin(build_config::kDevServer)) + "/" + w.page;
    webkit_web_view_load_uri(shell->view, page.c_str());
  }
  gtk_widget_show_all(window);
  gtk_window_present(shell->window);
  return {};
}

// Makes the window and runs the setup hook; on failure it records why, closes what exists and
// quits the loop so run() can return the error.
void on_activate(GtkApplication*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  // A second activation must not make a second window.
  if (shell->window != nullptr) return;  // a second activation
  if (auto made = create_window(shell); !made) {
    shell->failure = made.error();
  } else if (shell->hook) {
    if (auto ready = shell->hook(*shell); !ready)
      shell->failure = "error encountered during setup hook: " + ready.error();
  }
  // Reached for both a window failure and a hook failure.
  if (shell->failure) {
    if (shell->window) gtk_widget_destroy(GTK_WIDGET(shell->window));
    g_application_quit(G_APPLICATION(shell->app));
    return;
  }
  // The runtime's first task: its workers start here.
  if (shell->updater) shell->updater->start();
}

}  // namespace

// ascii_script escapes the text first; evaluate_ascii skips that for scripts built ASCII already.
void Shell::evaluate(std::string script) { evaluate_ascii(ascii_script(std::move(script))); }

void Shell::evaluate_ascii(std::string script) {
  // Off the main thread the script is moved into a task for the main loop; capturing this holds
  // because the Shell is never freed.
  if (!on_main_thread()) {
    post_to_main([this, s = std::move(script)]() mutable { run_script(s); });
    return;
  }
  run_script(script);
}

void Shell::deliver(PageAnswer answer) {
  if (!on_main_thread()) {
    post_to_main([this, a = std::move(answer)]() mutable { run_answer(std::move(a)); });
    return;
  }
  run_answer(std::move(answer));
}

void Shell::run_script(const std::string& script) {
  // Reached on the main thread only, after any post.
  if (view == nullptr) return;  // the window is gone: the answer is lost
  // The length is passed, so the script need not rely on its terminating NUL.
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void Shell::run_answer(PageAnswer answer) {
  // An answer without an argument is an ordinary script.
  if (!answer.argument) return run_script(answer.script);
  if (view == nullptr) return;
  // The text goes over as it is, a string parameter of the call: the
  // engine copies it into the page's string without parsing it as script.
  auto* text = new std::string(std::move(*answer.argument));
  GVariant* argument = g_variant_new_from_data(
      G_VARIANT_TYPE_STRING, text->c_str(), text->size() + 1, TRUE,
      [](gpointer p) { delete static_cast<std::string*>(p); }, text);
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  // Each key of the dictionary becomes a parameter of the function body, so answer.script reads
  // the text as t.
  g_variant_dict_insert_value(&arguments, "t", argument);
  // g_variant_dict_end returns a floating variant, which the call takes over.
  webkit_web_view_call_async_javascript_function(
      view, answer.script.data(), static_cast<gssize>(answer.script.size()),
      g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, nullptr, nullptr);
}

void Shell::emit_to_page(const std::string& name, const Json& payload) {
  // The payload is dumped compactly; evaluate then escapes the whole script to ASCII.
  evaluate(event_script(name, payload.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

// Each message ends in one of four ways: a logged drop, a settled call, a console error, or a
// dispatched call.
void Shell::on_message(std::string_view text) {
  ParsedMessage parsed = parse_page_message(text, key);
  switch (parsed.status) {
    // The page is not answered, so such a call never settles.
    case ParsedMessage::Status::kWrongKey:
      error_line("bridge: dropped a message without the right invoke key");
      return;
    case ParsedMessage::Status::kRefused: {
      // The call is the page's own: it settles, with the reason, rather
      // than wait for good.
      const std::string reason =
          Json(parsed.problem).dump(-1, ' ', false, Json::error_handler_t::replace);
      // Log and rejection run as one script, in that order.
      evaluate(console_error_script(parsed.problem) + answer_script(parsed.message.error, reason));
      return;
    }
    // No call ids are known here, so only the console is told.
    case ParsedMessage::Status::kMalformed:
      evaluate(console_error_script(parsed.problem));
      return;
    case ParsedMessage::Status::kOk:
      break;
  }
  // Plugin names are served by the shell's own table, with the shell itself as their host.
  if (parsed.message.cmd.starts_with(kPluginPrefix)) {
    PluginCall call;
    call.name = std::move(parsed.message.cmd);
    call.args = std::move(parsed.message.args);
    call.responder = responder_for(this, parsed.message);
    call.shell = this;
    plugins.serve(std::move(call));
    return;
  }
  // Every other command goes to the application's handler, with the managed state and the worker
  // pool for asynchronous work.
  CommandCall call;
  call.name = std::move(parsed.message.cmd);
  call.args = std::move(parsed.message.args);
  call.managed = &managed;
  call.responder = responder_for(this, parsed.message);
  handler(std::move(call), runtime);
}

ShellBuilder::ShellBuilder(std::unique_ptr<Shell> shell) : shell_(std::move(shell)) {}
ShellBuilder::~ShellBuilder() = default;

// A failure to draw the key returns early through the macro, with no Shell made.
Result<ShellBuilder, std::string> ShellBuilder::create() {
  QUORVEL_ASSIGN_OR_RETURN(auto key, InvokeKey::generate());
  return ShellBuilder(std::make_unique<Shell>(std::move(key)));
}

// Used by the manage template in shell.h.
ManagedState& ShellBuilder::managed_state() { return shell_->managed; }

ShellBuilder& ShellBuilder::invoke_handler(InvokeHandler handler) {
  shell_->handler = std::move(handler);
  return *this;
}

ShellBuilder& ShellBuilder::setup(SetupHook hook) {
  shell_->hook = std::move(hook);
  return *this;
}

Result<void, std::string> ShellBuilder::run(ShellConfig config) && {
  // The shell lives until the process ends; nothing tears it down.
  Shell* shell = shell_.release();
  shell->config = std::move(config);
  // Checked before anything starts, since both the updater and the facility plugins send through
  // it.
  if (shell->config.network == nullptr) return Err(std::string("no network thread"));
  HttpTransport& network = *shell->config.network;
  // Without updater settings no updater exists, and page events and activation skip it.
  if (shell->config.updater) {
    shell->updater = std::make_unique<ShellUpdater>(*shell->config.updater, *shell, network);
  }
  // Added only here because the scope folders come from the configured profile folder; this
  // completes the plugin table before any message can arrive.
  add_facility_plugins(shell->plugins, user_scope_folders(shell->config.profile_dir), network);
  // Must come before anything posts to the main thread or checks on_main_thread.
  mark_main_thread();

  // Fails without a display; the message names DISPLAY's value, or nothing when it is unset.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return Err("cannot open display: " + std::string(display ? display : ""));
  }
  // An engine started early by the caller is reused; otherwise it starts now and may still fail.
  shell->engine = shell->config.engine ? shell->config.engine : start_web_engine(shell->config);
  if (shell->engine == nullptr) return Err(std::string("the web engine could not be started"));
  const std::string app_id = shell->config.app_id;
  // G_APPLICATION_NON_UNIQUE keeps a second instance from handing its activation to a running one,
  // so a relaunched copy can start while this one is still up.
  shell->app = gtk_application_new(app_id.c_str(), G_APPLICATION_NON_UNIQUE);
  g_signal_connect(shell->app, "activate", G_CALLBACK(on_activate), shell);
  // No command-line arguments reach GApplication; the loop returns once the application has no
  // window left or is quit.
  const int status = g_application_run(G_APPLICATION(shell->app), 0, nullptr);
  if (shell->failure) return Err(*shell->failure);

  // The window is closed: end now, without waiting for running tasks.
  std::fflush(stdout);
  std::fflush(stderr);
  // _exit skips destructors and atexit handlers and does not join the worker threads, which is why
  // stdio was flushed first.
  _exit(status);
}

}  // namespace quorvel
