#include "bridge/invoke_key.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace quorvel {

Result<std::string, std::string> random_hex(size_t count) {
  std::string bytes(count, '\0');
  size_t filled = 0;
  while (filled < count) {
    ssize_t n = ::getrandom(bytes.data() + filled, count - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err(std::string(std::strerror(errno)));
    }
    filled += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * count);
  for (unsigned char b : bytes) {
    text += kHex[b >> 4];
    text += kHex[b & 0xf];
  }
  return text;
}

Result<InvokeKey, std::string> InvokeKey::generate() {
  auto text = random_hex(16);
  if (!text) return Err("failed to generate invoke key: " + text.error());
  return InvokeKey(std::move(text).value());
}

bool InvokeKey::matches(std::string_view candidate) const {
  if (candidate.size() != text_.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < text_.size(); ++i) diff |= text_[i] ^ candidate[i];
  return diff == 0;
}

}  // namespace quorvel
