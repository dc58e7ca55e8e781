/*
 * Formats sizes, download progress and the update question's texts in English, with no dialog
 * code.
 */
#include "updater/update_texts.h"

#include <cstdio>

namespace quorvel {

// Uses decimal units chosen by thresholds: 999 gives "999 bytes", 1500 gives "1.5 kB", and 3200000
// gives "3.2 MB".
std::string byte_size_text(uint64_t bytes) {
  char text[32];
  if (bytes < 1000) {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  } else if (bytes < 1000 * 1000) {
    std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1e3);
  } else if (bytes < uint64_t{1000} * 1000 * 1000) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
  }
  return text;
}

QuestionTexts question_texts(const UpdateQuestion& q) {
  QuestionTexts t;
  t.title = "Update available";
  t.message = "A new version of Quorvel Pro is available.";
  t.secondary = "Quorvel Pro " + q.version + " is available; you have " + q.running_version + ".";
  // The notes get their own paragraph only when they are non-empty.
  if (!q.notes.empty()) t.secondary += "\n\nRelease notes:\n" + q.notes;
  t.secondary += "\n\nWould you like to install it now?";
  return t;
}

std::string download_figures(uint64_t received, std::optional<uint64_t> total) {
  // An unknown or zero total shows the received bytes alone, which also keeps the division below
  // from dividing by zero.
  if (!total || *total == 0) return byte_size_text(received);
  // Received bytes are capped at the total, so an overlong download shows 100%. The percent rounds
  // down: 1500 of 4000 gives 37.
  const uint64_t shown = received < *total ? received : *total;
  const unsigned percent = static_cast<unsigned>(shown * 100 / *total);
  return byte_size_text(shown) + " of " + byte_size_text(*total) + " (" +
         std::to_string(percent) + "%)";
}

}  // namespace quorvel
