/*
 * Tests the minisign reader and verifier against keys and signatures made here with libsodium in
 * minisign's layouts. TestKey builds the stored key text and the four signature lines. joined,
 * altered and flip_decoded then turn those lines into well-formed or damaged signature files. The
 * fixture writes the archive into a temporary folder, and each case rewrites it before verifying.
 */
#include "updater/minisign.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <vector>

#include "config/build_config.h"
#include "testing/temp_dir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

std::string base64(const std::vector<uint8_t>& bytes) {
  // sodium_base64_ENCODED_LEN counts a terminating zero, which is dropped afterwards. For example,
  // 74 bytes give 101 and then 100 characters.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

// A key pair in minisign's formats, made with libsodium.
struct TestKey {
  std::array<uint8_t, 8> id{};
  std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<uint8_t, crypto_sign_SECRETKEYBYTES> sk{};

  // Only the id comes from the argument. The key pair is fresh on each construction, so two keys
  // with one id still differ.
  explicit TestKey(uint8_t id_byte) {
    id.fill(id_byte);
    crypto_sign_keypair(pk.data(), sk.data());
  }

  // The Base64 of the two-line public-key file, as the build stores it.
  std::string config_text() const {
    // The key is laid out as read_minisign_key expects: 'E', 'd', the id and the public key on one
    // line, then the whole two-line file is Base64-encoded again.
    std::vector<uint8_t> line{'E', 'd'};
    line.insert(line.end(), id.begin(), id.end());
    line.insert(line.end(), pk.begin(), pk.end());
    std::string file = "untrusted comment: minisign public key\n" + base64(line) + "\n";
    return base64(std::vector<uint8_t>(file.begin(), file.end()));
  }

  // The signature file's lines of `data`, "ED" (prehashed) or "Ed".
  std::vector<std::string> sign(const std::string& data, bool prehashed,
                                const std::string& comment = "timestamp:1765000000") const {
    std::vector<uint8_t> message(data.begin(), data.end());
    // The prehashed form signs the unkeyed 64-byte BLAKE2b digest, as signed_digest computes it;
    // the other form signs the data itself.
    if (prehashed) {
      message.resize(crypto_generichash_BYTES_MAX);
      crypto_generichash(message.data(), message.size(),
                         reinterpret_cast<const uint8_t*>(data.data()), data.size(), nullptr, 0);
    }
    std::vector<uint8_t> sig(crypto_sign_BYTES);
    crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(), sk.data());
    std::vector<uint8_t> line{'E', static_cast<uint8_t>(prehashed ? 'D' : 'd')};
    line.insert(line.end(), id.begin(), id.end());
    line.insert(line.end(), sig.begin(), sig.end());
    // The global signature covers the archive signature followed by the comment text, without the
    // trusted-comment prefix.
    std::vector<uint8_t> global_message = sig;
    global_message.insert(global_message.end(), comment.begin(), comment.end());
    std::vector<uint8_t> global(crypto_sign_BYTES);
    crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(),
                         sk.data());
    return {"untrusted comment: signature from minisign secret key", base64(line),
            "trusted comment: " + comment, base64(global)};
  }
};

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  // Every line, the last included, ends with a newline, which lines_of accepts.
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Flips one bit of the byte at `at` of the Base64 line's decoded bytes.
std::string flip_decoded(const std::string& line, size_t at) {
  // A buffer as long as the Base64 text is always large enough for its decoded bytes. The index at
  // must lie within the decoded length.
  std::vector<uint8_t> bytes(line.size());
  size_t length = 0;
  sodium_base642bin(bytes.data(), bytes.size(), line.data(), line.size(), nullptr, &length, nullptr,
                    sodium_base64_VARIANT_ORIGINAL);
  bytes.resize(length);
  bytes[at] ^= 0x01;
  return base64(bytes);
}

class MinisignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // libsodium is started here because the helpers below call it directly, not through
    // sodium_ready.
    ASSERT_GE(sodium_init(), 0);
    archive_ = dir_.path() / "update.tar.gz";
    write(archive_, kData);
  }
  static void write(const fs::path& p, const std::string& data) {
    std::ofstream(p, std::ios::binary) << data;
  }

  // The data is 17 bytes with an embedded zero, then 70000 'x', for 70017 in all. That is longer
  // than one 65536-byte read, so prehashing takes two passes, and the zero byte shows the file is
  // read as binary.
  const std::string kData = std::string("archive bytes \0\x01\xff", 17) + std::string(70000, 'x');
  testing::TempDir dir_;
  fs::path archive_;
  TestKey key_{0x11};
};

TEST_F(MinisignTest, ReadsTheBuiltInKeyForm) {
  auto key = read_minisign_key(key_.config_text());
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(key->id, key_.id);
  EXPECT_EQ(key->public_key, key_.pk);

  // The configured key: a public-key file of minisign's own, whose comment
  // line varies in length from key to key (the id is written without its
  // leading zeros), so only its reading is checked.
  EXPECT_TRUE(read_minisign_key(build_config::kUpdatePublicKey));

  // The empty text has no prefix, so it is taken as Base64 and decodes to no lines. The last
  // text's key line is 8 Base64 characters, at most 6 bytes, short of 42.
  for (const char* bad : {"", "not base64!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgK",  // one line
                          "untrusted comment: x\nRWQAAAA=\n"}) {
    EXPECT_FALSE(read_minisign_key(bad)) << bad;
  }
}

TEST_F(MinisignTest, AcceptsGoodSignaturesAndRefusesEveryAlteration) {
  const MinisignKey key = *read_minisign_key(key_.config_text());
  // This copy keeps the key pair but changes the id, so the id check refuses it before any
  // signature is checked.
  const TestKey other_id_same_pair = [&] {
    TestKey k = key_;
    k.id.fill(0x22);
    return k;
  }();
  // With the same id the id check passes, but its signatures fail the global check under key_'s
  // public key.
  const TestKey other_key{0x11};  // same id, another pair

  const std::vector<std::string> good = key_.sign(kData, true);
  auto altered = [&](size_t line, std::string text) {
    std::vector<std::string> lines = good;
    lines[line] = std::move(text);
    return joined(lines);
  };
  struct Case {
    const char* name;
    std::string signature;
    std::string data;
    bool valid;
  };
  const std::string flipped_data = [&] {
    std::string d = kData;
    d[40000] ^= 0x20;
    return d;
  }();
  // Cutting 4 characters from the 100-character signature line leaves 72 bytes, not 74. 40
  // characters of the 88-character global line give 30 bytes, not 64. Decoded byte 30 lies inside
  // the signature, which the global signature also covers, so that check is the one that fails.
  const Case cases[] = {
      {"good ED", joined(good), kData, true},
      {"good Ed", joined(key_.sign(kData, false)), kData, true},
      {"CRLF line ends",
       [&] {
         std::string s;
         // CRLF endings on every line must verify, because lines_of strips the carriage returns.
         for (const auto& l : good) s += l + "\r\n";
         return s;
       }(),
       kData, true},
      {"a flipped byte in the archive", joined(good), flipped_data, false},
      {"a flipped byte in the signature", altered(1, flip_decoded(good[1], 30)), kData, false},
      {"a flipped byte in the trusted comment", altered(2, "trusted comment: timestamp:1765000001"),
       kData, false},
      {"a flipped byte in the global signature", altered(3, flip_decoded(good[3], 5)), kData,
       false},
      {"another key id", joined(other_id_same_pair.sign(kData, true)), kData, false},
      {"another key", joined(other_key.sign(kData, true)), kData, false},
      {"truncated Base64", altered(1, good[1].substr(0, good[1].size() - 4)), kData, false},
      {"truncated global Base64", altered(3, good[3].substr(0, 40)), kData, false},
      {"an unknown algorithm",
       [&] {
         std::string line = good[1];
         line[2] = 'A';  // "RUQ…" decodes to "ED…", "RUA…" to "E@…"
         return altered(1, line);
       }(),
       kData, false},
      {"three lines", joined({good[0], good[1], good[2]}), kData, false},
      {"no trusted comment prefix", altered(2, "comment: timestamp:1765000000"), kData, false},
      {"empty", "", kData, false},
  };
  for (const Case& c : cases) {
    // Each case writes its own data, so the flipped archive of one case does not carry into the
    // next.
    write(archive_, c.data);
    auto verified = verify_minisign(key, c.signature, archive_);
    EXPECT_EQ(verified.ok(), c.valid) << c.name << (verified ? "" : ": " + verified.error());
    // What the global signature proves comes back.
    if (verified) {
      // Every accepted case signs the default comment, so each returned text must equal it.
      EXPECT_EQ(*verified, "timestamp:1765000000") << c.name;
    }
  }
}

TEST_F(MinisignTest, ChecksTheGlobalSignatureBeforeTheArchive) {
  const MinisignKey key = *read_minisign_key(key_.config_text());
  std::vector<std::string> lines = key_.sign(kData, true);
  // A forged comment must fail with the global-signature error, which shows the comment is checked
  // before the archive is read.
  lines[2] = "trusted comment: forged";
  write(archive_, kData);
  auto verified = verify_minisign(key, joined(lines), archive_);
  ASSERT_FALSE(verified);
  EXPECT_EQ(verified.error(), "the trusted comment's signature does not verify");

  // These signature lines are genuine and well formed, so only the file read can fail.
  auto missing = verify_minisign(key, joined(key_.sign(kData, true)), dir_.path() / "absent");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("cannot read ")) << missing.error();
}

}  // namespace
}  // namespace quorvel
