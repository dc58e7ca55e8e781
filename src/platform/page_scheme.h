// Serves the built-in page files to the web view over the application
// scheme: quorvel://localhost/index.html and so on.
#ifndef QUORVEL_PLATFORM_PAGE_SCHEME_H_
#define QUORVEL_PLATFORM_PAGE_SCHEME_H_

#include <webkit2/webkit2.h>

#include "bridge/page_files.h"

namespace quorvel {

// Registers the scheme on `context`. `files` must outlive the context. Each
// request decompresses its file on the main thread; a path that names no
// file is written to the error stream and answered by its fallback.
void register_page_scheme(WebKitWebContext* context, const PageFiles* files);

}  // namespace quorvel

#endif  // QUORVEL_PLATFORM_PAGE_SCHEME_H_
