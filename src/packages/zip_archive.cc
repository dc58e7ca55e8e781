#include "packages/zip_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <utility>

#include "util/text.h"

namespace quorvel {
namespace {

// Read-ahead of libarchive over the file: large enough for a few calls per
// megabyte, small enough to be cheap for the manifest.
constexpr size_t kBlockSize = size_t{64} << 10;

// Reports run to a few megabytes: one allocation serves them.
constexpr size_t kFirstAllocation = size_t{8} << 20;

// The methods libarchive names in its format text ("ZIP 2.0 (deflation)")
// that packages may use: stored, deflate, bzip2 and Zstandard.
constexpr std::array<std::string_view, 4> kReadableMethods = {"uncompressed", "deflation", "bzip",
                                                              "zstd"};

// libarchive turns member names into the thread's character set: under the
// "C" locale a UTF-8 name with a non-ASCII letter is lost. With a UTF-8
// character set the name bytes come through unchanged, whatever locale the
// program runs in, so every call into the reader runs under this guard.
class Utf8Names {
 public:
  Utf8Names() {
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (utf8 != locale_t{}) previous_ = ::uselocale(utf8);
  }
  ~Utf8Names() {
    if (previous_ != locale_t{}) ::uselocale(previous_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t previous_{};
};

std::string error_text(struct archive* reader) {
  const char* text = archive_error_string(reader);
  if (text == nullptr) return "unknown archive error";
  // Some of libarchive's texts end with a line break.
  std::string_view trimmed(text);
  while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == ' ')) {
    trimmed.remove_suffix(1);
  }
  return std::string(trimmed);
}

// The method name inside the parentheses of the current member's format text.
std::string_view method_name(struct archive* reader) {
  const char* format = archive_format_name(reader);
  if (format == nullptr) return {};
  std::string_view text(format);
  size_t open = text.rfind('(');
  size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
  return text.substr(open + 1, close - open - 1);
}

}  // namespace

ZipArchive::ZipArchive(PackageFile file, struct archive* reader)
    : file_(std::move(file)), reader_(reader) {}

ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : file_(std::move(other.file_)),
      reader_(std::exchange(other.reader_, nullptr)),
      entry_(other.entry_),
      status_(other.status_),
      found_(other.found_) {}

ZipArchive::~ZipArchive() {
  if (reader_ != nullptr) archive_read_free(reader_);
}

Result<ZipArchive, std::string> ZipArchive::open(PackageFile file) {
  Utf8Names names;
  struct archive* reader = archive_read_new();
  if (reader == nullptr) return Err(std::string("out of memory"));
  // The seekable ZIP reader works from the central directory, as the archive
  // itself defines its members; the streaming one would guess them from the
  // local headers.
  if (archive_read_support_format_zip_seekable(reader) != ARCHIVE_OK ||
      archive_read_open_fd(reader, file.fd(), kBlockSize) != ARCHIVE_OK) {
    std::string text = error_text(reader);
    archive_read_free(reader);
    return Err(std::move(text));
  }
  ZipArchive zip(std::move(file), reader);
  // libarchive reads the central directory with the first header.
  zip.next_header();
  if (zip.status_ == ARCHIVE_FATAL) return Err(error_text(reader));
  return zip;
}

void ZipArchive::next_header() {
  status_ = archive_read_next_header(reader_, &entry_);
  found_ = false;
}

Result<void, std::string> ZipArchive::find(std::string_view name) {
  Utf8Names names;
  if (found_) next_header();
  for (;; next_header()) {
    if (status_ == ARCHIVE_EOF) return Err("no member named " + quote_text(name));
    if (status_ == ARCHIVE_FATAL) return Err(error_text(reader_));
    const char* path = archive_entry_pathname(entry_);
    if (path == nullptr || name != path) continue;
    if (status_ == ARCHIVE_FAILED) return Err(error_text(reader_));
    if (archive_entry_is_encrypted(entry_))
      return Err("member " + quote_text(name) + " is encrypted");
    std::string_view method = method_name(reader_);
    if (std::find(kReadableMethods.begin(), kReadableMethods.end(), method) ==
        kReadableMethods.end()) {
      return Err("member " + quote_text(name) + " uses an unsupported compression method (" +
                 std::string(method) + ")");
    }
    found_ = true;
    return {};
  }
}

Result<std::string, std::string> ZipArchive::read_text(size_t limit) {
  Utf8Names names;
  if (!found_) return Err(std::string("no member chosen"));
  const std::string too_large = "member is larger than " + std::to_string(limit) + " bytes";
  size_t expected = 0;
  if (archive_entry_size_is_set(entry_)) {
    const int64_t declared = archive_entry_size(entry_);
    if (declared < 0 || static_cast<uint64_t>(declared) > limit) return Err(too_large);
    expected = static_cast<size_t>(declared);
  }
  // Decompress straight into the text, sized from the record (one byte more
  // lets a longer member show at once) but never trusting it for more than
  // kFirstAllocation up front: the text grows as the data really comes.
  std::string text(std::clamp<size_t>(expected, 4096, kFirstAllocation) + 1, '\0');
  size_t used = 0;
  for (;;) {
    // used <= limit here, so the text can always grow to limit + 1.
    if (used == text.size()) text.resize(std::min(text.size() * 2, limit + 1));
    la_ssize_t n = archive_read_data(reader_, text.data() + used, text.size() - used);
    // A bad CRC or a wrong size shows as ARCHIVE_WARN on the last call.
    if (n < 0) return Err(error_text(reader_));
    if (n == 0) break;
    used += static_cast<size_t>(n);
    if (used > limit) return Err(too_large);
  }
  text.resize(used);
  if (!is_valid_utf8(text)) return Err(std::string("member is not valid UTF-8 text"));
  return text;
}

}  // namespace quorvel
