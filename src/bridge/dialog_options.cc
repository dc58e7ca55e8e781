/*
 * Reads the page's dialog options JSON into DialogOptions and builds one extension's glob pattern;
 * each failure message names the member where reading stopped.
 */
#include "bridge/dialog_options.h"

#include "util/json_read.h"

namespace quorvel {
namespace {

// Prefixes the type error with the member path, as in "filters.name: invalid type: ...".
Result<std::string, std::string> read_text(const Json& v, std::string_view where) {
  if (!v.is_string()) return Err(std::string(where) + ": " + invalid_type(v, "a string"));
  return v.get<std::string>();
}

}  // namespace

Result<DialogOptions, std::string> read_dialog_options(const Json& options) {
  DialogOptions out;
  // null means no title and no filters.
  if (options.is_null()) return out;
  if (!options.is_object()) return Err(invalid_type(options, "struct DialogOptions"));

  if (auto t = options.find("title"); t != options.end() && !t->is_null()) {
    QUORVEL_ASSIGN_OR_RETURN(auto title, read_text(*t, "title"));
    out.title = title;
  }
  auto f = options.find("filters");
  // With no filters given, only the title is returned.
  if (f == options.end() || f->is_null()) return out;
  if (!f->is_array()) return Err("filters: " + invalid_type(*f, "a sequence"));
  for (const Json& entry : *f) {
    if (!entry.is_object()) return Err("filters: " + invalid_type(entry, "struct DialogFilter"));
    DialogFilter filter;
    auto name = entry.find("name");
    // Unlike title and filters, a filter's name and extensions are required. A null name fails as
    // not a string, and the first bad entry fails the whole read.
    if (name == entry.end()) return Err(std::string("filters: missing field `name`"));
    QUORVEL_ASSIGN_OR_RETURN(auto n, read_text(*name, "filters.name"));
    filter.name = n;
    auto exts = entry.find("extensions");
    if (exts == entry.end()) return Err(std::string("filters: missing field `extensions`"));
    if (!exts->is_array()) return Err("filters.extensions: " + invalid_type(*exts, "a sequence"));
    for (const Json& e : *exts) {
      QUORVEL_ASSIGN_OR_RETURN(auto ext, read_text(e, "filters.extensions"));
      filter.extensions.push_back(ext);
    }
    out.filters.push_back(std::move(filter));
  }
  return out;
}

std::string extension_pattern(const std::string& extension) {
  // Example: "qvp" gives "*.qvp", and an empty extension gives "*.".
  if (extension == "*") return "*";
  return "*." + extension;
}

}  // namespace quorvel
