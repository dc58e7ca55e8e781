// The signing key of the update answer's fuzzer and of its seeds: a minisign
// key pair drawn from a fixed seed, so that the seeds' signatures verify in
// every run, and the archive they sign.
#ifndef QUORVEL_UPDATER_FUZZ_FUZZ_SIGNING_H_
#define QUORVEL_UPDATER_FUZZ_FUZZ_SIGNING_H_

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "updater/minisign.h"

namespace quorvel::fuzzing {

// What the seeds' signatures sign, and the running version and target the
// fuzzer reads the answer for.
inline constexpr std::string_view kSignedArchive = "the bytes of an update archive\n";
inline constexpr std::string_view kRunningVersion = "4.3.1";
inline constexpr std::string_view kTarget = "linux-x86_64";

struct SigningKey {
  MinisignKey key;
  std::array<uint8_t, crypto_sign_SECRETKEYBYTES> secret{};
};

inline const SigningKey& signing_key() {
  static const SigningKey k = [] {
    if (sodium_init() < 0) std::abort();
    SigningKey s;
    s.key.id = {1, 2, 3, 4, 5, 6, 7, 8};
    std::array<uint8_t, crypto_sign_SEEDBYTES> seed{};
    seed.fill(42);
    crypto_sign_seed_keypair(s.key.public_key.data(), s.secret.data(), seed.data());
    return s;
  }();
  return k;
}

inline std::string base64(const std::vector<uint8_t>& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

// The text of a minisign signature file of `data` by signing_key():
// prehashed ("ED") or legacy ("Ed"), with `comment` as its trusted comment.
inline std::string signature_file(std::string_view data, bool prehashed, std::string_view comment) {
  const SigningKey& k = signing_key();
  std::vector<uint8_t> message(data.begin(), data.end());
  if (prehashed) {
    message.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash(message.data(), message.size(), reinterpret_cast<const uint8_t*>(data.data()),
                       data.size(), nullptr, 0);
  }
  std::vector<uint8_t> signature(crypto_sign_BYTES);
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), k.secret.data());
  std::vector<uint8_t> line(2 + k.key.id.size() + signature.size());
  line[0] = 'E';
  line[1] = prehashed ? 'D' : 'd';
  std::copy(k.key.id.begin(), k.key.id.end(), line.begin() + 2);
  std::copy(signature.begin(), signature.end(), line.begin() + 2 + k.key.id.size());
  std::vector<uint8_t> global_message = signature;
  global_message.insert(global_message.end(), comment.begin(), comment.end());
  std::vector<uint8_t> global(crypto_sign_BYTES);
  crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(),
                       k.secret.data());
  return "untrusted comment: signature from minisign secret key\n" + base64(line) +
         "\ntrusted comment: " + std::string(comment) + "\n" + base64(global) + "\n";
}

}  // namespace quorvel::fuzzing

#endif  // QUORVEL_UPDATER_FUZZ_FUZZ_SIGNING_H_
