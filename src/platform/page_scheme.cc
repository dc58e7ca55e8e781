#include "platform/page_scheme.h"

#include <libsoup/soup.h>

#include <string>

#include "bridge/origin.h"
#include "util/console.h"

namespace quorvel {
namespace {

void fail(WebKitURISchemeRequest* request, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* files = static_cast<const PageFiles*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (!is_builtin_uri(uri)) return fail(request, "not a page address: " + uri);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const std::string path = raw_path ? raw_path : "";

  bool fell_back = false;
  const PageFile* file = files->resolve(path, &fell_back);
  if (fell_back) error_line("page file not found: " + path);
  if (file == nullptr) return fail(request, "no page file for " + path);

  auto text = brotli_decompress(file->compressed);
  if (!text) {
    error_line("page file " + std::string(file->path) + " is damaged: " + text.error());
    return fail(request, text.error());
  }
  auto* body = new std::string(std::move(text).value());
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);

  const std::string type(content_type_for(file->path));
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // The page's own fetch sees only these headers. No content security policy.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);

  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const PageFiles* files) {
  const std::string scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request,
                                         const_cast<PageFiles*>(files), nullptr);
}

}  // namespace quorvel
