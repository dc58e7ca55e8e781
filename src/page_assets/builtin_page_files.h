// The front end's build output built into the program (web/dist), each file
// Brotli-compressed. Generated at build time by embed_page_files.
#ifndef QUORVEL_PAGE_ASSETS_BUILTIN_PAGE_FILES_H_
#define QUORVEL_PAGE_ASSETS_BUILTIN_PAGE_FILES_H_

#include <span>

#include "bridge/page_files.h"

namespace quorvel {

std::span<const PageFile> builtin_page_files();

}  // namespace quorvel

#endif  // QUORVEL_PAGE_ASSETS_BUILTIN_PAGE_FILES_H_
