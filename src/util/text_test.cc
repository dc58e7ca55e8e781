/*
 * Checks the text helpers against expected outputs written out in full, edges included: empty
 * input, cut-short, overlong and surrogate UTF-8, non-ASCII letters and whole floats.
 */
#include "util/text.h"

#include <gtest/gtest.h>

#include <tuple>

namespace quorvel {
namespace {

TEST(Utf8Test, AcceptsWellFormedAndRefusesMalformedText) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("août é 😀"));
  const char* bad[] = {
      "\xff",              // never valid
      "\xc3",              // truncated two-byte form
      "\xc0\xaf",          // overlong "/"
      "\xed\xa0\x80",      // surrogate
      "\xf4\x90\x80\x80",  // above U+10FFFF
      "a\x80",             // stray continuation byte
  };
  // Every one of these is shorter than eight bytes, so the eight-byte ASCII skip never runs and
  // each is judged by sequence_length alone.
  for (const char* b : bad) EXPECT_FALSE(is_valid_utf8(b)) << b;
}

TEST(StartsWithAsciiNocaseTest, LettersOfTheTextInEitherCase) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"FILE://x", "file://", true},
      {"file://", "file://", true},
      {"File:/", "file://", false},
      {"localhost", "localhost", true},
      {"Ä", "ä", false},
      {"", "", true},
  };
  // "Ä" against "ä" is false because only ASCII capitals are folded, so multibyte letters must
  // match byte for byte.
  for (const auto& [text, prefix, expected] : cases) {
    EXPECT_EQ(starts_with_ascii_nocase(text, prefix), expected) << text << " / " << prefix;
  }
}

TEST(QuoteTextTest, EscapesBackslashesQuotesAndControls) {
  EXPECT_EQ(quote_text(R"(C:\Users\a)"), R"("C:\\Users\\a")");
  EXPECT_EQ(quote_text("say \"hi\"\n\t\x01"), R"("say \"hi\"\n\t\u{1}")");
  EXPECT_EQ(quote_text("février"), "\"février\"");
}

TEST(FloatTextTest, ShortestTextWithADecimalPoint) {
  EXPECT_EQ(float_text(2024.5), "2024.5");
  EXPECT_EQ(float_text(2025.0), "2025.0");
  // A whole value written in exponent form still comes out in fixed notation with ".0".
  EXPECT_EQ(float_text(2e3), "2000.0");
  EXPECT_EQ(float_text(0.1), "0.1");
  EXPECT_EQ(float_text(-1.25), "-1.25");
}

TEST(BytesAsText, KeepsTextAndShowsOtherBytesInHex) {
  const std::pair<std::string, std::string> cases[] = {
      {"report.qvp", "report.qvp"},
      {"caf\xc3\xa9.qvp", "caf\xc3\xa9.qvp"},  // UTF-8 stays
      {"caf\xe9.qvp", "caf\\xE9.qvp"},           // Latin-1 does not
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},      // a surrogate
      {"\xc3", "\\xC3"},                          // cut short
      {"", ""},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(bytes_as_text(bytes), text);
    // Every result must itself be valid UTF-8, since each refused byte becomes four ASCII
    // characters.
    EXPECT_TRUE(is_valid_utf8(bytes_as_text(bytes)));
  }
}

}  // namespace
}  // namespace quorvel
