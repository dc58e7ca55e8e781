// The web engine's objects, made ahead of the window by start_web_engine
// (shell.h): the web context with the page scheme, and the web view with
// its settings and its (still empty) content manager, already asking for
// the page. The engine starts its network and web processes for that load,
// and they start up while the program opens its store and makes the
// window, instead of after the window is there. Nothing is shown and no
// page runs: the view lies outside any window, and the page scheme holds
// the page's request, until the run has made the window and opens the
// scheme.
//
// Main thread only.
#ifndef QUORVEL_PLATFORM_WEB_ENGINE_H_
#define QUORVEL_PLATFORM_WEB_ENGINE_H_

#include <webkit2/webkit2.h>

#include <memory>

#include "bridge/page_files.h"
#include "platform/page_scheme.h"
#include "platform/shell.h"

namespace quorvel {

class WebEngine {
 public:
  explicit WebEngine(std::span<const PageFile> page_files) : files(page_files) {}
  WebEngine(const WebEngine&) = delete;
  WebEngine& operator=(const WebEngine&) = delete;
  // Never destroyed while the program runs: the shell keeps it to the end.
  ~WebEngine() = default;

  PageFiles files;  // served by the page scheme
  std::unique_ptr<PageScheme> scheme;

  WebKitWebContext* context = nullptr;          // the engine's reference
  WebKitUserContentManager* content = nullptr;  // the engine's reference
  WebKitWebView* view = nullptr;  // a reference of the engine's own; null if it could not be made
  bool page_asked = false;        // the view asks for the page already
};

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_WEB_ENGINE_H_
