// Feeds arbitrary text to the update check's readers, as the endpoint's
// answer: read_update_answer, then verify_minisign of the offer's signature
// (or of the text itself) over a fixed archive with the fuzzer's own key
// (fuzz_signing.h), then check_release_comment of what it proves.
//   - Only a newer version at an https:// address is offered.
//   - 204 offers nothing; any status but 200 and 204 is an error.
//   - A proven comment is the offered release's exactly when it says so.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "testing/fuzz_check.h"
#include "updater/fuzz/fuzz_signing.h"
#include "updater/minisign.h"
#include "updater/release_comment.h"
#include "updater/update_answer.h"
#include "updater/version.h"

namespace {

namespace fz = quorvel::fuzzing;

// The signed archive, in a memory file.
const std::string& archive_path() {
  static const std::string path = [] {
    const int fd = ::memfd_create("archive", MFD_CLOEXEC);
    QUORVEL_FUZZ_CHECK(fd >= 0);
    QUORVEL_FUZZ_CHECK(::write(fd, fz::kSignedArchive.data(), fz::kSignedArchive.size()) ==
                       static_cast<ssize_t>(fz::kSignedArchive.size()));
    return "/proc/self/fd/" + std::to_string(fd);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const quorvel::Version running = *quorvel::parse_version(fz::kRunningVersion);

  auto none = quorvel::read_update_answer(204, body, running);
  QUORVEL_FUZZ_CHECK(none && !none->has_value());
  QUORVEL_FUZZ_CHECK(!quorvel::read_update_answer(500, body, running));

  auto answer = quorvel::read_update_answer(200, body, running);
  std::string version = "4.3.2";
  std::string_view signature = body;
  if (answer && answer->has_value()) {
    const quorvel::UpdateOffer& offer = **answer;
    const auto offered = quorvel::parse_version(offer.version);
    QUORVEL_FUZZ_CHECK(offered && quorvel::compare_versions(*offered, running) > 0);
    QUORVEL_FUZZ_CHECK(offer.url.starts_with("https://"));
    QUORVEL_FUZZ_CHECK(!offer.signature.empty());
    version = offer.version;
    signature = offer.signature;
  } else if (!answer) {
    QUORVEL_FUZZ_CHECK(!answer.error().empty());
  }

  auto comment = quorvel::verify_minisign(fz::signing_key().key, signature, archive_path());
  if (!comment) {
    QUORVEL_FUZZ_CHECK(!comment.error().empty());
    return 0;
  }
  const bool is_release = *comment == quorvel::release_comment(version, fz::kTarget);
  QUORVEL_FUZZ_CHECK(quorvel::check_release_comment(*comment, version, fz::kTarget).ok() ==
                     is_release);
  return 0;
}
