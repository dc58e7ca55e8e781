// The English texts of the update question and of the download's progress
// display, kept apart from the dialogs so that they are tested without a
// display.
#ifndef QUORVEL_UPDATER_UPDATE_TEXTS_H_
#define QUORVEL_UPDATER_UPDATE_TEXTS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "updater/updater.h"

namespace quorvel {

struct QuestionTexts {
  std::string title;
  std::string message;    // the dialog's main line
  std::string secondary;  // the versions, the notes and the question
};

QuestionTexts question_texts(const UpdateQuestion& question);

// "512 bytes", "3.2 MB": decimal units, one decimal, as download displays
// commonly show sizes.
std::string byte_size_text(uint64_t bytes);

// "3.2 MB of 20.0 MB (16%)", or "3.2 MB" while the whole length is unknown.
std::string download_figures(uint64_t received, std::optional<uint64_t> total);

}  // namespace quorvel

#endif  // QUORVEL_UPDATER_UPDATE_TEXTS_H_
