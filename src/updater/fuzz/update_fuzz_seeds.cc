// Writes the update answer fuzzer's seeds: answers offering a release whose
// signature by the fuzzer's key verifies (prehashed and legacy, with the
// release's trusted comment and with another), an older release, a bare
// signature file and answers that are refused.
//   update_fuzz_seeds FOLDER
#include <cstdio>
#include <fstream>
#include <string>

#include "updater/fuzz/fuzz_signing.h"
#include "updater/release_comment.h"
#include "util/json.h"

namespace fz = quorvel::fuzzing;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
  };
  auto offer = [](const std::string& version, const std::string& signature) {
    quorvel::Json answer = {{"version", version},
                            {"notes", "Corrections et améliorations"},
                            {"pub_date", "2026-12-01T00:00:00Z"},
                            {"url", "https://mises-a-jour.example/quorvel-pro-" + version + ".tar.gz"},
                            {"signature", signature}};
    return answer.dump();
  };
  const std::string release = quorvel::release_comment("4.3.2", fz::kTarget);
  write("prehashed", offer("4.3.2", fz::signature_file(fz::kSignedArchive, true, release)));
  write("legacy", offer("4.3.2", fz::signature_file(fz::kSignedArchive, false, release)));
  write("other-comment",
        offer("4.3.2", fz::signature_file(fz::kSignedArchive, true, "quorvel-pro 4.2.0 linux-x86_64")));
  write("older", offer("4.3.0", fz::signature_file(fz::kSignedArchive, true, release)));
  write("signature-file", fz::signature_file(fz::kSignedArchive, true, release));
  write("plain-http", R"({"version":"5.0.0","url":"http://x.example/a","signature":"s"})");
  write("prerelease", R"({"version":"4.4.0-beta.2+build.7","notes":null,"pub_date":null,)"
                      R"("url":"https://x.example/a","signature":"untrusted comment: x\nRWQ=\n"})");
  write("not-json", "<html>502 Bad Gateway</html>");
  return 0;
}
