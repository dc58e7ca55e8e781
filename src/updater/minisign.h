// minisign signatures, checked with libsodium.
//
// A public-key file is two lines: an untrusted comment and the Base64 of
// "Ed" + key id (8 bytes) + Ed25519 public key (32 bytes). The build stores
// the Base64 of that whole file (its length follows the comment line's).
//
// A signature file is four lines: an untrusted comment; the Base64 of the
// algorithm ("ED": the signature is over the BLAKE2b-512 digest of the file;
// "Ed", the legacy form: over the file itself) + key id + signature (64
// bytes); "trusted comment: " and its text; the Base64 of the global
// signature over the signature followed by the trusted comment's text.
#ifndef QUORVEL_UPDATER_MINISIGN_H_
#define QUORVEL_UPDATER_MINISIGN_H_

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.h"

namespace quorvel {

struct MinisignKey {
  std::array<uint8_t, 8> id{};
  std::array<uint8_t, 32> public_key{};
};

// Reads the Base64 text of a public-key file, or the file's text itself.
Result<MinisignKey, std::string> read_minisign_key(std::string_view text);

// The legacy form signs the file itself, which must then be read whole: a
// larger file is refused.
inline constexpr uintmax_t kMaxLegacySignedBytes = uintmax_t{512} << 20;

// Succeeds when `signature_file` is a well-formed signature by `key` whose
// global signature holds and whose signature holds over the contents of
// `file`, and gives the trusted comment's text, which the global signature
// proves. The global signature is checked first, so that nothing of an
// unproven trusted comment is believed. Errors are English texts.
Result<std::string, std::string> verify_minisign(const MinisignKey& key,
                                                 std::string_view signature_file,
                                                 const std::filesystem::path& file);

}  // namespace quorvel

#endif  // QUORVEL_UPDATER_MINISIGN_H_
