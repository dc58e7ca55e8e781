#include "report_commands/data_answer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "report_commands/server_json.h"
#include "util/json_sax.h"

namespace quorvel {
namespace {

// The compact text is written by nlohmann's own serializer, value by value,
// so that it is byte for byte what write_compact() gives the document.
using Serializer = nlohmann::detail::serializer<Json>;

// What a value is to the commands, from where it stands.
enum class Slot { kNone, kResult, kMessage, kData, kVersion, kMeta, kGeneratedAt };

// Folding repeated names moves text; past this many times the answer's size
// (a hostile answer repeating names at every level of a deep nesting), the
// answer is read as a document instead.
constexpr size_t kMostFoldMovesPerByte = 8;

// The events of the answer's text. Its top-level members are followed by
// name (the last of a repeated one counts, as in the document); only `data`
// is written, and only its `_version` and `meta.generated_at` are kept
// besides. Every buffer it grows is counted against the budget before it
// grows, the old buffer included while both are alive.
class DataAnswerReader : public JsonEvents {
 public:
  DataAnswerReader(std::string_view text, size_t budget)
      : text_bytes_(text.size()),
        budget_(budget),
        parser_(parser_memory(text)),
        out_adapter_(std::make_shared<Output>(*this)),
        serializer_(out_adapter_, ' '),
        scratch_(std::string()),
        most_fold_moves_(kMostFoldMovesPerByte * text.size() + (size_t{1} << 20)),
        over_(parser_ > budget) {}

  bool null() override {
    const Slot s = begin_value();
    not_a_text(s);
    if (s == Slot::kData) answer_.data_is_null = true;
    if (capturing_) write("null", 4);
    return end_scalar(s);
  }
  bool boolean(bool v) override {
    const Slot s = begin_value();
    not_a_text(s);
    if (capturing_) v ? write("true", 4) : write("false", 5);
    return end_scalar(s);
  }
  bool number_integer(Json::number_integer_t v) override { return number(v); }
  bool number_unsigned(Json::number_unsigned_t v) override { return number(v); }
  bool number_float(Json::number_float_t v, const std::string&) override { return number(v); }
  bool string(std::string& v) override {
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
  bool binary(Json::binary_t&) override { return false; }  // JSON text has none

  bool start_object(size_t) override {
    const Slot s = begin_value();
    not_a_text(s);
    if (s == Slot::kData) data_is_object_ = true;
    if (s == Slot::kMeta) in_meta_ = true;
    ++depth_;
    if (capturing_) {
      if (!may_grow(object_starts_.capacity(), object_starts_.size() + 1, sizeof(size_t))) {
        return false;
      }
      object_starts_.push_back(members_.size());
      write("{", 1);
    }
    return !over_;
  }
  bool key(std::string& name) override {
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
    if (!may_grow(members_.capacity(), members_.size() + 1, sizeof(Member))) return false;
    const size_t begin = out_.size();
    write_text(name);
    write(":", 1);
    members_.push_back({std::hash<std::string_view>()(name), begin, out_.size(), begin});
    return !over_;
  }
  bool end_object() override {
    if (capturing_) {
      const size_t first = object_starts_.back();
      if (!fold_repeated_names(first)) return false;
      members_.resize(first);
      object_starts_.pop_back();
      write("}", 1);
    }
    return end_container();
  }
  bool start_array(size_t) override {
    const Slot s = begin_value();
    not_a_text(s);
    ++depth_;
    if (capturing_) write("[", 1);
    return !over_;
  }
  bool end_array() override {
    if (capturing_) write("]", 1);
    return end_container();
  }

  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = e.what();
    return false;
  }

  bool over() const { return over_; }
  // Folding the repeated names would have moved too much text.
  bool fold_too_costly() const { return fold_too_costly_; }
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

  // A member of an object open within `data`, by where its text lies in
  // `out_`: `"name":` from `begin` to `colon`, then its value up to the
  // next member's comma or the object's end.
  struct Member {
    uint64_t hash;  // of the name
    size_t begin;
    size_t colon;
    size_t last;  // while folding: the `begin` of the name's last member, or kDropped
  };
  static constexpr size_t kDropped = SIZE_MAX;

  std::string_view name_of(const Member& m) const {
    return std::string_view(out_).substr(m.begin, m.colon - m.begin);
  }

  // Folds the names that the object whose members start at `first` repeats,
  // in its text at the end of out_: each keeps its first place and its last
  // value, and the members after it close up. The text is rewritten in
  // place, so that a repeated name costs no copy of the object that holds
  // it: only the last values that move to an earlier place are set aside.
  // The members are written from the last to the first, each against the
  // end of the text: what is written from a member on is never longer than
  // what the text held from there on, so that nothing still to be read is
  // overwritten. The result then moves to its place.
  bool fold_repeated_names(size_t first) {
    const auto members = members_.begin() + static_cast<std::ptrdiff_t>(first);
    if (members_.end() - members < 2) return true;
    // By name (by hash, then by text), each name's members in order.
    std::sort(members, members_.end(), [this](const Member& a, const Member& b) {
      if (a.hash != b.hash) return a.hash < b.hash;
      if (const int c = name_of(a).compare(name_of(b)); c != 0) return c < 0;
      return a.begin < b.begin;
    });
    bool repeated = false;
    for (auto group = members; group != members_.end();) {
      auto end = group + 1;
      while (end != members_.end() && end->hash == group->hash &&
             name_of(*end) == name_of(*group)) {
        end->last = kDropped;
        ++end;
      }
      if (end - group > 1) {
        repeated = true;
        group->last = (end - 1)->begin;
      }
      group = end;
    }
    if (!repeated) return true;
    std::sort(members, members_.end(),
              [](const Member& a, const Member& b) { return a.begin < b.begin; });

    const size_t size = out_.size();
    using Place = std::vector<Member>::iterator;
    auto member_at = [&](size_t begin) {  // the member whose text starts at `begin`
      return std::lower_bound(members, members_.end(), begin,
                              [](const Member& m, size_t b) { return m.begin < b; });
    };
    auto value_end = [&](Place m) {
      return m + 1 == members_.end() ? size : (m + 1)->begin - 1;  // before the next comma
    };
    // Members before the first that changes stay where they are.
    auto changed = members;
    while (changed->last == changed->begin) ++changed;
    const size_t start = changed->begin;

    // The last values that move, set aside in order.
    size_t moving = 0;
    for (auto m = changed; m != members_.end(); ++m) {
      if (m->last != kDropped && m->last != m->begin) {
        const Place from = member_at(m->last);
        moving += value_end(from) - from->colon;
      }
    }
    fold_moves_ += moving + 2 * (size - start);
    if (fold_moves_ > most_fold_moves_) {
      fold_too_costly_ = true;
      return false;
    }
    if (moving > budget_ || used() > budget_ - moving) {
      over_ = true;
      return false;
    }
    std::string aside;
    aside.reserve(moving);
    for (auto m = changed; m != members_.end(); ++m) {
      if (m->last != kDropped && m->last != m->begin) {
        const Place from = member_at(m->last);
        aside.append(out_, from->colon, value_end(from) - from->colon);
      }
    }

    size_t at = size;  // the start of what is written so far
    size_t aside_end = moving;
    auto put = [&](const char* from, size_t length) {
      at -= length;
      if (from != &out_[at]) std::memmove(&out_[at], from, length);
    };
    for (auto m = members_.end(); m != changed;) {
      --m;
      if (m->last == kDropped) continue;
      if (m->last == m->begin) {
        put(&out_[m->colon], value_end(m) - m->colon);
      } else {
        const Place from = member_at(m->last);
        const size_t length = value_end(from) - from->colon;
        aside_end -= length;
        put(aside.data() + aside_end, length);
      }
      put(&out_[m->begin], m->colon - m->begin);
      if (m != changed) out_[--at] = ',';
    }
    std::memmove(&out_[start], &out_[at], size - at);
    out_.resize(start + (size - at));
    return true;
  }

  size_t used() const {
    const size_t texts = (answer_.message ? answer_.message->capacity() : 0) +
                         (answer_.version ? answer_.version->capacity() : 0) +
                         (answer_.generated_at ? answer_.generated_at->capacity() : 0);
    return parser_ + out_.capacity() + members_.capacity() * sizeof(Member) +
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
      members_.clear();
      object_starts_.clear();
      answer_.has_data = true;
      answer_.data_is_null = false;
      answer_.version.reset();
      answer_.generated_at.reset();
    }
    // A repeated `meta` counts with its last value alone.
    if (s == Slot::kMeta) answer_.generated_at.reset();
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
  // The members of every object open within `data`, and for each object
  // open where its members start in members_.
  std::vector<Member> members_;
  std::vector<size_t> object_starts_;
  const size_t most_fold_moves_;
  size_t fold_moves_ = 0;  // the bytes folding moved so far

  DataAnswer answer_;
  bool over_;
  bool fold_too_costly_ = false;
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
      if (!reader.over()) parse_json_events(text, reader);
    } catch (const Json::exception&) {
      written = false;  // the writer refused a text: the document's reading says why
    }
    if (reader.over()) return Err(over_budget_text(limit));
    if (!reader.error().empty()) return Err(reader.error());
    if (written && !reader.fold_too_costly()) return reader.take();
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
