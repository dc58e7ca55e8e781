#include "util/console.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace quorvel {
namespace {

std::mutex& console_mutex() {
  static std::mutex m;
  return m;
}

void write_line(FILE* stream, std::string_view line) {
  std::string text(line);
  text += '\n';
  std::lock_guard<std::mutex> lock(console_mutex());
  // A closed or full stream must not stop the program: the result is ignored.
  (void)std::fwrite(text.data(), 1, text.size(), stream);
  (void)std::fflush(stream);
}

}  // namespace

void console_line(std::string_view line) { write_line(stdout, line); }

void error_line(std::string_view line) { write_line(stderr, line); }

}  // namespace quorvel
