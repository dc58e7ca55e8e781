/*
 * Checks the download figures with and without a known total, and the question's text with and
 * without release notes.
 */
#include "updater/update_texts.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(UpdateTextsTest, DownloadFiguresShowBytesAndPercent) {
  struct Case {
    uint64_t received;
    std::optional<uint64_t> total;
    const char* expected;
  };
  // The cases cover a capped overshoot, a zero total treated as unknown, and 37.5% rounded down to
  // 37%.
  const Case cases[] = {
      {0, std::nullopt, "0 bytes"},
      {999, std::nullopt, "999 bytes"},
      {3'200'000, std::nullopt, "3.2 MB"},
      {0, 20'000'000, "0 bytes of 20.0 MB (0%)"},
      {3'200'000, 20'000'000, "3.2 MB of 20.0 MB (16%)"},
      {20'000'000, 20'000'000, "20.0 MB of 20.0 MB (100%)"},
      {1'500, 4'000, "1.5 kB of 4.0 kB (37%)"},
      {25'000'000, 20'000'000, "20.0 MB of 20.0 MB (100%)"},  // a server that sent more
      {5, 0, "5 bytes"},
  };
  for (const Case& c : cases) EXPECT_EQ(download_figures(c.received, c.total), c.expected);
}

TEST(UpdateTextsTest, TheQuestionNamesBothVersionsAndTheNotes) {
  auto with_notes = question_texts({"4.3.2", "4.3.1", "Corrections d'affichage"});
  EXPECT_EQ(with_notes.secondary,
            "Quorvel Pro 4.3.2 is available; you have 4.3.1.\n\nRelease notes:\n"
            "Corrections d'affichage\n\nWould you like to install it now?");
  // The fields are the offered version, the running version and the notes. Empty notes leave out
  // the release-notes paragraph.
  auto bare = question_texts({"5.0.0", "4.3.1", ""});
  EXPECT_EQ(bare.secondary,
            "Quorvel Pro 5.0.0 is available; you have 4.3.1.\n\nWould you like to install it now?");
  EXPECT_EQ(bare.title, "Update available");
}

}  // namespace
}  // namespace quorvel
