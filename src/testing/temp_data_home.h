// Test support: a private, temporary user data folder for the store.
#ifndef QUORVEL_TESTING_TEMP_DATA_HOME_H_
#define QUORVEL_TESTING_TEMP_DATA_HOME_H_

#include <filesystem>
#include <string>

namespace quorvel::testing {

// A temporary folder that stands for the user's data folder: tests open the
// store in it (Database::open(home.path())). It is removed with its content
// when the object goes.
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
};

// Reads a whole file as bytes.
std::string read_file(const std::filesystem::path& path);
// Writes bytes as a whole file.
void write_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace quorvel::testing

#endif  // QUORVEL_TESTING_TEMP_DATA_HOME_H_
