// Opens arbitrary bytes as an update archive and unpacks it into a private
// folder with small bounds. An unpacking that succeeds leaves only plain
// files and folders inside its own folder (mode 0700), no file with a set-id
// bit or group or other write, no more bytes than the bound, and one
// installer, "*.run", at its root; one that fails leaves nothing.
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "testing/fuzz_check.h"
#include "updater/safe_unpack.h"

namespace {

namespace fs = std::filesystem;

struct Places {
  int fd = -1;          // the archive, a memory file
  std::string archive;  // its path
  fs::path parent;      // where each unpacking makes its folder
};

const Places& places() {
  static const Places p = [] {
    Places made;
    made.fd = ::memfd_create("update", MFD_CLOEXEC);
    QUORVEL_FUZZ_CHECK(made.fd >= 0);
    made.archive = "/proc/self/fd/" + std::to_string(made.fd);
    std::string pattern = (fs::temp_directory_path() / "unpack-fuzz-XXXXXX").string();
    QUORVEL_FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
    made.parent = pattern;
    // The folder goes when the process ends (at the end of a fuzzing run).
    static const fs::path to_remove = made.parent;
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(to_remove, ignored);
    });
    return made;
  }();
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Places& p = places();
  QUORVEL_FUZZ_CHECK(::ftruncate(p.fd, 0) == 0 &&
                     ::pwrite(p.fd, data, size, 0) == static_cast<ssize_t>(size));
  quorvel::UnpackLimits limits;
  limits.max_entries = 64;
  limits.max_file_bytes = 1 << 20;
  limits.max_total_bytes = 4 << 20;

  auto unpacked = quorvel::unpack_update(p.archive, p.parent, limits);
  if (!unpacked) {
    QUORVEL_FUZZ_CHECK(!unpacked.error().empty());
    QUORVEL_FUZZ_CHECK(fs::is_empty(p.parent));
    return 0;
  }
  const fs::path& folder = unpacked->folder;
  QUORVEL_FUZZ_CHECK(folder.parent_path() == p.parent);
  QUORVEL_FUZZ_CHECK((fs::status(folder).permissions() & fs::perms::all) == fs::perms::owner_all);
  QUORVEL_FUZZ_CHECK(unpacked->installer.parent_path() == folder);
  QUORVEL_FUZZ_CHECK(unpacked->installer.extension() == ".run");
  QUORVEL_FUZZ_CHECK(fs::is_regular_file(fs::symlink_status(unpacked->installer)));

  uint64_t bytes = 0;
  uint64_t entries = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    ++entries;
    struct stat st {};
    QUORVEL_FUZZ_CHECK(::lstat(entry.path().c_str(), &st) == 0);
    QUORVEL_FUZZ_CHECK(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
    QUORVEL_FUZZ_CHECK((st.st_mode & (S_ISUID | S_ISGID | S_ISVTX | S_IWGRP | S_IWOTH)) == 0);
    if (S_ISREG(st.st_mode)) {
      QUORVEL_FUZZ_CHECK(static_cast<uint64_t>(st.st_size) <= limits.max_file_bytes);
      bytes += static_cast<uint64_t>(st.st_size);
    }
  }
  QUORVEL_FUZZ_CHECK(bytes <= limits.max_total_bytes);
  QUORVEL_FUZZ_CHECK(entries <= limits.max_entries);
  std::error_code removed;
  fs::remove_all(folder, removed);
  QUORVEL_FUZZ_CHECK(!removed);
  return 0;
}
