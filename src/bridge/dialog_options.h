// What the page may ask of the native file-open dialog.
#ifndef QUORVEL_BRIDGE_DIALOG_OPTIONS_H_
#define QUORVEL_BRIDGE_DIALOG_OPTIONS_H_

#include <optional>
#include <string>
#include <vector>

#include "util/json.h"
#include "util/result.h"

namespace quorvel {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot, such as "qvp"
};

struct DialogOptions {
  std::optional<std::string> title;
  std::vector<DialogFilter> filters;
};

// Reads {title?: string, filters?: [{name, extensions: [string]}]} (null or
// absent members read as not given; other members are ignored). Fails with
// the reason, such as "invalid type: integer `3`, expected a string".
Result<DialogOptions, std::string> read_dialog_options(const Json& options);

// The file-name pattern of one extension: "*.qvp"; "*" stays "*".
std::string extension_pattern(const std::string& extension);

}  // namespace quorvel

#endif  // QUORVEL_BRIDGE_DIALOG_OPTIONS_H_
