// Opens arbitrary bytes as a package archive and reads two members from
// it, each from its own opening, as the import does.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "packages/zip_archive.h"
#include "testing/fuzz_check.h"
#include "util/text.h"

namespace {

// The bytes live in a memory file, opened again by path for each reading.
const std::string& archive_path() {
  static const std::string path = [] {
    int fd = ::memfd_create("package", MFD_CLOEXEC);
    QUORVEL_FUZZ_CHECK(fd >= 0);
    return "/proc/self/fd/" + std::to_string(fd);
  }();
  return path;
}

void read_member(std::string_view name) {
  auto file = quorvel::PackageFile::open(archive_path());
  QUORVEL_FUZZ_CHECK(file);
  auto zip = quorvel::ZipArchive::open(std::move(file).value());
  if (!zip || !zip->find(name)) return;
  auto text = zip->read_text();
  if (text) {
    QUORVEL_FUZZ_CHECK(text->size() <= quorvel::kMaxMemberBytes);
    QUORVEL_FUZZ_CHECK(quorvel::is_valid_utf8(*text));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = archive_path();
  const int fd = std::stoi(path.substr(path.rfind('/') + 1));
  QUORVEL_FUZZ_CHECK(::ftruncate(fd, 0) == 0 &&
                     ::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
  read_member("manifest.json");
  read_member("reports/2025_01.json");
  return 0;
}
