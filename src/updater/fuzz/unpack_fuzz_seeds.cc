// Writes the unpacking fuzzer's seeds with libarchive: a release's archive
// (its installer and payload) as gzip-, xz- and zstd-compressed tar and as
// ZIP, and archives that must be refused (a link, a climbing name, no
// installer).
//   unpack_fuzz_seeds FOLDER
#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One archive member as write_archive hands it to libarchive: its name, contents, file type,
// permission bits and, for a symbolic link, the link's target.
struct Entry {
  std::string name;
  std::string data;
  mode_t type = AE_IFREG;
  mode_t perm = 0644;
  std::string link;  // a symbolic link's target
};

enum class Format { kTarGz, kTarXz, kTarZstd, kZip };

// Writes `entries` in order to `path`, as ZIP or as restricted pax tar through the one compression
// filter that `format` picks. Only a failure to open the output is reported; it exits with status
// 1.
void write_archive(const std::string& path, const std::vector<Entry>& entries, Format format) {
  struct archive* a = archive_write_new();
  if (format == Format::kZip) {
    archive_write_set_format_zip(a);
  } else {
    archive_write_set_format_pax_restricted(a);
    if (format == Format::kTarGz) archive_write_add_filter_gzip(a);
    if (format == Format::kTarXz) archive_write_add_filter_xz(a);
    if (format == Format::kTarZstd) archive_write_add_filter_zstd(a);
  }
  if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), archive_error_string(a));
    std::exit(1);
  }
  for (const Entry& e : entries) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, e.perm);
    if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.link.c_str());
    // Only a regular file gets its data's size in its header. The folder and link entries below
    // get 0 and carry no data.
    archive_entry_set_size(entry, e.type == AE_IFREG ? static_cast<la_int64_t>(e.data.size()) : 0);
    archive_write_header(a, entry);
    if (!e.data.empty()) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  // The installer comes first, then the payload folder, the program with mode 04775 (set-user-id
  // and group write), and the desktop entry. The unpacking fuzzer's checks forbid those bits in
  // anything an unpacking leaves.
  const std::vector<Entry> release = {
      {"quorvel-pro-installer.run", "#!/bin/sh\necho installing\n", AE_IFREG, 0755, ""},
      {"payload/", "", AE_IFDIR, 0755, ""},
      {"payload/bin/quorvel-pro", "\x7f" "ELF not really", AE_IFREG, 04775, ""},
      {"payload/share/applications/com.halvorn.quorvel.desktop", "[Desktop Entry]\n", AE_IFREG,
       0644, ""},
  };
  // The same four entries go into every container and filter, so only the reading path differs
  // between these seeds.
  write_archive(folder + "/release.tar.gz", release, Format::kTarGz);
  write_archive(folder + "/release.tar.xz", release, Format::kTarXz);
  write_archive(folder + "/release.tar.zst", release, Format::kTarZstd);
  write_archive(folder + "/release.zip", release, Format::kZip);

  // Each archive that must be refused is the release with one change. One adds a link to an
  // absolute folder. One adds a name that climbs two levels above payload/. The last drops the
  // installer, since its range starts at the second entry.
  std::vector<Entry> with_link = release;
  with_link.push_back({"payload/lib", "", AE_IFLNK, 0777, "/etc"});
  write_archive(folder + "/link.tar.gz", with_link, Format::kTarGz);
  std::vector<Entry> climbing = release;
  climbing.push_back({"payload/../../outside", "x", AE_IFREG, 0644, ""});
  write_archive(folder + "/climbing.tar.gz", climbing, Format::kTarGz);
  write_archive(folder + "/no-installer.tar.gz", {release.begin() + 1, release.end()},
                Format::kTarGz);
  return 0;
}
