#include "util/json_budget.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/json_sax.h"

namespace quorvel {
namespace {

// What the parsed form takes on a 64-bit libstdc++ with glibc's malloc:
// arrays and objects are vectors of 16-byte values and 48-byte members that
// double as they grow (the old buffer alive while its values move), a
// container's vector and a string value's std::string are 32-byte blocks
// of their own, and a text past the 15 bytes kept inside its std::string
// has a buffer of its own. Each block costs its header besides.
constexpr size_t kBlockCost = 16;
constexpr size_t kContainerCost = 32 + kBlockCost;
constexpr size_t kStringCost = 32 + kBlockCost;
size_t text_cost(size_t capacity) { return capacity > 15 ? capacity + 1 + kBlockCost : 0; }

bool has_repeated_name(const Json::object_t& members) {
  const Json::object_t::Container& list = members;  // by place, not by name
  const size_t n = list.size();
  if (n <= 8) {
    for (size_t i = 1; i < n; ++i) {
      for (size_t j = 0; j < i; ++j) {
        if (list[i].first == list[j].first) return true;
      }
    }
    return false;
  }
  std::vector<std::string_view> names;
  names.reserve(n);
  for (const auto& member : members) names.push_back(member.first);
  std::sort(names.begin(), names.end());
  return std::adjacent_find(names.begin(), names.end()) != names.end();
}

// Folds repeated names: each keeps its first place and its last value.
void keep_first_place_last_value(Json::object_t& members) {
  std::unordered_map<std::string_view, size_t> place;  // views of `members`' names
  Json::object_t kept;
  Json::object_t::Container& list = kept;  // by place, not by name
  list.reserve(members.size());            // never grown: growing would copy the values
  for (auto& [name, value] : members) {
    auto [at, fresh] = place.try_emplace(name, list.size());
    if (fresh) {
      list.emplace_back(name, std::move(value));
    } else {
      list[at->second].second = std::move(value);
    }
  }
  members.swap(kept);
}

// Builds the document from the parser's events, counting what it takes.
class BudgetedBuilder : public JsonEvents {
 public:
  BudgetedBuilder(Json& root, size_t budget, size_t parser)
      : root_(root), budget_(budget), used_(parser), over_(parser > budget) {}

  bool null() override { return add(Json(nullptr), 0) != nullptr; }
  bool boolean(bool v) override { return add(Json(v), 0) != nullptr; }
  bool number_integer(Json::number_integer_t v) override { return add(Json(v), 0) != nullptr; }
  bool number_unsigned(Json::number_unsigned_t v) override { return add(Json(v), 0) != nullptr; }
  bool number_float(Json::number_float_t v, const std::string&) override {
    return add(Json(v), 0) != nullptr;
  }
  // Texts keep the buffer the parser grew for them.
  bool string(std::string& v) override {
    const size_t cost = kStringCost + text_cost(v.capacity());
    return add(Json(std::move(v)), cost) != nullptr;
  }
  bool binary(Json::binary_t&) override { return false; }  // JSON text has none

  bool start_object(size_t) override { return open(add(Json::object(), kContainerCost)); }
  bool key(std::string& name) override {
    Json::object_t::Container& members = *open_.back()->get_ptr<Json::object_t*>();
    if (!grow(members) || !spend(text_cost(name.capacity()))) return false;
    if (members.size() == members.capacity()) {
      // A member's name is const, so that the vector would copy members,
      // values and all, when it grows: the values are moved instead.
      Json::object_t::Container grown;
      grown.reserve(std::max<size_t>(1, 2 * members.capacity()));
      for (auto& [member_name, value] : members) grown.emplace_back(member_name, std::move(value));
      members.swap(grown);
    }
    members.emplace_back(std::move(name), Json());
    return true;
  }
  bool end_object() override {
    Json::object_t& members = *open_.back()->get_ptr<Json::object_t*>();
    open_.pop_back();
    // What finding and folding repeated names takes for a while: a view of
    // each name, and at worst a second vector of members and an index.
    const size_t n = members.size();
    const size_t search = n > 8 ? n * sizeof(std::string_view) : 0;
    if (!spend(search)) return false;
    if (!has_repeated_name(members)) {
      used_ -= search;
      return true;
    }
    const size_t fold = n * (sizeof(Json::object_t::value_type) + 64);
    if (!spend(fold)) return false;
    const size_t before = members.capacity();
    keep_first_place_last_value(members);
    used_ -= search + fold;
    used_ -= (before - std::min(before, members.capacity())) * sizeof(Json::object_t::value_type);
    return true;
  }
  bool start_array(size_t) override { return open(add(Json::array(), kContainerCost)); }
  bool end_array() override {
    open_.pop_back();
    return true;
  }

  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = e.what();
    return false;
  }

  bool over() const { return over_; }
  const std::string& error() const { return error_; }

 private:
  bool spend(size_t cost) {
    if (cost > budget_ - std::min(used_, budget_)) over_ = true;
    if (!over_) used_ += cost;
    return !over_;
  }
  // Counts a vector about to take one more element: when full it moves to a
  // buffer twice as large.
  template <typename Vector>
  bool grow(const Vector& v) {
    if (v.size() < v.capacity()) return true;
    const size_t slot = sizeof(typename Vector::value_type);
    const size_t old_bytes = v.capacity() == 0 ? 0 : v.capacity() * slot + kBlockCost;
    if (!spend(std::max<size_t>(1, 2 * v.capacity()) * slot + kBlockCost)) return false;
    used_ -= old_bytes;
    return true;
  }

  // Places the next value: the root, an array's next element, or the value
  // of the member whose name was just read. A container keeps its place:
  // its parent takes no other value while it is open.
  Json* add(Json value, size_t cost) {
    if (!spend(cost)) return nullptr;
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    if (open_.back()->is_array()) {
      auto& elements = *open_.back()->get_ptr<Json::array_t*>();
      if (!grow(elements)) return nullptr;
      elements.push_back(std::move(value));
      return &elements.back();
    }
    Json& slot = open_.back()->get_ptr<Json::object_t*>()->back().second;
    slot = std::move(value);
    return &slot;
  }
  bool open(Json* container) {
    if (container == nullptr) return false;
    open_.push_back(container);
    return true;
  }

  Json& root_;
  const size_t budget_;
  size_t used_;  // the parser's own memory included
  bool over_;
  std::string error_;
  std::vector<Json*> open_;  // the containers open, innermost last
};

}  // namespace

size_t parser_memory(std::string_view text) {
  auto in_number = [](char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
  };
  size_t kept_from = 0;  // where the lexer last started its raw text anew
  size_t longest_run = 0;
  size_t longest_token = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '"' && c != '-' && (c < '0' || c > '9')) continue;
    longest_run = std::max(longest_run, i - kept_from);
    kept_from = i;
    size_t end = i + 1;  // past the token: its closing quote, or its last digit
    if (c == '"') {
      while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
    } else {
      while (end < text.size() && in_number(text[end])) ++end;
      --end;
    }
    end = std::min(end, text.size());
    longest_token = std::max(longest_token, end + 1 - i);
    i = end;
  }
  longest_run = std::max(longest_run, text.size() - kept_from);
  return 3 * (longest_run + longest_token);
}

size_t JsonBudget::bytes_for(size_t text_bytes) const {
  const size_t room = ceiling - std::min(floor, ceiling);
  if (per_byte != 0 && text_bytes > room / per_byte) return ceiling;
  return std::min(ceiling, floor + per_byte * text_bytes);
}

std::string over_budget_text(size_t bytes, std::string_view subject) {
  return std::string(subject) + " would take more than " + std::to_string(bytes) +
         " bytes of memory once read";
}

Result<Json, JsonReadError> parse_json(std::string_view text, const JsonBudget& budget) {
  const size_t limit = budget.bytes_for(text.size());
  Json root;
  BudgetedBuilder builder(root, limit, parser_memory(text));
  try {
    if (!builder.over()) parse_json_events(text, builder);
  } catch (const Json::exception& e) {
    return Err(JsonReadError{false, limit, e.what()});
  }
  if (builder.over()) return Err(JsonReadError{true, limit, over_budget_text(limit)});
  if (!builder.error().empty()) return Err(JsonReadError{false, limit, builder.error()});
  return root;
}

}  // namespace quorvel
