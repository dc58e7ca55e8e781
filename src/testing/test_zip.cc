/*
 * Builds ZIP archives in memory. Each member is compressed with zlib, bzip2, zstd or liblzma, then
 * written as a local header and its data while a matching central directory entry accumulates. The
 * directory and an end record follow the last member. Header fields shared by both records are
 * assembled once per member. A member's CRC and uncompressed size can be overridden to make
 * inconsistent archives. No ZIP64 records are written, so counts are 16-bit and sizes and offsets
 * 32-bit.
 */
#include "testing/test_zip.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <stdexcept>

namespace quorvel::testing {
namespace {

// Little-endian, as ZIP fields are: put32(0x12345678) appends bytes 78 56 34 12.
void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

std::string deflate_raw(const std::string& data) {
  z_stream z{};
  // Negative window bits make zlib write raw deflate, without its own header and checksum, as ZIP
  // member data holds it.
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // Sized by deflateBound, so a single Z_FINISH call can finish the stream.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int r = deflate(&z, Z_FINISH);
  deflateEnd(&z);
  if (r != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(z.total_out);
  return out;
}

std::string bzip2(const std::string& data) {
  // size is the capacity going in and the written length coming out: 1000 input bytes give a
  // buffer of 1000 + 10 + 601 = 1611 bytes.
  unsigned int size = static_cast<unsigned int>(data.size() + data.size() / 100 + 601);
  std::string out(size, '\0');
  if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()),
                               static_cast<unsigned int>(data.size()), 9, 0, 0) != BZ_OK) {
    throw std::runtime_error("bzip2");
  }
  out.resize(size);
  return out;
}

std::string zstd(const std::string& data) {
  std::string out(ZSTD_compressBound(data.size()), '\0');
  size_t n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
  if (ZSTD_isError(n)) throw std::runtime_error("zstd");
  out.resize(n);
  return out;
}

std::string xz(const std::string& data) {
  std::string out(lzma_stream_buffer_bound(data.size()), '\0');
  // pos starts at 0 and is advanced to the encoded length.
  size_t pos = 0;
  if (lzma_easy_buffer_encode(
          6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(data.data()), data.size(),
          reinterpret_cast<uint8_t*>(out.data()), &pos, out.size()) != LZMA_OK) {
    throw std::runtime_error("xz");
  }
  out.resize(pos);
  return out;
}

// The version-needed-to-extract value written for each method; a value outside the enum gets 20.
uint16_t version_needed(ZipMethod method) {
  switch (method) {
    case ZipMethod::kStored:
      return 10;
    case ZipMethod::kDeflate:
      return 20;
    case ZipMethod::kBzip2:
      return 46;
    case ZipMethod::kZstd:
    case ZipMethod::kXz:
      return 63;
  }
  return 20;
}

}  // namespace

uint32_t zip_crc32(const std::string& data) {
  // crc32(0, Z_NULL, 0) gives zlib's initial CRC value.
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most 4 GiB a call; fixtures are far smaller.
  return static_cast<uint32_t>(
      crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string compress_member(const std::string& data, ZipMethod method) {
  switch (method) {
    case ZipMethod::kStored:
      return data;
    case ZipMethod::kDeflate:
      return deflate_raw(data);
    case ZipMethod::kBzip2:
      return bzip2(data);
    case ZipMethod::kZstd:
      return zstd(data);
    case ZipMethod::kXz:
      return xz(data);
  }
  return data;
}

std::string zip_bytes(const std::vector<ZipMember>& members) {
  std::string out;
  std::string directory;
  for (const ZipMember& m : members) {
    const std::string packed = compress_member(m.data, m.method);
    // The CRC and size come from the uncompressed data unless overridden; the compressed size is
    // always the real one.
    const uint32_t crc = m.crc.value_or(zip_crc32(m.data));
    const uint32_t size = m.uncompressed_size.value_or(static_cast<uint32_t>(m.data.size()));
    const uint16_t flags = m.utf8_name ? 0x0800 : 0;
    // The local header's offset, taken before it is written, is what the central directory entry
    // points back to.
    const uint32_t offset = static_cast<uint32_t>(out.size());

    // Fields shared by the local header and the central directory entry,
    // from "version needed" to "extra field length".
    std::string common;
    put16(common, version_needed(m.method));
    put16(common, flags);
    put16(common, static_cast<uint16_t>(m.method));
    put16(common, 0);       // time
    put16(common, 0x5A21);  // date: 2025-01-01
    put32(common, crc);
    put32(common, static_cast<uint32_t>(packed.size()));
    put32(common, size);
    put16(common, static_cast<uint16_t>(m.name.size()));
    // Extra field length 0; no data descriptor follows, since CRC and sizes are already in the
    // header.
    put16(common, 0);

    put32(out, 0x04034B50);
    out += common;
    out += m.name;
    out += packed;

    put32(directory, 0x02014B50);
    put16(directory, 0x031E);  // made by: Unix, 3.0
    directory += common;
    put16(directory, 0);            // comment length
    put16(directory, 0);            // disk number
    put16(directory, 0);            // internal attributes
    // The Unix mode goes in the upper 16 bits, matching the Unix host named in made-by.
    put32(directory, 0644u << 16);  // external attributes: a regular file
    put32(directory, offset);
    directory += m.name;
  }
  const uint32_t directory_offset = static_cast<uint32_t>(out.size());
  out += directory;
  // End record: disk numbers 0, then the entry count on this disk and in total, the directory's
  // size and offset, and an empty comment.
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint16_t>(members.size()));
  put16(out, static_cast<uint16_t>(members.size()));
  put32(out, static_cast<uint32_t>(directory.size()));
  put32(out, directory_offset);
  put16(out, 0);
  return out;
}

}  // namespace quorvel::testing
