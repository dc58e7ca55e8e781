/*
 * Serves the page's built-in files: a content type chosen from the file name's extension,
 * whole-stream Brotli decompression, and lookup of a request path in a fixed table with fallbacks.
 * PageFiles holds only a span over the caller's table, so that table must outlive it. Lookups
 * compare paths byte for byte, and resolve returns the table's entry still compressed.
 */
#include "bridge/page_files.h"

#include <brotli/decode.h>

#include <memory>

#include "util/text.h"

namespace quorvel {
namespace {

struct TypeRow {
  std::string_view extension;
  std::string_view type;
};

// Module scripts are refused unless served as text/javascript.
constexpr TypeRow kTypes[] = {
    {"html", "text/html"},       {"htm", "text/html"},         {"js", "text/javascript"},
    {"mjs", "text/javascript"},  {"css", "text/css"},          {"json", "application/json"},
    {"map", "application/json"}, {"svg", "image/svg+xml"},     {"png", "image/png"},
    {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
    {"webp", "image/webp"},      {"ico", "image/x-icon"},      {"woff", "font/woff"},
    {"woff2", "font/woff2"},     {"ttf", "font/ttf"},          {"otf", "font/otf"},
    {"txt", "text/plain"},       {"wasm", "application/wasm"},
};

}  // namespace

// Only the last path segment is read, so a dot in a directory name counts for nothing:
// "/dir.v2/file" has no extension.
std::string_view content_type_for(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The last dot wins: "a.min.js" has the extension "js".
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view ext = name.substr(dot + 1);
    for (const auto& row : kTypes) {
      // The length check makes this an exact, case-insensitive match. Without it, "data.json"
      // would first match the "js" row and be served as text/javascript.
      if (ext.size() == row.extension.size() && starts_with_ascii_nocase(ext, row.extension))
        return row.type;
    }
  }
  return "application/octet-stream";
}

Result<std::string, std::string> brotli_decompress(std::string_view compressed) {
  // The deleter frees the decoder on every return path.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return Err(std::string("brotli: out of memory"));

  std::string out;
  size_t available_in = compressed.size();
  auto* next_in = reinterpret_cast<const uint8_t*>(compressed.data());
  // Output passes through a 64 KiB stack buffer and is appended chunk by chunk, so the result can
  // be any size.
  uint8_t buffer[64 * 1024];
  for (;;) {
    size_t available_out = sizeof(buffer);
    uint8_t* next_out = buffer;
    const BrotliDecoderResult r = BrotliDecoderDecompressStream(
        state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // The chunk is appended before the result is checked, so output written by the final call is
    // kept.
    out.append(reinterpret_cast<const char*>(buffer), sizeof(buffer) - available_out);
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // A finished stream with input left over means bytes follow the stream's end.
        if (available_in != 0) return Err(std::string("brotli: trailing data"));
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      // All input is handed over at once, so a decoder that wants more input has met a cut-off
      // stream.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        return Err(std::string("brotli: truncated data"));
      default:
        return Err(std::string("brotli: ") +
                   BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
    }
  }
}

// Linear scan. With duplicate paths the first entry wins.
const PageFile* PageFiles::find(std::string_view path) const {
  for (const auto& f : files_) {
    if (f.path == path) return &f;
  }
  return nullptr;
}

const PageFile* PageFiles::resolve(std::string_view path, bool* fell_back) const {
  if (const PageFile* f = find(path)) {
    *fell_back = false;
    return f;
  }
  *fell_back = true;
  // The suffixes need an owned string. fell_back stays true even when the last lookup finds no
  // index and null is returned.
  const std::string p(path);
  if (const PageFile* f = find(p + ".html")) return f;
  if (const PageFile* f = find(p + "/index.html")) return f;
  return find("/index.html");
}

}  // namespace quorvel
