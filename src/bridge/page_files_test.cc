/*
 * Tests the content types chosen by extension, the order in which PageFiles::resolve falls back,
 * and Brotli decompression of large, empty and damaged streams. The decompression tests compress
 * their input with the library's encoder, so a round trip is checked against the original text.
 */
#include "bridge/page_files.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

std::string compress(const std::string& text) {
  // `size` goes in as the buffer's capacity and comes back as the compressed length, which the
  // resize then keeps.
  size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

TEST(PageFiles, ContentTypeFollowsTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-Cagukg2U.js", "text/javascript"},
      {"/assets/a.MJS", "text/javascript"},
      {"/assets/index-DVEInIz1.css", "text/css"},
      {"/vite.svg", "image/svg+xml"},
      {"/fonts/inter.woff2", "font/woff2"},
      {"/data.json", "application/json"},
      {"/icon.png", "image/png"},
      {"/README", "application/octet-stream"},
      {"/dir.v2/file", "application/octet-stream"},
      {"/archive.qvp", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(PageFiles, APathThatNamesNoFileFallsBackInOrder) {
  // resolve never decompresses, so the `compressed` fields hold plain labels that show which file
  // answered.
  const PageFile files[] = {
      {"/index.html", "root"},     {"/about.html", "about"}, {"/docs/index.html", "docs"},
      {"/docs.html", "docs-page"}, {"/assets/app.js", "js"},
  };
  PageFiles table(files);
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"/assets/app.js", "js", false},
      {"/index.html", "root", false},
      {"/about", "about", true},     // path + ".html"
      {"/docs", "docs-page", true},  // ".html" comes before "/index.html"
      {"/docs/", "root", true},      // "/docs/.html", "/docs//index.html": neither
      {"/icon.svg", "root", true},   // the page's icon request gets the start page
      {"/", "root", true},
      {"", "root", true},
      {"/ASSETS/APP.JS", "root", true},  // names match exactly
  };
  for (const auto& [path, content, fell_back] : cases) {
    // fb starts as the opposite of the expected value, which proves that resolve writes it.
    bool fb = !fell_back;
    const PageFile* f = table.resolve(path, &fb);
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(f->compressed, content) << path;
    EXPECT_EQ(fb, fell_back) << path;
  }
  // Without "/index.html" the last fallback finds nothing and resolve gives null.
  const PageFile no_index[] = {{"/a.js", "a"}};
  bool fb = false;
  EXPECT_EQ(PageFiles(no_index).resolve("/b.js", &fb), nullptr);
}

TEST(PageFiles, DecompressesWholeAndRefusesDamagedStreams) {
  std::string big;
  // The output passes the 64 KiB buffer, so the decoder returns NEEDS_MORE_OUTPUT several times.
  // The "é" adds multibyte characters.
  for (int i = 0; i < 200000; ++i) big += "ligne " + std::to_string(i) + " é\n";  // > 64 KiB
  const std::string packed = compress(big);
  auto text = brotli_decompress(packed);
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(*text, big);

  // An empty text compresses to a valid stream that decodes to an empty string.
  EXPECT_EQ(brotli_decompress(compress("")).value(), "");
  EXPECT_FALSE(brotli_decompress(packed.substr(0, packed.size() / 2)).ok());  // truncated
  EXPECT_FALSE(brotli_decompress(packed + "x").ok());                         // trailing
  EXPECT_FALSE(brotli_decompress("not brotli at all").ok());
}

}  // namespace
}  // namespace quorvel
