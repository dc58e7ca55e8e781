/*
 * Tests unpack_update from the outside. Each test writes an archive into its own temporary folder,
 * either with libarchive's writer or with tar blocks built by hand. It then unpacks the archive
 * into a fresh "work" folder and checks the files, their modes and contents, or the start of the
 * error text. The refusal tests also check that the work folder is empty afterwards, so a failed
 * unpacking must remove the folder it made. Entry describes one member for write_archive, while
 * tar_header, padded and pax_record assemble the raw bytes of the sparse case.
 */
#include "updater/safe_unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "testing/temp_dir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// One archive member. `type` is a libarchive file type, and `link` is a symbolic link's target for
// AE_IFLNK or a hard link's target for AE_IFREG. `perm` defaults to 0644.
struct Entry {
  Entry(std::string n, std::string d, mode_t t = AE_IFREG, std::string l = "", mode_t p = 0644)
      : name(std::move(n)), data(std::move(d)), type(t), link(std::move(l)), perm(p) {}
  std::string name;
  std::string data;
  mode_t type;
  std::string link;  // the target of a link
  mode_t perm;
};

// The two formats the tests write: pax-restricted tar through gzip, or ZIP.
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
    // A hard link is a regular entry that carries a hardlink name; the size line below gives it
    // size 0 and no data.
    if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.link.c_str());
    if (e.type == AE_IFREG && !e.link.empty()) archive_entry_set_hardlink(entry, e.link.c_str());
    // Gives the character device entry a device number, since the tests expect any special file to
    // be refused.
    if (e.type == AE_IFCHR) archive_entry_set_rdev(entry, makedev(1, 3));
    // Only a regular entry without a link declares its data's size; folders, links and special
    // files declare 0, matching the empty data they carry.
    archive_entry_set_size(
        entry, e.type == AE_IFREG && e.link.empty() ? static_cast<la_int64_t>(e.data.size()) : 0);
    ASSERT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << e.name;
    if (!e.data.empty()) archive_write_data(a, e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  // Closing writes out the compressed stream and the archive's end before the file is read back by
  // the unpacker.
  archive_write_close(a);
  archive_write_free(a);
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Uses lstat so that a link is not followed. The mask 07777 keeps the permission, set-id and
// sticky bits and drops the file type, so 0100755 becomes 0755.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Each test gets its own temporary folder. SetUp makes the empty "work" folder, which is the
// parent of unpack_update's new folder. archive() names one file, update.tar.gz, for both formats.
class SafeUnpackTest : public ::testing::Test {
 protected:
  fs::path archive() const { return dir_.path() / "update.tar.gz"; }
  fs::path parent() const { return dir_.path() / "work"; }
  void SetUp() override { fs::create_directory(parent()); }

  testing::TempDir dir_;
};

TEST_F(SafeUnpackTest, UnpacksTheInstallerAndItsPayloadPrivately) {
  // Each pass removes and remakes the work folder, so the folder checked is the one this format's
  // pass made.
  for (Format format : {Format::kTarGz, Format::kZip}) {
    fs::remove_all(parent());
    fs::create_directory(parent());
    write_archive(archive(),
                  {{"./", "", AE_IFDIR, "", 0755},
                   {"quorvel-pro-installer.run", "#!/bin/sh\n", AE_IFREG, "", 0755},
                   {"payload/", "", AE_IFDIR, "", 0755},
                   {"payload/bin/quorvel-pro", std::string(100000, 'p'), AE_IFREG, "", 0755},
                   {"payload/share/doc.txt", "notes", AE_IFREG, "", 0644},
                   {"payload/share/setid", "s", AE_IFREG, "", 06777},
                   {"payload/share/writable", "w", AE_IFREG, "", 0666}},
                  format);
    auto unpacked = unpack_update(archive(), parent());
    ASSERT_TRUE(unpacked) << unpacked.error();
    EXPECT_EQ(unpacked->folder.parent_path(), parent());
    EXPECT_EQ(unpacked->installer, unpacked->folder / "quorvel-pro-installer.run");
    // The folder and the installer come out 0700 even though the archive gave the installer 0755.
    EXPECT_EQ(mode_of(unpacked->folder), 0700u);
    EXPECT_EQ(mode_of(unpacked->installer), 0700u);
    // Inside the private folder, files keep the archive's modes: the
    // installer copies them into the installation.
    EXPECT_EQ(mode_of(unpacked->folder / "payload"), 0755u);
    EXPECT_EQ(mode_of(unpacked->folder / "payload/bin/quorvel-pro"), 0755u);
    EXPECT_EQ(mode_of(unpacked->folder / "payload/share/doc.txt"), 0644u);
    // Never a set-id bit, never group or other write.
    EXPECT_EQ(mode_of(unpacked->folder / "payload/share/setid"), 0755u);
    EXPECT_EQ(mode_of(unpacked->folder / "payload/share/writable"), 0644u);
    EXPECT_EQ(read_all(unpacked->folder / "payload/bin/quorvel-pro"), std::string(100000, 'p'));
    EXPECT_EQ(read_all(unpacked->installer), "#!/bin/sh\n");
  }
}

// One 512-byte tar header block (ustar fields, octal numbers).
std::string tar_header(const std::string& name, char type, size_t size) {
  // Ustar field offsets used below: name 0, mode 100, uid 108, gid 116, size 124, mtime 136,
  // checksum 148, type 156, magic 257, version 263. Each number is zero-padded octal one digit
  // shorter than its field, which leaves a trailing NUL.
  std::string h(512, '\0');
  auto put = [&](size_t at, size_t width, const std::string& text) {
    // Replaces exactly as many bytes as it inserts, at most `width`, so the block stays 512 bytes
    // long.
    h.replace(at, std::min(width, text.size()), text.substr(0, width));
  };
  auto octal = [](size_t value, size_t digits) {
    char out[32];
    std::snprintf(out, sizeof out, "%0*zo", static_cast<int>(digits), value);
    return std::string(out);
  };
  put(0, 100, name);
  put(100, 8, octal(0644, 7));
  put(108, 8, octal(0, 7));
  put(116, 8, octal(0, 7));
  put(124, 12, octal(size, 11));
  put(136, 12, octal(0, 11));
  h[156] = type;
  put(257, 6, std::string("ustar\0", 6));
  put(263, 2, "00");
  // The checksum is summed with its own field taken as eight spaces, then stored as six octal
  // digits followed by a NUL and a space.
  h.replace(148, 8, 8, ' ');
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  put(148, 8, octal(sum, 6) + std::string("\0 ", 2));
  return h;
}

std::string padded(std::string data) {
  // Rounds up to whole 512-byte blocks: 6 bytes become 512, 512 stay 512, and an empty string
  // stays empty.
  data.resize((data.size() + 511) / 512 * 512, '\0');
  return data;
}

// A pax record "LEN key=value\n", LEN counting itself.
std::string pax_record(const std::string& key, const std::string& value) {
  const std::string body = " " + key + "=" + value + "\n";
  // Worked example: for key GNU.sparse.major and value 1 the body is 20 bytes. The guess 21 has
  // two digits, making 22, and 22 also has two digits, so the record is "22 GNU.sparse.major=1"
  // and a line break.
  size_t length = body.size() + 1;
  while (std::to_string(length).size() + body.size() != length) ++length;
  return std::to_string(length) + body;
}

// A sparse entry whose map stops at its last data (no closing empty region),
// so that nothing but the entry's own size tells of its trailing hole; such
// an entry unpacked shorter than signed. It gets its whole length, the hole
// as zeros.
TEST_F(SafeUnpackTest, SparseFilesUnpackAtTheirWholeLength) {
  constexpr size_t kLength = 1 << 20;
  // The pax extended header ('x') that precedes the data entry gives the file's real name,
  // payload/sparse, and its whole length of 1048576 bytes.
  const std::string pax = pax_record("GNU.sparse.major", "1") +
                          pax_record("GNU.sparse.minor", "0") +
                          pax_record("GNU.sparse.name", "payload/sparse") +
                          pax_record("GNU.sparse.realsize", std::to_string(kLength));
  // The sparse map lists one region, of 3 bytes at offset 0. It fills one 512-byte block, and the
  // 3 data bytes follow in the next block, for an entry size of 515.
  const std::string map_and_data = padded("1\n0\n3\n") + "abc";
  const std::string installer = "#!/bin/sh\n";
  const std::string tar = tar_header("setup.run", '0', installer.size()) + padded(installer) +
                          tar_header("PaxHeaders/sparse", 'x', pax.size()) + padded(pax) +
                          tar_header("GNUSparseFile.0/sparse", '0', map_and_data.size()) +
                          padded(map_and_data) + std::string(1024, '\0');
  // The archive ends with the two zero blocks added above; it is written uncompressed, so the
  // unpacker reads plain tar here.
  std::ofstream(archive(), std::ios::binary) << tar;

  auto unpacked = unpack_update(archive(), parent());
  ASSERT_TRUE(unpacked) << unpacked.error();
  const std::string content = read_all(unpacked->folder / "payload/sparse");
  // The file must have its whole signed length: "abc" followed by zeros only.
  ASSERT_EQ(content.size(), kLength);
  EXPECT_EQ(content.substr(0, 3), "abc");
  EXPECT_EQ(content.find_first_not_of('\0', 3), std::string::npos);

  // Its hole counts towards the bound on the whole.
  fs::remove_all(parent());
  fs::create_directory(parent());
  // The bound of 524288 bytes is far above the 3 data bytes and the installer, so only the hole
  // can push the total past it.
  auto bounded = unpack_update(archive(), parent(), {.max_total_bytes = kLength / 2});
  ASSERT_FALSE(bounded);
  EXPECT_EQ(bounded.error(), "the update archive unpacks to too many bytes");
}

TEST_F(SafeUnpackTest, RefusesUnsafeOrWrongArchivesAndLeavesNothing) {
  const Entry installer{"setup.run", "#!/bin/sh\n"};
  // Designated initializers in `limits` change one bound and keep the others at their defaults.
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    const char* error_start;
    UnpackLimits limits = {};
  };
  // Every case but the installer-name cases holds the valid installer, so the error comes from the
  // one fault named. Expected texts show a control byte as \x and two hex digits. "payload/" and
  // "payload" count as one name. Only a .run name at the root counts as an installer. The totals
  // case has 6000 bytes in two files, each under the default bound per file.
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
      {"a line break in a name",
       {installer, {"payload/share/a\nb", "x"}},
       "the update archive holds a name with a control character: payload/share/a\\x0ab"},
      {"an escape in a folder's name",
       {installer, {"payload/\x1b[2J/", "", AE_IFDIR}, {"payload/\x1b[2J/c", "x"}},
       "the update archive holds a name with a control character: payload/\\x1b[2J/"},
      {"a delete in the installer's name",
       {{"setup\x7f.run", "#!/bin/sh\n"}},
       "the update archive holds a name with a control character: setup\\x7f.run"},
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
    // Each case overwrites the same archive and reuses the work folder, which the previous case
    // must have left empty.
    write_archive(archive(), c.entries);
    auto unpacked = unpack_update(archive(), parent(), c.limits);
    ASSERT_FALSE(unpacked) << c.name;
    EXPECT_TRUE(unpacked.error().starts_with(c.error_start)) << c.name << ": " << unpacked.error();
    EXPECT_TRUE(fs::is_empty(parent())) << c.name << ": the work folder was left";
  }
  // Nothing was created at the names the traversal and absolute cases aimed at outside the work
  // folder.
  EXPECT_FALSE(fs::exists(dir_.path() / "escaped"));
  EXPECT_FALSE(fs::exists("/tmp/quorvel-escaped"));
}

TEST_F(SafeUnpackTest, RefusesWhatIsNoArchive) {
  // An empty file, plain text, and a short byte string that stops early. Each must fail with the
  // read error and leave the work folder empty.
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
  // Halves the archive of a 200000-byte installer, so the read fails partway through. The work
  // folder must still end up empty.
  fs::resize_file(archive(), fs::file_size(archive()) / 2);
  auto truncated = unpack_update(archive(), parent());
  ASSERT_FALSE(truncated);
  EXPECT_TRUE(fs::is_empty(parent()));
}

}  // namespace
}  // namespace quorvel
