// The per-run key that the page's bridge sends with every message. Only the
// script injected into the built-in page knows it, so a message without it
// did not come through the bridge.
#ifndef QUORVEL_BRIDGE_INVOKE_KEY_H_
#define QUORVEL_BRIDGE_INVOKE_KEY_H_

#include <string>
#include <string_view>

#include "util/result.h"

namespace quorvel {

class InvokeKey {
 public:
  // Draws 16 random bytes from the operating system. Fails with
  // "failed to generate invoke key: " and the system's reason.
  static Result<InvokeKey, std::string> generate();

  // The key as the page sends it: 32 lower-case hexadecimal digits.
  const std::string& text() const { return text_; }
  // Compares in constant time, so the answer time tells nothing of the key.
  bool matches(std::string_view candidate) const;

 private:
  explicit InvokeKey(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace quorvel

#endif  // QUORVEL_BRIDGE_INVOKE_KEY_H_
