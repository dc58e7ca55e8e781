#include "platform/web_engine.h"

#include <gtk/gtk.h>

#include <string>

#include "bridge/origin.h"
#include "config/build_config.h"

namespace quorvel {
namespace {

std::string cache_dir(const std::string& app_id) {
  return std::string(g_get_user_cache_dir()) + "/" + app_id;
}

#if QUORVEL_AUTOMATION
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<WebEngine*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, build_config::kPackageName);
  webkit_application_info_set_version(info, 4, 3, 1);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}
#endif

// The web context: page files, profile folder, automation when allowed (a
// session drives the engine's view).
WebKitWebContext* make_context(const ShellConfig& config, WebEngine& engine) {
  const std::string profile = config.profile_dir.string();
  const std::string cache = cache_dir(config.app_id);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", profile.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  engine.scheme = std::make_unique<PageScheme>(context, &engine.files);
#if QUORVEL_AUTOMATION
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &engine);
#endif
  return context;
}

}  // namespace

std::shared_ptr<WebEngine> start_web_engine(const ShellConfig& config) {
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  auto engine = std::make_shared<WebEngine>(config.page_files);
  engine->context = make_context(config, *engine);
  engine->content = webkit_user_content_manager_new();

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // No compositing: the page is drawn by the CPU into the window's own
  // surface. With compositing, every frame goes through software GL on a
  // machine without a GPU (Mesa's llvmpipe and its LLVM): measured here, that
  // kept about twice the web process's memory (470 MB against 226 MB with a
  // large month after every tab) and drew each change more slowly.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  bool driven = false;
#if QUORVEL_AUTOMATION
  driven = g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
#endif
  GtkWidget* view = GTK_WIDGET(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", engine->context, "user-content-manager",
      engine->content, "settings", settings, "is-controlled-by-automation", driven ? TRUE : FALSE,
      nullptr));
  g_object_unref(settings);
  if (view == nullptr) return engine;
  // Not in a window yet: the engine holds it until the window takes it.
  engine->view = WEBKIT_WEB_VIEW(g_object_ref_sink(view));

  // The engine starts its processes for a load only. The built-in page's
  // request waits in the page scheme; the development server's page would
  // not, so it is asked for once its window is there.
  if (!build_config::kDevServer) {
    const std::string page = std::string(kPageOrigin) + "/" + config.window.page;
    webkit_web_view_load_uri(engine->view, page.c_str());
    engine->page_asked = true;
    // The launch is handed to the main loop, which runs only later: let it
    // start now (only the engine's own work is queued this early).
    for (int turns = 0; turns < 100 && g_main_context_iteration(nullptr, FALSE); ++turns) {
    }
  }
  return engine;
}

}  // namespace quorvel
