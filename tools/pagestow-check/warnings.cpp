/*
 * Turns hazards into warnings tied to a resource and decides which are new against a base build.
 * New ones are found by counting identities, not by comparing places.
 */
#include "pagestow-check/warnings.h"

#include <map>

#include "helperlib/invocation.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::vector<manifest_warning> listed_warnings(const std::vector<hazard>& hazards, const std::vector<resource_row>& rows,
                                              const std::vector<std::string>& paths,
                                              const std::optional<std::string>& input_dir) {
  // emplace keeps the first entry for a path, so the order of the two loops decides the owner; an
  // include file shared by several resources goes to the earliest row.
  std::map<std::string, std::string> resource_by_file;
  for (std::size_t k = 0; k < rows.size() && k < paths.size(); ++k) resource_by_file.emplace(paths[k], rows[k].url);
  // Include files after every resource's own file: a file that is both is its resource's.
  for (const resource_row& row : rows)
    for (const std::string& name : row.includes) resource_by_file.emplace(include_path(input_dir, name), row.url);
  std::vector<manifest_warning> out;
  for (const hazard& h : hazards) {
    if (h.ignored) continue;
    auto found = resource_by_file.find(h.file);
    // A file that belongs to no row gives an empty resource.
    out.push_back({h.kind, h.file, h.line, h.column, h.what, found == resource_by_file.end() ? "" : found->second});
  }
  return out;
}

std::string warning_identity(const manifest_warning& w) {
  std::string message;
  for (std::size_t i = 0; i < w.message.size(); ++i) {
    if (!is_digit(w.message[i])) {
      message += w.message[i];
    } else if (i == 0 || !is_digit(w.message[i - 1])) {
      message += '#';
    }
  }
  // NUL cannot be in the texts of a warning as JSON holds them apart.
  return w.kind + '\0' + w.file + '\0' + message;
}

std::vector<bool> new_warnings(const std::vector<manifest_warning>& now, const std::vector<manifest_warning>& base) {
  std::map<std::string, std::size_t> in_base;
  for (const manifest_warning& w : base) ++in_base[warning_identity(w)];
  std::vector<bool> out;
  for (const manifest_warning& w : now) {
    // An identity the base lacks starts at 0 and is new. With one in the base and two now, the
    // first uses it up and the second is new.
    std::size_t& left = in_base[warning_identity(w)];
    out.push_back(left == 0);
    if (left) --left;
  }
  return out;
}
