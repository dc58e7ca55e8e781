// The built-in page files: the front end's build output, kept
// Brotli-compressed in the program and decompressed on each request.
#ifndef QUORVEL_BRIDGE_PAGE_FILES_H_
#define QUORVEL_BRIDGE_PAGE_FILES_H_

#include <span>
#include <string>
#include <string_view>

#include "util/result.h"

namespace quorvel {

struct PageFile {
  std::string_view path;        // from the root, such as "/assets/index.js"
  std::string_view compressed;  // Brotli stream
};

// The content type served for a file, from its extension; unknown ones are
// "application/octet-stream".
std::string_view content_type_for(std::string_view path);

// Decompresses one Brotli stream; fails on corrupt or truncated data.
Result<std::string, std::string> brotli_decompress(std::string_view compressed);

class PageFiles {
 public:
  explicit PageFiles(std::span<const PageFile> files) : files_(files) {}

  // The file at exactly `path`, or null.
  const PageFile* find(std::string_view path) const;

  // The file that answers a request for `path`: the file itself, else
  // path + ".html", path + "/index.html", then "/index.html". `fell_back`
  // tells whether the path named no file. Null only if there is no index.
  const PageFile* resolve(std::string_view path, bool* fell_back) const;

 private:
  std::span<const PageFile> files_;
};

}  // namespace quorvel

#endif  // QUORVEL_BRIDGE_PAGE_FILES_H_
