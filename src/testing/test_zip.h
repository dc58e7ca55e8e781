// Test support: writes ZIP archives byte by byte, so that tests and the
// benchmark build every fixture themselves, including the ones no tool
// writes (Zstandard members, wrong CRCs, lying sizes).
#ifndef QUORVEL_TESTING_TEST_ZIP_H_
#define QUORVEL_TESTING_TEST_ZIP_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::testing {

// ZIP compression method numbers.
enum class ZipMethod : uint16_t {
  kStored = 0,
  kDeflate = 8,
  kBzip2 = 12,
  kZstd = 93,
  kXz = 95,  // a method the package reader refuses
};

struct ZipMember {
  ZipMember(std::string name, std::string data, ZipMethod method = ZipMethod::kDeflate)
      : name(std::move(name)), data(std::move(data)), method(method) {}
  // Sets the UTF-8 name flag (bit 11).
  ZipMember& utf8() {
    utf8_name = true;
    return *this;
  }
  // Records `value` in place of the real CRC-32.
  ZipMember& with_crc(uint32_t value) {
    crc = value;
    return *this;
  }
  // Records `value` in place of the real uncompressed size.
  ZipMember& with_size(uint32_t value) {
    uncompressed_size = value;
    return *this;
  }

  std::string name;
  std::string data;  // uncompressed
  ZipMethod method;
  bool utf8_name = false;
  std::optional<uint32_t> crc;
  std::optional<uint32_t> uncompressed_size;
};

// A whole single-volume archive: local headers and data, central directory,
// end record.
std::string zip_bytes(const std::vector<ZipMember>& members);

// The CRC-32 of `data` as ZIP stores it.
uint32_t zip_crc32(const std::string& data);

// `data` compressed by `method` as the member's data would hold it.
std::string compress_member(const std::string& data, ZipMethod method);

}  // namespace quorvel::testing

#endif  // QUORVEL_TESTING_TEST_ZIP_H_
