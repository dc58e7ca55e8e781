// Serves the built-in page files to the web view over the application
// scheme: quorvel://localhost/index.html and so on.
#ifndef QUORVEL_PLATFORM_PAGE_SCHEME_H_
#define QUORVEL_PLATFORM_PAGE_SCHEME_H_

#include <webkit2/webkit2.h>

#include <vector>

#include "bridge/page_files.h"

namespace quorvel {

// Main thread only. Each request decompresses its file on the main thread;
// a path that names no file is written to the error stream and answered by
// its fallback.
class PageScheme {
 public:
  // Registers the scheme on `context`, which must not outlive this object
  // (both live to the end of the process), nor `files` it.
  // Requests wait until open(): the web engine may ask for the page before
  // the window that shows it exists.
  PageScheme(WebKitWebContext* context, const PageFiles* files);
  PageScheme(const PageScheme&) = delete;
  PageScheme& operator=(const PageScheme&) = delete;

  // Answers the requests that wait, in the order they came, and every later
  // one at once.
  void open();

 private:
  void serve(WebKitURISchemeRequest* request) const;

  const PageFiles* files_;
  bool open_ = false;
  std::vector<WebKitURISchemeRequest*> held_;  // a reference each
};

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_PAGE_SCHEME_H_
