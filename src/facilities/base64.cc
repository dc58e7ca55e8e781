#include "facilities/base64.h"

#include <openssl/evp.h>

#include <algorithm>

namespace quorvel {
namespace {

// OpenSSL counts in int: bytes go through it in pieces well below that,
// whole groups of three bytes (four characters) each.
constexpr size_t kBytesPerPiece = size_t{3} << 24;
constexpr size_t kTextPerPiece = kBytesPerPiece / 3 * 4;

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::string piece;
  for (size_t at = 0; at < bytes.size(); at += kBytesPerPiece) {
    const std::string_view in = bytes.substr(at, kBytesPerPiece);
    piece.resize((in.size() + 2) / 3 * 4 + 1);
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(piece.data()), bytes_of(in),
                                  static_cast<int>(in.size()));
    out.append(piece.data(), static_cast<size_t>(n));
  }
  return out;
}

Result<std::string, std::string> base64_decode(std::string_view text) {
  // EVP_DecodeBlock skips blanks and counts padding as output bytes: check
  // the form here and drop the padding's bytes after.
  const auto refuse = [] { return Err(std::string("not Base64 text")); };
  if (text.size() % 4 != 0) return refuse();
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
    ++padding;
  for (size_t i = 0; i + padding < text.size(); ++i) {
    const char c = text[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter && c != '+' && c != '/') return refuse();
  }
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::string piece;
  for (size_t at = 0; at < text.size(); at += kTextPerPiece) {
    const std::string_view in = text.substr(at, kTextPerPiece);
    piece.resize(in.size() / 4 * 3);
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(piece.data()), bytes_of(in),
                                  static_cast<int>(in.size()));
    if (n < 0) return refuse();
    out.append(piece.data(), static_cast<size_t>(n));
  }
  out.resize(out.size() - std::min(padding, out.size()));
  return out;
}

}  // namespace quorvel
