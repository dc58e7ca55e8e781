// Test support: a private, temporary user data folder for the store.
#ifndef QUORVEL_TESTING_TEMP_DATA_HOME_H_
#define QUORVEL_TESTING_TEMP_DATA_HOME_H_

#include <filesystem>
#include <optional>
#include <string>

namespace quorvel::testing {

// Creates a temporary folder and points XDG_DATA_HOME at it for its lifetime;
// the folder and its content are removed and the variable restored after.
class TempDataHome {
 public:
  TempDataHome();
  TempDataHome(const TempDataHome&) = delete;
  ~TempDataHome();

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path app_dir() const { return path_ / "quorvel-pro"; }
  std::filesystem::path reports_dir() const { return app_dir() / "reports"; }

 private:
  std::filesystem::path path_;
  std::optional<std::string> saved_;
};

// Reads a whole file as bytes.
std::string read_file(const std::filesystem::path& path);
// Writes bytes as a whole file.
void write_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace quorvel::testing

#endif  // QUORVEL_TESTING_TEMP_DATA_HOME_H_
