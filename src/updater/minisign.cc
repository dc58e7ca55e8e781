/*
 * Checks minisign public keys and signatures with libsodium. Text is split into lines by lines_of,
 * and each Base64 line is decoded by from_base64 before its fixed byte layout is checked.
 * read_minisign_key yields the key id and Ed25519 key that verify_minisign needs. verify_minisign
 * checks the key id, then the global signature over signature plus trusted comment, and only then
 * the file's signature, whose message signed_digest builds. Both entry points call sodium_ready
 * first, so libsodium is started before any other libsodium call.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

namespace quorvel {
namespace {

// Both prefixes include their trailing space, so the text after kTrusted is exactly what the
// global signature covers.
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
// A decoded key line is two algorithm bytes, an 8-byte key id and a 32-byte Ed25519 key: 42 bytes,
// which is 56 Base64 characters.
constexpr size_t kKeyBytes = 2 + 8 + 32;
// A decoded signature line is two algorithm bytes, the key id and a 64-byte signature: 74 bytes in
// all.
constexpr size_t kSignatureBytes = 2 + 8 + 64;

bool sodium_ready() {
  // The static is set on the first call only. sodium_init gives 0 on a first success and 1 when
  // already started, both counted as ready, and -1 on failure, which then holds for every later
  // call.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::vector<uint8_t>> from_base64(std::string_view text) {
  // This leaves room for every 4 characters becoming 3 bytes, plus 3 spare. A 56-character key
  // line gets 45 bytes, then is cut down to the 42 actually decoded.
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  size_t length = 0;
  const char* end = nullptr;
  // No characters are ignored, so any non-Base64 character stops decoding early. Comparing end
  // with the text's end turns that, or any trailing text, into a failure rather than a shorter
  // result.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

// Splits into lines, each without its "\n" or "\r\n"; a last line break is
// optional.
std::vector<std::string_view> lines_of(std::string_view text) {
  // Empty text gives no lines. "a" CRLF "b" gives "a" and "b". "a" followed by two line feeds
  // gives "a" and an empty line, so a blank last line counts toward the line totals checked by the
  // callers.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Fills message with what the signature covers: the 64-byte BLAKE2b digest of the file for
// prehashed signatures, otherwise the whole file.
Result<void, std::string> signed_digest(const std::filesystem::path& file, bool prehashed,
                                        std::vector<uint8_t>& message) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Err("cannot read " + file.string());
  if (prehashed) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> buffer(1 << 16);
    // The last read stops short and fails the stream, but gcount still holds what it got, so those
    // bytes are hashed before the loop ends. For example, a 70017-byte file is hashed as 65536 and
    // then 4481 bytes.
    while (in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      crypto_generichash_update(&state, reinterpret_cast<const uint8_t*>(buffer.data()),
                                static_cast<unsigned long long>(in.gcount()));
    }
    // Only bad() marks a real read error; the eof and fail flags left by the short last read are
    // expected.
    if (in.bad()) return Err("cannot read " + file.string());
    message.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash_final(&state, message.data(), message.size());
    return {};
  }
  std::error_code ec;
  // The size is taken before reading, so an oversized legacy file is refused without allocating
  // for it.
  const uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return Err("cannot read " + file.string());
  if (size > kMaxLegacySignedBytes)
    return Err(std::string("the file is too large for a legacy signature"));
  message.resize(static_cast<size_t>(size));
  // A file that shrank after file_size was taken makes this read come up short and fail.
  if (!in.read(reinterpret_cast<char*>(message.data()), static_cast<std::streamsize>(size)))
    return Err("cannot read " + file.string());
  return {};
}

}  // namespace

// Text that does not start with the untrusted-comment prefix is taken as the Base64 of the whole
// key file and decoded first. Either way, the result must be exactly two lines.
Result<MinisignKey, std::string> read_minisign_key(std::string_view text) {
  if (!sodium_ready()) return Err(std::string("libsodium cannot start"));
  std::string file(text);
  if (!text.starts_with(kUntrusted)) {
    auto decoded = from_base64(text);
    if (!decoded) return Err(std::string("the public key is not Base64"));
    file.assign(decoded->begin(), decoded->end());
  }
  std::vector<std::string_view> lines = lines_of(file);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
    return Err(std::string("the public key is not a two-line minisign key file"));
  auto key = from_base64(lines[1]);
  // The decoded key must be 42 bytes beginning with "Ed". The id is then bytes 2 to 9, and the
  // public key is bytes 10 to 41.
  if (!key || key->size() != kKeyBytes || (*key)[0] != 'E' || (*key)[1] != 'd')
    return Err(std::string("the public key line is not an Ed25519 minisign key"));
  MinisignKey out;
  std::memcpy(out.id.data(), key->data() + 2, out.id.size());
  std::memcpy(out.public_key.data(), key->data() + 10, out.public_key.size());
  return out;
}

Result<std::string, std::string> verify_minisign(const MinisignKey& key,
                                                 std::string_view signature_file,
                                                 const std::filesystem::path& file) {
  if (!sodium_ready()) return Err(std::string("libsodium cannot start"));
  std::vector<std::string_view> lines = lines_of(signature_file);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return Err(std::string("the signature is not a four-line minisign signature"));
  auto signature = from_base64(lines[1]);
  if (!signature || signature->size() != kSignatureBytes)
    return Err(std::string("the signature line is malformed"));
  const std::string_view algorithm(reinterpret_cast<const char*>(signature->data()), 2);
  // "ED" selects the digest message and "Ed" the whole-file message below; any other pair is
  // refused.
  if (algorithm != "ED" && algorithm != "Ed")
    return Err(std::string("the signature's algorithm is not supported"));
  // Bytes 2 to 9 must equal the key's id. The signature proper starts at byte 10.
  if (std::memcmp(signature->data() + 2, key.id.data(), key.id.size()) != 0)
    return Err(std::string("the signature was made by another key"));
  const uint8_t* sig = signature->data() + 10;

  auto global = from_base64(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES)
    return Err(std::string("the global signature line is malformed"));
  const std::string_view comment = lines[2].substr(kTrusted.size());
  // The global message is the 64 signature bytes followed by the comment text without its prefix,
  // matching the layout the signer used.
  std::vector<uint8_t> signed_comment(sig, sig + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(),
                                  key.public_key.data()) != 0)
    return Err(std::string("the trusted comment's signature does not verify"));

  std::vector<uint8_t> message;
  // The file is opened only after the global signature holds, so a forged comment fails before any
  // file read.
  if (auto read = signed_digest(file, algorithm == "ED", message); !read) {
    return Err(std::move(read).error());
  }
  if (crypto_sign_verify_detached(sig, message.data(), message.size(), key.public_key.data()) != 0)
    return Err(std::string("the archive's signature does not verify"));
  return std::string(comment);
}

}  // namespace quorvel
