#include "updater/safe_unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "testing/temp_dir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

struct Entry {
  Entry(std::string n, std::string d, mode_t t = AE_IFREG, std::string l = "", mode_t p = 0644)
      : name(std::move(n)), data(std::move(d)), type(t), link(std::move(l)), perm(p) {}
  std::string name;
  std::string data;
  mode_t type;
  std::string link;  // the target of a link
  mode_t perm;
};

enum class Format { kTarGz, kZip };

// Writes `entries` as they are, whatever they name: libarchive's writer does
// not sanitise names.
void write_archive(const fs::path& path, const std::vector<Entry>& entries,
                   Format format = Format::kTarGz) {
  struct archive* a = archive_write_new();
  if (format == Format::kTarGz) {
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_gzip(a);
  } else {
    archive_write_set_format_zip(a);
  }
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
  for (const Entry& e : entries) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, e.perm);
    if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.link.c_str());
    if (e.type == AE_IFREG && !e.link.empty()) archive_entry_set_hardlink(entry, e.link.c_str());
    if (e.type == AE_IFCHR) archive_entry_set_rdev(entry, makedev(1, 3));
    archive_entry_set_size(
        entry, e.type == AE_IFREG && e.link.empty() ? static_cast<la_int64_t>(e.data.size()) : 0);
    ASSERT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << e.name;
    if (!e.data.empty()) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

class SafeUnpackTest : public ::testing::Test {
 protected:
  fs::path archive() const { return dir_.path() / "update.tar.gz"; }
  fs::path parent() const { return dir_.path() / "work"; }
  void SetUp() override { fs::create_directory(parent()); }

  testing::TempDir dir_;
};

TEST_F(SafeUnpackTest, UnpacksTheInstallerAndItsPayloadPrivately) {
  for (Format format : {Format::kTarGz, Format::kZip}) {
    fs::remove_all(parent());
    fs::create_directory(parent());
    write_archive(archive(),
                  {{"./", "", AE_IFDIR, "", 0755},
                   {"quorvel-pro-installer.run", "#!/bin/sh\n", AE_IFREG, "", 0755},
                   {"payload/", "", AE_IFDIR, "", 0755},
                   {"payload/bin/quorvel-pro", std::string(100000, 'p'), AE_IFREG, "", 0755},
                   {"payload/share/doc.txt", "notes", AE_IFREG, "", 0644}},
                  format);
    auto unpacked = unpack_update(archive(), parent());
    ASSERT_TRUE(unpacked) << unpacked.error();
    EXPECT_EQ(unpacked->folder.parent_path(), parent());
    EXPECT_EQ(unpacked->installer, unpacked->folder / "quorvel-pro-installer.run");
    EXPECT_EQ(mode_of(unpacked->folder), 0700u);
    EXPECT_EQ(mode_of(unpacked->installer), 0700u);
    EXPECT_EQ(mode_of(unpacked->folder / "payload"), 0700u);
    EXPECT_EQ(mode_of(unpacked->folder / "payload/bin/quorvel-pro"), 0700u);
    EXPECT_EQ(mode_of(unpacked->folder / "payload/share/doc.txt"), 0600u);
    EXPECT_EQ(read_all(unpacked->folder / "payload/bin/quorvel-pro"), std::string(100000, 'p'));
    EXPECT_EQ(read_all(unpacked->installer), "#!/bin/sh\n");
  }
}

TEST_F(SafeUnpackTest, RefusesUnsafeOrWrongArchivesAndLeavesNothing) {
  const Entry installer{"setup.run", "#!/bin/sh\n"};
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    const char* error_start;
    UnpackLimits limits = {};
  };
  const Case cases[] = {
      {"traversal",
       {installer, {"payload/../../escaped", "x"}},
       "the update archive holds an unsafe name: payload/../../escaped"},
      {"traversal at the start",
       {installer, {"../escaped", "x"}},
       "the update archive holds an unsafe name: ../escaped"},
      {"absolute name",
       {installer, {"/tmp/quorvel-escaped", "x"}},
       "the update archive holds an unsafe name: /tmp/quorvel-escaped"},
      {"symbolic link",
       {installer, {"payload/link", "", AE_IFLNK, "/etc/passwd"}},
       "the update archive holds a link: payload/link"},
      {"hard link",
       {installer, {"payload/hard", "", AE_IFREG, "setup.run"}},
       "the update archive holds a link: payload/hard"},
      {"device",
       {installer, {"payload/null", "", AE_IFCHR}},
       "the update archive holds a special file: payload/null"},
      {"fifo",
       {installer, {"payload/pipe", "", AE_IFIFO}},
       "the update archive holds a special file: payload/pipe"},
      {"two installers",
       {installer, {"other.run", "#!/bin/sh\n"}},
       "the update archive holds more than one installer"},
      {"no installer",
       {{"payload/setup.run", "#!/bin/sh\n"}, {"setup.sh", "x"}},
       "the update archive holds no installer"},
      {"a repeated name",
       {installer, {"setup.run", "#!/bin/sh\necho evil\n"}},
       "the update archive repeats the name setup.run"},
      {"a file where a folder was",
       {installer, {"payload/", "", AE_IFDIR}, {"payload", "x"}},
       "the update archive repeats the name payload"},
      {"oversized file",
       {installer, {"payload/big", std::string(5000, 'b')}},
       "the update archive's file is too large: payload/big",
       {.max_file_bytes = 4096}},
      {"oversized in all",
       {installer, {"a", std::string(3000, 'a')}, {"b", std::string(3000, 'b')}},
       "the update archive unpacks to too many bytes",
       {.max_total_bytes = 5000}},
      {"too many entries",
       {installer, {"a", "1"}, {"b", "2"}},
       "the update archive holds too many entries",
       {.max_entries = 2}},
  };
  for (const Case& c : cases) {
    write_archive(archive(), c.entries);
    auto unpacked = unpack_update(archive(), parent(), c.limits);
    ASSERT_FALSE(unpacked) << c.name;
    EXPECT_TRUE(unpacked.error().starts_with(c.error_start)) << c.name << ": " << unpacked.error();
    EXPECT_TRUE(fs::is_empty(parent())) << c.name << ": the work folder was left";
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "escaped"));
  EXPECT_FALSE(fs::exists("/tmp/quorvel-escaped"));
}

TEST_F(SafeUnpackTest, RefusesWhatIsNoArchive) {
  for (const std::string& bytes : {std::string(), std::string("not an archive at all"),
                                   std::string("\x1f\x8b\x08\x00 truncated gzip", 20)}) {
    std::ofstream(archive(), std::ios::binary) << bytes;
    auto unpacked = unpack_update(archive(), parent());
    ASSERT_FALSE(unpacked);
    EXPECT_TRUE(unpacked.error().starts_with("the update archive cannot be read: "))
        << unpacked.error();
    EXPECT_TRUE(fs::is_empty(parent()));
  }
  // A truncated but real archive fails too.
  write_archive(archive(), {{"setup.run", std::string(200000, 's')}});
  fs::resize_file(archive(), fs::file_size(archive()) / 2);
  auto truncated = unpack_update(archive(), parent());
  ASSERT_FALSE(truncated);
  EXPECT_TRUE(fs::is_empty(parent()));
}

}  // namespace
}  // namespace quorvel
