#include "bridge/answer_script.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cstring>

#include "bridge/page_globals.h"
#include "bridge/script_text.h"

namespace quorvel {
namespace {

std::string_view script_head() {
  static const std::string head = std::string("(function(){var r=window.") + kCallbackRegistry + ";var f=r&&r[";
  return head;
}
constexpr std::string_view kCallOpen = "];if(typeof f==='function'){f(";
constexpr std::string_view kWarnOpen = ");}else{console.warn('[quorvel] no callback ";
constexpr std::string_view kWarnClose = ": the page was reloaded while the command ran');}})();";

// ---------------------------------------------------------------- text pass

// The script is ASCII throughout, which the web engine keeps in one byte per
// character: a non-ASCII character is written as a \uXXXX escape (two for
// one beyond U+FFFF). In a value written as a JSON text of its own, the
// script's string reads it back; in the literal that JSON.parse reads, it is
// JSON's own escape, its backslash doubled (\\uXXXX), which JSON.parse reads
// back. The engine's reader of a literal takes plain characters and
// one-character escapes in one pass at byte width, but leaves that pass for a
// slow, wide one at the first \u escape of the literal: for a report of many
// megabytes with an accent near its start, the whole literal went the slow
// way (about 200 ms for 6 MB, against a few).

// How many bytes each byte of a text stands for: in the compact JSON text,
// as backslashes and apostrophes of that text (which the literal escapes),
// and in the ASCII script (a UTF-8 sequence's escape counted on its first
// byte). Packed into one number, so that measuring adds once per byte.
constexpr int kFieldBits = 21;
constexpr uint64_t kFieldMask = (uint64_t{1} << kFieldBits) - 1;
// Bytes measured per packed sum: 12 per byte at most stays below 2^21.
constexpr size_t kMeasureChunk = size_t{1} << 16;

constexpr uint64_t weights(uint64_t json, uint64_t escapes, uint64_t ascii) {
  return json | escapes << kFieldBits | ascii << (2 * kFieldBits);
}

constexpr bool is_short_control(int c) {
  return c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t';
}

constexpr std::array<uint64_t, 256> kWeights = [] {
  std::array<uint64_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    if (c < 0x20) {
      table[c] = is_short_control(c) ? weights(2, 1, 2) : weights(6, 1, 6);
    } else if (c == '"') {
      table[c] = weights(2, 1, 2);
    } else if (c == '\\') {
      table[c] = weights(2, 2, 2);
    } else if (c == '\'') {
      table[c] = weights(1, 1, 1);
    } else if (c < 0x80) {
      table[c] = weights(1, 0, 1);
    } else {
      // Continuation bytes count nothing in the script; a byte that starts
      // no sequence is refused while writing, before its place is used. Each
      // escape's backslash is doubled in the literal.
      const uint64_t units = c >= 0xc0 && c < 0xf0 ? 1 : c >= 0xf0 && c < 0xf8 ? 2 : 0;
      table[c] = weights(1, units, 6 * units);
    }
  }
  return table;
}();

// The lengths of a value's script forms, summed over its texts and structure.
struct Measure {
  size_t json = 0;     // the compact JSON text
  size_t escapes = 0;  // its backslashes and apostrophes, and its escapes' (doubled in the literal)
  size_t ascii = 0;    // the JSON text with its non-ASCII characters as escapes
  bool writable = true;  // false: the value holds binary data

  // The script's expression for the value, less JSON.parse('…') around it.
  size_t written_length(bool literal) const { return literal ? ascii + escapes : ascii; }
};

void measure_text(std::string_view text, Measure& m) {
  m.json += 2;  // its quotes
  m.ascii += 2;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t at = 0; at < text.size(); at += kMeasureChunk) {
    const size_t end = std::min(text.size(), at + kMeasureChunk);
    uint64_t sum = 0;
    for (size_t i = at; i < end; ++i) sum += kWeights[s[i]];
    m.json += sum & kFieldMask;
    m.escapes += (sum >> kFieldBits) & kFieldMask;
    m.ascii += sum >> (2 * kFieldBits);
  }
}

// The code point of the UTF-8 sequence at `s` (of at most `n` bytes) and its
// length; length 0 when it is not a valid, shortest-form sequence.
struct Decoded {
  uint32_t code_point;
  size_t length;
};
Decoded decode_utf8(const unsigned char* s, size_t n) {
  const unsigned char lead = s[0];
  size_t length;
  uint32_t cp;
  uint32_t min;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, cp = lead & 0x1f, min = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, cp = lead & 0x0f, min = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return {0, 0};
  }
  if (length > n) return {0, 0};
  for (size_t k = 1; k < length; ++k) {
    if ((s[k] & 0xc0) != 0x80) return {0, 0};
    cp = (cp << 6) | (s[k] & 0x3f);
  }
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return {0, 0};
  return {cp, length};
}

// What an ASCII byte of a text becomes in the script: its JSON form, and in
// the literal form that text with every backslash doubled and every
// apostrophe escaped. Eight bytes, so that writing copies one word.
struct Escape {
  char bytes[7];
  uint8_t length;
};
static_assert(sizeof(Escape) == 8);

constexpr std::array<Escape, 128> escapes_of(bool literal) {
  std::array<Escape, 128> table{};
  constexpr char kHex[] = "0123456789abcdef";
  for (int c = 0; c < 128; ++c) {
    char json[6] = {};
    int n = 0;
    if (c == '"' || c == '\\') {
      json[n++] = '\\', json[n++] = static_cast<char>(c);
    } else if (is_short_control(c)) {
      json[n++] = '\\';
      json[n++] = c == '\b' ? 'b' : c == '\f' ? 'f' : c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
    } else if (c < 0x20) {
      for (char e : {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]}) json[n++] = e;
    } else {
      json[n++] = static_cast<char>(c);
    }
    Escape& out = table[c];
    for (int k = 0; k < n; ++k) {
      if (literal && (json[k] == '\\' || json[k] == '\'')) out.bytes[out.length++] = '\\';
      out.bytes[out.length++] = json[k];
    }
  }
  return table;
}
constexpr std::array<Escape, 128> kDirectEscapes = escapes_of(false);
constexpr std::array<Escape, 128> kLiteralEscapes = escapes_of(true);

// Every byte is written as its measure counted it.
static_assert(kLiteralEscapes['\\'].length == 4 && kLiteralEscapes['"'].length == 3 &&
              kLiteralEscapes['\''].length == 2 && kLiteralEscapes['\n'].length == 3 &&
              kLiteralEscapes[1].length == 7 && kDirectEscapes[1].length == 6 &&
              kDirectEscapes['\''].length == 1);

// ----------------------------------------------------------- the value walk

// The text of a number exactly as the JSON writer writes it.
struct NumberText {
  char buffer[32];
  std::string other;  // floating-point values, written by the JSON writer
  std::string_view view;
};
void number_text(const Json& value, NumberText& out) {
  if (value.is_number_unsigned()) {
    auto end = std::to_chars(out.buffer, out.buffer + sizeof(out.buffer), value.get<uint64_t>()).ptr;
    out.view = std::string_view(out.buffer, end - out.buffer);
  } else if (value.is_number_integer()) {
    auto end = std::to_chars(out.buffer, out.buffer + sizeof(out.buffer), value.get<int64_t>()).ptr;
    out.view = std::string_view(out.buffer, end - out.buffer);
  } else {
    out.other = value.dump();
    out.view = out.other;
  }
}

// Walks a value in the order of its compact JSON text, handing `sink` the
// structure's bytes and each text.
template <typename Sink>
void walk(const Json& value, Sink& sink) {
  switch (value.type()) {
    case Json::value_t::object: {
      sink.raw("{");
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) sink.raw(",");
        first = false;
        sink.text(key);
        sink.raw(":");
        walk(member, sink);
      }
      sink.raw("}");
      return;
    }
    case Json::value_t::array: {
      sink.raw("[");
      bool first = true;
      for (const Json& element : value) {
        if (!first) sink.raw(",");
        first = false;
        walk(element, sink);
      }
      sink.raw("]");
      return;
    }
    case Json::value_t::string:
      sink.text(value.get_ref<const std::string&>());
      return;
    case Json::value_t::boolean:
      sink.raw(value.get<bool>() ? "true" : "false");
      return;
    case Json::value_t::null:
      sink.raw("null");
      return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
      NumberText number;
      number_text(value, number);
      sink.raw(number.view);
      return;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded:
      sink.unwritable();
      return;
  }
}

struct MeasureSink {
  Measure m;
  void raw(std::string_view bytes) {
    m.json += bytes.size();
    m.ascii += bytes.size();
  }
  void text(std::string_view text) { measure_text(text, m); }
  void unwritable() { m.writable = false; }
};

// Writes into a buffer sized by the measure, with kWriteSlack bytes beyond.
constexpr size_t kWriteSlack = sizeof(Escape);

class WriteSink {
 public:
  WriteSink(char* out, bool literal)
      : p_(out), escapes_(literal ? kLiteralEscapes.data() : kDirectEscapes.data()),
        literal_(literal) {}
  char* end() const { return p_; }
  // A text was not UTF-8: the buffer holds its valid start only.
  bool failed() const { return failed_; }

  void raw(std::string_view bytes) {
    std::memcpy(p_, bytes.data(), bytes.size());
    p_ += bytes.size();
  }
  void unwritable() { failed_ = true; }  // refused by the measure before

  void text(std::string_view text) {
    if (failed_) return;
    *p_++ = '"';
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
      const unsigned char c = s[i];
      if (c < 0x80) {
        const Escape& e = escapes_[c];
        std::memcpy(p_, &e, sizeof(e));  // the slack takes the bytes past its length
        p_ += e.length;
        ++i;
        continue;
      }
      const Decoded d = decode_utf8(s + i, n - i);
      if (d.length == 0) {
        failed_ = true;
        return;
      }
      if (d.code_point >= 0x10000) {
        const uint32_t v = d.code_point - 0x10000;
        unit(0xd800 + (v >> 10));
        unit(0xdc00 + (v & 0x3ff));
      } else {
        unit(d.code_point);
      }
      i += d.length;
    }
    *p_++ = '"';
  }

 private:
  // A \uXXXX escape: the script's own in a JSON text of its own, JSON's own
  // (its backslash escaped) in the literal.
  void unit(uint32_t u) {
    static constexpr char kHex[] = "0123456789abcdef";
    if (literal_) *p_++ = '\\';
    const char e[] = {'\\', 'u', kHex[u >> 12], kHex[(u >> 8) & 0xf], kHex[(u >> 4) & 0xf], kHex[u & 0xf]};
    std::memcpy(p_, e, sizeof(e));
    p_ += sizeof(e);
  }

  char* p_;
  const Escape* escapes_;
  const bool literal_;
  bool failed_ = false;
};

// The JSON writer's own message for a value it refuses.
std::string writer_message(const Json& value) {
  try {
    (void)value.dump();
  } catch (const Json::exception& e) {
    return e.what();
  }
  return "the value has no JSON text";
}

// Copies `bytes` to `p` and returns the end of the copy.
char* put(char* p, std::string_view bytes) {
  std::memcpy(p, bytes.data(), bytes.size());
  return p + bytes.size();
}

// The script that calls the callback with `expression` as its arguments.
std::string call_script(uint32_t callback_id, std::string_view expression) {
  const std::string id = std::to_string(callback_id);
  std::string script;
  script.reserve(expression.size() + 256);
  script += script_head();
  script += id;
  script += kCallOpen;
  script += expression;
  script += kWarnOpen;
  script += id;
  script += kWarnClose;
  return script;
}

}  // namespace

std::string answer_script(uint32_t callback_id, std::string_view json_text) {
  return call_script(callback_id, answer_value_expression(json_text));
}

std::string argument_answer_function(uint32_t callback_id) {
  return call_script(callback_id, "JSON.parse(t)");
}

PageAnswer text_answer(uint32_t callback_id, std::string json_text) {
  if (json_text.size() <= kArgumentAnswerLimit) return {answer_script(callback_id, json_text), {}};
  return {argument_answer_function(callback_id), ascii_script(std::move(json_text))};
}

namespace {

// The script of value_answer_script for a value measured as `m`.
Result<std::string, std::string> write_value_script(uint32_t callback_id, const Json& value,
                                                    const Measure& m) {
  const bool literal = (value.is_object() || value.is_array()) && m.json > kDirectJsonLimit &&
                       m.json + m.escapes + 2 <= kMaxLiteralLength;
  const std::string id = std::to_string(callback_id);
  const std::string_view head = script_head();
  const size_t expression =
      m.written_length(literal) + (literal ? kParseOpen.size() + kParseClose.size() : 0);
  const size_t length = head.size() + kCallOpen.size() + expression + kWarnOpen.size() +
                        kWarnClose.size() + 2 * id.size();

  std::string script;
  script.resize(length + kWriteSlack);
  char* p = put(put(put(script.data(), head), id), kCallOpen);
  if (literal) p = put(p, kParseOpen);
  WriteSink sink(p, literal);
  walk(value, sink);
  if (sink.failed()) return Err(writer_message(value));
  p = sink.end();
  if (literal) p = put(p, kParseClose);
  p = put(put(put(p, kWarnOpen), id), kWarnClose);
  assert(p == script.data() + length);
  script.resize(length);
  return script;
}

}  // namespace

Result<std::string, std::string> value_answer_script(uint32_t callback_id, const Json& value) {
  MeasureSink measured;
  walk(value, measured);
  if (!measured.m.writable) return Err(writer_message(value));
  return write_value_script(callback_id, value, measured.m);
}

Result<PageAnswer, std::string> value_answer(uint32_t callback_id, const Json& value) {
  MeasureSink measured;
  walk(value, measured);
  const Measure& m = measured.m;
  if (!m.writable) return Err(writer_message(value));
  if (m.json <= kArgumentAnswerLimit) {
    QUORVEL_ASSIGN_OR_RETURN(auto script, write_value_script(callback_id, value, m));
    return PageAnswer{std::move(script), {}};
  }
  std::string text;
  text.resize(m.written_length(false) + kWriteSlack);
  WriteSink sink(text.data(), false);
  walk(value, sink);
  if (sink.failed()) return Err(writer_message(value));
  assert(sink.end() == text.data() + m.written_length(false));
  text.resize(m.written_length(false));
  return PageAnswer{argument_answer_function(callback_id), std::move(text)};
}

}  // namespace quorvel
