/*
 * Hashes bytes with MD5 through OpenSSL's EVP interface and writes the digest as lower-case hex;
 * version_stamp applies it to an optional generated_at text and gives none without one.
 */
#include "report_commands/version_stamp.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace quorvel {

std::string md5_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("MD5 digest unavailable");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // Each byte gives two digits, high nibble first.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0f];
  }
  return hex;
}

std::optional<std::string> version_stamp(const std::optional<std::string>& generated_at) {
  if (!generated_at) return std::nullopt;
  return md5_hex(*generated_at);
}

}  // namespace quorvel
