// The failure value of every store operation. Callers use only its message.
#ifndef QUORVEL_DATABASE_STORE_ERROR_H_
#define QUORVEL_DATABASE_STORE_ERROR_H_

#include <string>
#include <utility>

#include "util/result.h"

namespace quorvel {

class StoreError {
 public:
  enum class Kind {
    kSqlite,      // SQLite's message for the failing call, or a column we cannot take
    kFileSystem,  // the operating system's message for a folder or report file
    kMessage,     // a text of our own, made only by find_data_dir
  };

  StoreError() = default;
  static StoreError sqlite(std::string message) { return {Kind::kSqlite, std::move(message)}; }
  static StoreError file_system(std::string message) {
    return {Kind::kFileSystem, std::move(message)};
  }
  static StoreError message_text(std::string message) {
    return {Kind::kMessage, std::move(message)};
  }

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  // The kind and the quoted message, for fatal start-up errors:
  // Message("Impossible de trouver le répertoire de données").
  std::string diagnostic() const;

 private:
  StoreError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind_ = Kind::kMessage;
  std::string message_;
};

template <typename T>
using StoreResult = Result<T, StoreError>;

}  // namespace quorvel

#endif  // QUORVEL_DATABASE_STORE_ERROR_H_
