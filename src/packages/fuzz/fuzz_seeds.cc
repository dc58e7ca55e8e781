// Writes a starting corpus for a fuzzer: valid manifests in both forms, or
// small packages with a member of each method.
//   packages_fuzz_seeds manifest|archive FOLDER
#include <cstdio>
#include <fstream>
#include <string>

#include "testing/test_zip.h"

using quorvel::testing::zip_bytes;
using quorvel::testing::ZipMember;
using quorvel::testing::ZipMethod;

namespace {

// Two manifests. The first is an object with an unknown "extra" field. The second gives the same
// fields as positional arrays, with a total_size above the 32-bit range.
constexpr const char* kManifests[] = {
    R"({"format_version":"1.0","app_name":"Quorvel Pro","app_version":"4.3.1",
"created_at":"2025-01-31T10:00:00Z","year":2025,"reports":[{"year":2025,"month":1,
"month_name":"janvier","file":"reports/2025_01.json","size":120,"checksum":"abc",
"markets_count":3,"vendors_count":40,"extra":[1,{"a":null}]}],"total_reports":1,
"total_size":120,"signature":null})",
    R"(["1.0","Quorvel Pro","4.3.1","t",2025,[[2025,2,"f\u00e9vrier","b.json",0,"",1,2]],1,
5000000000,"c2ln"])",
};

// The open is not checked: a missing folder leaves no seed and the program still exits 0.
void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 for a wrong command line, before anything is written.
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s manifest|archive FOLDER\n", argv[0]);
    return 2;
  }
  const std::string kind = argv[1];
  const std::string folder = argv[2];
  int n = 0;
  if (kind == "manifest") {
    // Seeds are named seed0, seed1 and so on inside FOLDER.
    for (const char* text : kManifests) write(folder + "/seed" + std::to_string(n++), text);
    return 0;
  }
  const std::string report = R"({"markets":[{"name":"Marché central","vendors":[]}]})";
  // One archive per compression method, each holding the first manifest and a report member marked
  // with utf8().
  for (ZipMethod method :
       {ZipMethod::kStored, ZipMethod::kDeflate, ZipMethod::kBzip2, ZipMethod::kZstd}) {
    write(folder + "/seed" + std::to_string(n++),
          zip_bytes({ZipMember("manifest.json", kManifests[0], method),
                     ZipMember("reports/2025_01.json", report, method).utf8()}));
  }
  return 0;
}
