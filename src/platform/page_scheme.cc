/*
 * Serves the built-in page files over the application scheme, holding requests until open() is
 * called. For each request the address is checked, and the path is resolved through PageFiles,
 * possibly to a fallback, which is logged. The file is then Brotli-decompressed and answered with
 * a content type taken from its path. Any failure finishes the request with a not-found error
 * carrying the message.
 */
#include "platform/page_scheme.h"

#include <libsoup/soup.h>

#include <string>
#include <vector>

#include "bridge/origin.h"
#include "util/console.h"

namespace quorvel {
namespace {

void fail(WebKitURISchemeRequest* request, const std::string& message) {
  // Every failure, including a damaged file, is reported to the web engine as
  // G_IO_ERROR_NOT_FOUND.
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Answers `body` with `type`, and with only that header for the page's own
// fetch. No content security policy.
void respond(WebKitURISchemeRequest* request, std::string body, const char* type) {
  // The body moves to the heap, and the GBytes frees it through its free function. This keeps the
  // bytes alive while the stream reads them, after this function has returned.
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void PageScheme::serve(WebKitURISchemeRequest* request) const {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  // A request whose whole address is not a built-in one fails before any file is looked up.
  if (!is_builtin_uri(uri)) return fail(request, "not a page address: " + uri);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const std::string path = raw_path ? raw_path : "";
  bool fell_back = false;
  // resolve may set fell_back and still return a file, in which case the fallback is served and
  // the miss logged. A null result fails the request.
  const PageFile* file = files_->resolve(path, &fell_back);
  if (fell_back) error_line("page file not found: " + path);
  if (file == nullptr) return fail(request, "no page file for " + path);

  // Files are decompressed afresh on every request. A damaged file is both logged and failed.
  auto text = brotli_decompress(file->compressed);
  if (!text) {
    error_line("page file " + std::string(file->path) + " is damaged: " + text.error());
    return fail(request, text.error());
  }
  const std::string type(content_type_for(file->path));
  respond(request, std::move(text).value(), type.c_str());
}

PageScheme::PageScheme(WebKitWebContext* context, const PageFiles* files) : files_(files) {
  const std::string scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) {
        auto* self = static_cast<PageScheme*>(data);
        // Before open(), each request takes a reference and is queued in held_, so it outlives
        // this callback until it is served.
        if (self->open_) return self->serve(request);
        self->held_.push_back(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
      },
      this, nullptr);
}

void PageScheme::open() {
  // open_ is set first, so every request that arrives from now on is served at once rather than
  // held.
  open_ = true;
  std::vector<WebKitURISchemeRequest*> held;
  // The swap empties held_, so each held request is served and released exactly once.
  held.swap(held_);
  for (WebKitURISchemeRequest* request : held) {
    serve(request);
    // Drops the reference taken when the request was held.
    g_object_unref(request);
  }
}

}  // namespace quorvel
