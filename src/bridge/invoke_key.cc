/*
 * Generates the per-run invoke key with getrandom and compares candidates against it.
 */
#include "bridge/invoke_key.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace quorvel {

Result<InvokeKey, std::string> InvokeKey::generate() {
  unsigned char bytes[16];
  size_t filled = 0;
  while (filled < sizeof(bytes)) {
    // getrandom may return fewer bytes than asked, so the loop asks again for the rest, and an
    // interrupted call is retried.
    ssize_t n = ::getrandom(bytes + filled, sizeof(bytes) - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err("failed to generate invoke key: " + std::string(std::strerror(errno)));
    }
    filled += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    // High nibble first: byte 0x3f gives "3f", so 16 bytes give 32 characters.
    text += kHex[b >> 4];
    text += kHex[b & 0xf];
  }
  return InvokeKey(std::move(text));
}

bool InvokeKey::matches(std::string_view candidate) const {
  if (candidate.size() != text_.size()) return false;
  unsigned char diff = 0;
  // ORs the differences of every character without stopping early; only a length mismatch returns
  // sooner.
  for (size_t i = 0; i < text_.size(); ++i) diff |= text_[i] ^ candidate[i];
  return diff == 0;
}

}  // namespace quorvel
