/*
 * Renders a StoreError as its kind name and the quoted message; any kind other than Sqlite or
 * FileSystem prints as Message.
 */
#include "database/store_error.h"

#include "util/text.h"

namespace quorvel {

std::string StoreError::diagnostic() const {
  const char* kind = kind_ == Kind::kSqlite       ? "Sqlite"
                     : kind_ == Kind::kFileSystem ? "FileSystem"
                                                  : "Message";
  return std::string(kind) + "(" + quote_text(message_) + ")";
}

}  // namespace quorvel
