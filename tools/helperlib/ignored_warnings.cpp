/*
 * Turns accepted kinds of warning into rules and marks the hazards they match. Kinds are checked
 * against hazard_scans() when an option is parsed or a finished list is tested; mark_ignored
 * compares without that check, so it belongs after them.
 */
#include "helperlib/ignored_warnings.h"

#include "helperlib/invocation.h"

namespace {

bool is_kind(const std::string& kind) {
  for (const hazard_scan& scan : hazard_scans())
    if (kind == scan.kind) return true;
  return false;
}

std::string unknown_kind_message(const std::string& kind) {
  std::string kinds;
  for (const hazard_scan& scan : hazard_scans()) kinds += (kinds.empty() ? "" : ", ") + std::string(scan.kind);
  return "no kind of warning is called \"" + kind + "\"; the kinds: " + kinds;
}

}  // namespace

std::string parse_ignore_option(const std::string& value, ignore_rule& out) {
  const std::size_t colon = value.find(':');
  // The first colon splits the value, and the rule is filled in even when an error is returned.
  out.kind = value.substr(0, colon);
  // No glob: every file.
  out.glob = colon == std::string::npos || colon + 1 == value.size() ? "**" : value.substr(colon + 1);
  out.origin = "--ignore";
  return is_kind(out.kind) ? std::string() : "--ignore " + value + ": " + unknown_kind_message(out.kind);
}

std::string unknown_ignore_kind(const std::vector<ignore_rule>& rules) {
  for (const ignore_rule& r : rules)
    if (!is_kind(r.kind)) return r.origin + ": " + unknown_kind_message(r.kind);
  return std::string();
}

void mark_ignored(std::vector<hazard>& hazards, const std::vector<ignore_rule>& rules,
                  const std::optional<std::string>& input_dir) {
  if (rules.empty()) return;
  // A file is named below the input folder as pagestow joins it: "dir/" first.
  const std::string folder = include_path(input_dir, "");
  for (hazard& h : hazards) {
    // With the folder "web", "web/a.html" is matched as "a.html". A name outside the folder is
    // matched whole.
    const std::string name = h.file.compare(0, folder.size(), folder) == 0 ? h.file.substr(folder.size()) : h.file;
    for (const ignore_rule& r : rules)
      if (r.kind == h.kind && glob_matches(r.glob, name)) h.ignored = true;
  }
}
