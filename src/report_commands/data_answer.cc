#include "report_commands/data_answer.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "report_commands/server_json.h"

namespace quorvel {
namespace {

// The compact text is written by nlohmann's own serializer, value by value,
// so that it is byte for byte what write_compact() gives the document.
using Serializer = nlohmann::detail::serializer<Json>;

// What a value is to the commands, from where it stands.
enum class Slot { kNone, kResult, kMessage, kData, kVersion, kMeta, kGeneratedAt };

// The SAX handler of Json::sax_parse. The answer's top-level members are
// followed by name (the last of a repeated one counts, as in the document);
// only `data` is written, and only its `_version` and `meta.generated_at`
// are kept besides. Every buffer it grows is counted against the budget
// before it grows, the old buffer included while both are alive.
class DataAnswerReader {
 public:
  DataAnswerReader(std::string_view text, size_t budget)
      : text_bytes_(text.size()),
        budget_(budget),
        parser_(parser_memory(text)),
        out_adapter_(std::make_shared<Output>(*this)),
        serializer_(out_adapter_, ' '),
        scratch_(std::string()),
        over_(parser_ > budget) {}

  bool null() {
    const Slot s = begin_value();
    not_a_text(s);
    if (s == Slot::kData) answer_.data_is_null = true;
    if (capturing_) write("null", 4);
    return end_scalar(s);
  }
  bool boolean(bool v) {
    const Slot s = begin_value();
    not_a_text(s);
    if (capturing_) v ? write("true", 4) : write("false", 5);
    return end_scalar(s);
  }
  bool number_integer(Json::number_integer_t v) { return number(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return number(v); }
  bool number_float(Json::number_float_t v, const std::string&) { return number(v); }
  bool string(std::string& v) {
    const Slot s = begin_value();
    if (capturing_) write_text(v);
    switch (s) {
      case Slot::kResult:
        answer_.succeeded = false;
        break;
      case Slot::kMessage:
        answer_.message = std::move(v);
        break;
      case Slot::kVersion:
        answer_.version = std::move(v);
        break;
      case Slot::kGeneratedAt:
        answer_.generated_at = std::move(v);
        break;
      default:
        break;
    }
    if (used() > budget_) over_ = true;
    return end_scalar(s);
  }
  bool binary(Json::binary_t&) { return false; }  // JSON text has none

  bool start_object(size_t) {
    const Slot s = begin_value();
    not_a_text(s);
    if (s == Slot::kData) data_is_object_ = true;
    if (s == Slot::kMeta) in_meta_ = true;
    ++depth_;
    if (capturing_) {
      write("{", 1);
      object_starts_.push_back(names_.size());
    }
    return !over_;
  }
  bool key(std::string& name) {
    if (depth_ == 1) {
      top_slot_ = name == "result"    ? Slot::kResult
                  : name == "message" ? Slot::kMessage
                  : name == "data"    ? Slot::kData
                                      : Slot::kNone;
      return true;
    }
    if (!capturing_) return true;
    if (depth_ == 2 && data_is_object_) {
      data_slot_ = name == "_version" ? Slot::kVersion : name == "meta" ? Slot::kMeta : Slot::kNone;
    }
    if (depth_ == 3 && in_meta_) names_generated_at_ = name == "generated_at";
    separate();
    write_text(name);
    write(":", 1);
    return note_name(std::hash<std::string_view>()(name));
  }
  bool end_object() {
    if (capturing_) {
      // A repeated name is sent back to the document's reading: it keeps
      // the name's first place with its last value.
      const auto first = names_.begin() + static_cast<std::ptrdiff_t>(object_starts_.back());
      std::sort(first, names_.end());
      if (std::adjacent_find(first, names_.end()) != names_.end()) {
        repeated_ = true;
        return false;
      }
      names_.erase(first, names_.end());
      object_starts_.pop_back();
      write("}", 1);
    }
    return end_container();
  }
  bool start_array(size_t) {
    const Slot s = begin_value();
    not_a_text(s);
    ++depth_;
    if (capturing_) write("[", 1);
    return !over_;
  }
  bool end_array() {
    if (capturing_) write("]", 1);
    return end_container();
  }

  template <typename Exception>
  bool parse_error(size_t, const std::string&, const Exception& e) {
    error_ = e.what();
    return false;
  }

  bool over() const { return over_; }
  bool repeated() const { return repeated_; }
  const std::string& error() const { return error_; }
  DataAnswer take() {
    if (!answer_.has_data) {  // as a missing member reads: null
      answer_.data_is_null = true;
      out_ = "null";
    }
    if (out_.capacity() / 2 > out_.size()) out_.shrink_to_fit();
    answer_.data_text = std::move(out_);
    return std::move(answer_);
  }

 private:
  // Appends to the compact text within the budget; once past it, nothing
  // more is written and the reading stops at the end of the event.
  class Output : public nlohmann::detail::output_adapter_protocol<char> {
   public:
    explicit Output(DataAnswerReader& reader) : reader_(reader) {}
    void write_character(char c) override { reader_.write(&c, 1); }
    void write_characters(const char* s, size_t n) override { reader_.write(s, n); }

   private:
    DataAnswerReader& reader_;
  };

  size_t used() const {
    const size_t texts = (answer_.message ? answer_.message->capacity() : 0) +
                         (answer_.version ? answer_.version->capacity() : 0) +
                         (answer_.generated_at ? answer_.generated_at->capacity() : 0);
    return parser_ + out_.capacity() + names_.capacity() * sizeof(uint64_t) +
           object_starts_.capacity() * sizeof(size_t) + texts;
  }
  // Whether a buffer of `capacity` may grow to hold `needed` elements of
  // `size` bytes: it doubles, and the old one lives until the new one is
  // filled.
  bool may_grow(size_t capacity, size_t needed, size_t size) {
    if (needed <= capacity) return true;
    const size_t grown = std::max(needed, 2 * capacity) * size;
    if (grown > budget_ || used() > budget_ - grown) over_ = true;
    return !over_;
  }
  void write(const char* s, size_t n) {
    if (out_.size() + n > out_.capacity() &&
        (over_ || !may_grow(out_.capacity(), out_.size() + n, 1))) {
      return;
    }
    if (n == 1) {
      out_.push_back(*s);
    } else {
      out_.append(s, n);
    }
  }
  // A string or a name, quoted and escaped: the lexer's buffer is lent to
  // the serializer's string value and given back.
  void write_text(std::string& text) {
    std::string& lent = scratch_.get_ref<std::string&>();
    lent.swap(text);
    serializer_.dump(scratch_, false, false, 0);
    lent.swap(text);
  }
  void separate() {
    if (out_.empty()) return;
    const char last = out_.back();
    if (last != '{' && last != '[' && last != ':') write(",", 1);
  }
  bool note_name(uint64_t hash) {
    if (!may_grow(names_.capacity(), names_.size() + 1, sizeof(uint64_t))) return false;
    names_.push_back(hash);
    return true;
  }

  // `result` passes the success test only as the integer 0 (0.0 fails it).
  template <typename Number>
  bool number(Number v) {
    const Slot s = begin_value();
    not_a_text(s);
    if (s == Slot::kResult) answer_.succeeded = std::is_integral_v<Number> && v == 0;
    if (capturing_) serializer_.dump(Json(v), false, false, 0);
    return end_scalar(s);
  }

  // Where the next value stands, starting `data`'s writing when it is that.
  Slot begin_value() {
    Slot s = Slot::kNone;
    if (depth_ == 1) {
      s = top_slot_;
    } else if (capturing_ && depth_ == 2 && data_is_object_) {
      s = data_slot_;
    } else if (capturing_ && depth_ == 3 && in_meta_ && names_generated_at_) {
      s = Slot::kGeneratedAt;
    }
    if (s == Slot::kData) {
      // A repeated `data`: its last value counts.
      capturing_ = true;
      data_is_object_ = false;
      in_meta_ = false;
      out_.clear();
      // Room for the whole text: its compact writing is seldom longer, and
      // pages never written take no memory.
      if (out_.capacity() < text_bytes_ && used() < budget_) {
        out_.reserve(std::min(text_bytes_, budget_ - used() + out_.capacity()));
      }
      names_.clear();
      object_starts_.clear();
      answer_.has_data = true;
      answer_.data_is_null = false;
      answer_.version.reset();
      answer_.generated_at.reset();
    }
    if (capturing_) separate();
    return s;
  }
  // The value of a text member is none unless it is a JSON text, and `result`
  // fails the success test unless it is the integer 0.
  void not_a_text(Slot s) {
    switch (s) {
      case Slot::kResult:
        answer_.succeeded = false;
        break;
      case Slot::kMessage:
        answer_.message.reset();
        break;
      case Slot::kVersion:
        answer_.version.reset();
        break;
      case Slot::kGeneratedAt:
        answer_.generated_at.reset();
        break;
      default:
        break;
    }
  }
  bool end_scalar(Slot s) {
    if (s == Slot::kData) capturing_ = false;
    return !over_;
  }
  bool end_container() {
    --depth_;
    if (depth_ == 2) in_meta_ = false;
    if (capturing_ && depth_ == 1) capturing_ = false;
    return !over_;
  }

  const size_t text_bytes_;
  const size_t budget_;
  const size_t parser_;  // what the parser itself holds at most
  std::string out_;      // the compact writing of `data`
  std::shared_ptr<Output> out_adapter_;
  Serializer serializer_;
  Json scratch_;  // a string value, lent the text to write

  size_t depth_ = 0;             // containers open
  Slot top_slot_ = Slot::kNone;  // the top-level member being read
  bool capturing_ = false;       // within `data`'s value
  bool data_is_object_ = false;
  Slot data_slot_ = Slot::kNone;     // the member of `data` being read
  bool in_meta_ = false;             // within `data.meta`, an object
  bool names_generated_at_ = false;  // the member of `meta` being read is `generated_at`
  // The hashes of the names of every object open within `data`, each
  // object's from its start; equal hashes count as a repeated name (two
  // different names meeting by chance only take the slower way).
  std::vector<uint64_t> names_;
  std::vector<size_t> object_starts_;

  DataAnswer answer_;
  bool over_;
  bool repeated_ = false;
  std::string error_;
};

// The same answer from the whole document.
DataAnswer answer_of(const Json& document) {
  DataAnswer answer;
  answer.succeeded = envelope_succeeded(document);
  answer.message = server_text(member(document, "message"));
  answer.has_data = document.is_object() && document.contains("data");
  const Json& data = member(document, "data");
  answer.data_is_null = data.is_null();
  if (auto text = write_compact(data)) {
    answer.data_text = std::move(text).value();
  } else {
    answer.write_error = std::move(text).error();
  }
  answer.version = server_text(member(data, "_version"));
  answer.generated_at = server_text(member(member(data, "meta"), "generated_at"));
  return answer;
}

}  // namespace

Result<DataAnswer, std::string> read_data_answer(std::string_view text, const JsonBudget& budget) {
  QUORVEL_TRY(check_nesting(text));
  const size_t limit = budget.bytes_for(text.size());
  {
    DataAnswerReader reader(text, limit);
    bool written = true;
    try {
      if (!reader.over()) Json::sax_parse(text, &reader);
    } catch (const Json::exception&) {
      written = false;  // the writer refused a text: the document's reading says why
    }
    if (reader.over()) return Err(over_budget_text(limit));
    if (!reader.error().empty()) return Err(reader.error());
    if (written && !reader.repeated()) return reader.take();
  }
  QUORVEL_ASSIGN_OR_RETURN(Json document, parse_document(text, budget));
  return answer_of(document);
}

Result<DataAnswer, HttpError> read_data_body(const HttpResponse& response,
                                             const JsonBudget& budget) {
  auto answer = read_data_answer(response.body, budget);
  if (!answer) return Err(decoding_error(std::move(answer).error()));
  return std::move(answer).value();
}

}  // namespace quorvel
