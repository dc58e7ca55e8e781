// Test support: a fresh temporary folder, removed with its content.
#ifndef QUORVEL_TESTING_TEMP_DIR_H_
#define QUORVEL_TESTING_TEMP_DIR_H_

#include <filesystem>

namespace quorvel::testing {

class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace quorvel::testing

#endif  // QUORVEL_TESTING_TEMP_DIR_H_
