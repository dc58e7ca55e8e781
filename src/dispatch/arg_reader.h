// Reads a command's named arguments out of the call's JSON object, with the
// value readers of util/json_read.h. Each reader gives the value or the
// whole rejection text:
//   invalid args `year` for command `get_local_report`: invalid type: string "2025", expected i32
#ifndef QUORVEL_DISPATCH_ARG_READER_H_
#define QUORVEL_DISPATCH_ARG_READER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/command_call.h"
#include "util/json.h"
#include "util/json_read.h"
#include "util/result.h"

namespace quorvel {

template <typename T>
using ArgResult = Result<T, std::string>;

class ArgReader {
 public:
  ArgReader(std::string_view command, const Json& args) : command_(command), args_(args) {}
  explicit ArgReader(const CommandCall& call) : ArgReader(call.name, call.args) {}

  ArgResult<int32_t> i32(std::string_view key) const;
  ArgResult<std::string> text(std::string_view key) const;
  ArgResult<bool> flag(std::string_view key) const;
  // Absent or null gives none; an array gives its elements, each read as i32.
  ArgResult<std::optional<std::vector<int32_t>>> optional_i32_list(std::string_view key) const;

  // The member under `key`, or null when absent (the args may not be an object).
  const Json* find(std::string_view key) const;
  // "invalid args `{key}` for command `{name}`: {reason}".
  std::string error(std::string_view key, std::string_view reason) const;
  // The text for a missing required key.
  std::string missing(std::string_view key) const;

 private:
  std::string_view command_;
  const Json& args_;
};

}  // namespace quorvel

#endif  // QUORVEL_DISPATCH_ARG_READER_H_
