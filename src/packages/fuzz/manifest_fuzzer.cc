// Feeds arbitrary UTF-8 text to the manifest reader. A manifest it accepts
// must be written and read back unchanged; a failure must name its place.
#include <cstdint>
#include <string_view>

#include "packages/package_manifest.h"
#include "testing/fuzz_check.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The manifest member is checked as UTF-8 before it is read.
  if (!quorvel::is_valid_utf8(text)) return -1;
  auto manifest = quorvel::read_manifest(text);
  if (!manifest) {
    const std::string& message = manifest.error();
    QUORVEL_FUZZ_CHECK(message.find(" at line ") != std::string::npos);
    return 0;
  }
  const std::string written = quorvel::to_json(*manifest).dump();
  auto again = quorvel::read_manifest(written);
  QUORVEL_FUZZ_CHECK(again && quorvel::to_json(*again).dump() == written);
  return 0;
}
