/*
 * Tests ZipArchive on packages built in a temporary folder. Each read opens the file, opens the
 * archive, finds one member and reads it, and read() folds any failure into the text "step:
 * error", so success and failure compare as one string. Covered are the four readable methods and
 * their CRC check, refusal of xz and encrypted members by find, and exact byte-wise name matching.
 * Also covered are files that are not archives, PackageFile's system error texts, and read_text's
 * size limit and UTF-8 check.
 */
#include "packages/zip_archive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "testing/temp_data_home.h"
#include "testing/test_zip.h"

namespace quorvel {
namespace {

using ::quorvel::testing::TempDataHome;
using ::quorvel::testing::write_file;
using ::quorvel::testing::zip_bytes;
using ::quorvel::testing::ZipMember;
using ::quorvel::testing::ZipMethod;

class ZipArchiveTest : public ::testing::Test {
 protected:
  std::string write_zip(const std::string& name, const std::vector<ZipMember>& members) {
    return write_bytes(name, zip_bytes(members));
  }
  std::string write_bytes(const std::string& name, const std::string& bytes) {
    const std::string path = (home_.path() / name).string();
    write_file(path, bytes);
    return path;
  }

  // Opens `path` and finds `member` in it; the archive stays open for reading.
  Result<ZipArchive, std::string> open_at(const std::string& path, std::string_view member) {
    auto file = PackageFile::open(path);
    if (!file) return Err("open file: " + file.error());
    auto zip = ZipArchive::open(std::move(file).value());
    if (!zip) return Err("open archive: " + zip.error());
    if (auto found = zip->find(member); !found) return Err("find: " + found.error());
    return std::move(zip).value();
  }

  // The member's text, or the failing step and its error.
  std::string read(const std::string& path, std::string_view member,
                   size_t limit = kMaxMemberBytes) {
    auto zip = open_at(path, member);
    if (!zip) return zip.error();
    auto text = zip->read_text(limit);
    return text ? *text : "read: " + text.error();
  }

  TempDataHome home_;
};

// Text that compresses, with a two-byte letter in it.
std::string report_text(size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i) {
    // The numbers i × 7919 mod 1000 vary from one object to the next (i = 2 gives 838), so the
    // text is not a single repeated pattern.
    text += "{\"marché\":" + std::to_string(i * 7919 % 1000) + "},";
  }
  text.resize(bytes);
  return text;
}

TEST_F(ZipArchiveTest, ReadsTheFourMethodsAndChecksTheirCrc) {
  const std::string text = report_text(100000);
  for (ZipMethod method :
       {ZipMethod::kStored, ZipMethod::kDeflate, ZipMethod::kBzip2, ZipMethod::kZstd}) {
    SCOPED_TRACE(static_cast<int>(method));
    // Each archive has a small stored member first, so finding r.json must pass over another
    // member. It also holds bad.json, whose recorded CRC is replaced by 0x1234, so only decoding
    // its data can show the mismatch.
    const std::string path =
        write_zip("m.zip", {{"a.json", "{}", ZipMethod::kStored},
                            {"r.json", text, method},
                            ZipMember("bad.json", text, method).with_crc(0x1234)});
    EXPECT_EQ(read(path, "r.json"), text);
    // rfind with position 0 can only match at the start, so this checks that the error begins with
    // libarchive's bad-CRC text.
    EXPECT_EQ(read(path, "bad.json").rfind("read: ZIP bad CRC: ", 0), 0u) << read(path, "bad.json");
  }
}

TEST_F(ZipArchiveTest, OtherMethodsAndEncryptedMembersAreRefusedByFind) {
  // libarchive would decode xz: the refusal is ours.
  const std::string path = write_zip("xz.zip", {{"r.json", "{}", ZipMethod::kXz}});
  EXPECT_EQ(read(path, "r.json"),
            "find: member \"r.json\" uses an unsupported compression method (xz)");

  write_file(home_.path() / "secret.json", "{\"a\":1}");
  // The encrypted member comes from the zip tool with a password, so this test needs zip on the
  // PATH.
  const std::string command =
      "cd '" + home_.path().string() + "' && zip -q -P motdepasse enc.zip secret.json";
  ASSERT_EQ(std::system(command.c_str()), 0) << "zip is needed for this fixture";
  EXPECT_EQ(read((home_.path() / "enc.zip").string(), "secret.json"),
            "find: member \"secret.json\" is encrypted");
}

TEST_F(ZipArchiveTest, FindComparesTheWholeNameByteForByte) {
  // Two members are named dup.json, and find stops at the first in directory order. A name lacking
  // its folder, differing in case or with a leading slash finds nothing.
  const std::string path = write_zip("names.zip", {{"reports/2024_03.json", "a"},
                                                   {"Manifest.json", "b"},
                                                   ZipMember("café.json", "c").utf8(),
                                                   {"dup.json", "first"},
                                                   {"dup.json", "second"}});
  // This program runs in the "C" locale, where libarchive alone would lose
  // the non-ASCII name.
  EXPECT_EQ(read(path, "café.json"), "c");
  EXPECT_EQ(read(path, "reports/2024_03.json"), "a");
  EXPECT_EQ(read(path, "dup.json"), "first");
  EXPECT_EQ(read(path, "2024_03.json"), "find: no member named \"2024_03.json\"");
  EXPECT_EQ(read(path, "manifest.json"), "find: no member named \"manifest.json\"");
  EXPECT_EQ(read(path, "/reports/2024_03.json"), "find: no member named \"/reports/2024_03.json\"");
}

TEST_F(ZipArchiveTest, WhatIsNotAReadableArchiveFailsToOpen) {
  // Cutting the archive in half or dropping just its last ten bytes loses the end record the
  // seekable reader starts from, so all four fail alike with libarchive's text.
  const std::string whole = zip_bytes({{"manifest.json", report_text(5000)}});
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"text", "{\"not\": \"an archive\"}"},
               {"empty", ""},
               {"truncated", whole.substr(0, whole.size() / 2)},
               {"no directory end", whole.substr(0, whole.size() - 10)}};
  for (const auto& c : cases) {
    auto file = PackageFile::open(write_bytes("bad.zip", c.bytes));
    ASSERT_TRUE(file.ok());
    auto zip = ZipArchive::open(std::move(file).value());
    ASSERT_FALSE(zip.ok()) << c.name;
    EXPECT_EQ(zip.error(), "Unrecognized archive format") << c.name;
  }
}

TEST_F(ZipArchiveTest, PackageFileGivesTheSystemsText) {
  std::filesystem::create_directory(home_.path() / "folder.zip");
  struct {
    std::string path;
    const char* error;
  } cases[] = {
      {(home_.path() / "absent.zip").string(), "No such file or directory"},
      {(home_.path() / "folder.zip").string(), "Is a directory"},
      {write_bytes("p.zip", "x") + std::string("\0.zip", 5), "file name contains a NUL byte"}};
  for (const auto& c : cases) {
    auto file = PackageFile::open(c.path);
    ASSERT_FALSE(file.ok()) << c.path;
    EXPECT_EQ(file.error(), c.error);
  }
}

TEST_F(ZipArchiveTest, ReadTextKeepsNothingBeyondItsLimit) {
  const std::string ten(10, 'x');
  const std::string big = report_text(1 << 20);
  // Limits are inclusive: ten bytes pass a limit of 10 and eleven fail. big-says-5 declares 5
  // bytes, passes the check on the record, and fails only once more than 1000 decoded bytes have
  // arrived. says-5, under the default limit, is caught by libarchive's own size check at the end.
  const std::string path =
      write_zip("limit.zip", {{"ten.json", ten},
                              {"eleven.json", ten + "x"},
                              // Records that understate the size are not trusted:
                              // what the reader hands over is counted too.
                              ZipMember("big-says-5.json", big, ZipMethod::kZstd).with_size(5),
                              ZipMember("says-5.json", ten, ZipMethod::kZstd).with_size(5)});
  EXPECT_EQ(read(path, "ten.json", 10), ten);
  EXPECT_EQ(read(path, "eleven.json", 10), "read: member is larger than 10 bytes");
  EXPECT_EQ(read(path, "big-says-5.json", 1000), "read: member is larger than 1000 bytes");
  EXPECT_EQ(read(path, "says-5.json"),
            "read: ZIP uncompressed data is wrong size (read 10, expected 5)");

  // The default limit is 256 MiB; a record above it fails before any decoding.
  const std::string claims_too_much =
      write_zip("claims.zip", {ZipMember("r.json", "{}").with_size(uint32_t{kMaxMemberBytes} + 1)});
  EXPECT_EQ(read(claims_too_much, "r.json"), "read: member is larger than 268435456 bytes");
}

TEST_F(ZipArchiveTest, ReadTextRefusesInvalidUtf8) {
  // r.json holds a byte above 0x7F that starts no valid UTF-8 sequence; an empty member reads as
  // empty text, not an error.
  const std::string path =
      write_zip("latin1.zip", {{"r.json", "{\"march\xe9\":1}"}, {"empty.json", ""}});
  EXPECT_EQ(read(path, "r.json"), "read: member is not valid UTF-8 text");
  EXPECT_EQ(read(path, "empty.json"), "");
}

}  // namespace
}  // namespace quorvel
