#include "helperlib/hazard_report.h"

#include <algorithm>
#include <cstdio>

#include "helperlib/log_text.h"
#include "helperlib/wording.h"

// File names and scanned bytes reach a terminal: what could break the line or
// drive the terminal is escaped, as the log escapes it.
std::string hazard_text(const hazard& h) {
  std::string place = escaped_controls(h.file) + ":";
  if (h.line) place += std::to_string(h.line) + ":" + std::to_string(h.column) + ":";
  return place + (h.note ? " note: " : " warning: ") + escaped_controls(h.what);
}

std::string hazard_listing(const hazard& h) {
  // The kind last, as compilers name the option of a warning: what --ignore takes.
  std::string listing = hazard_text(h) + (h.kind.empty() ? "" : " [" + h.kind + "]") + "\n";
  if (!h.line) return listing;
  // A long line (a minified script) is shown around the column.
  constexpr std::size_t longest = 160, before = 60;
  std::string_view line = h.source_line;
  const std::size_t column = std::min(static_cast<std::size_t>(h.column - 1), line.size());
  std::size_t from = 0, to = line.size();
  if (line.size() > longest) {
    from = column > before ? column - before : 0;
    to = std::min(from + longest, line.size());
  }
  const std::string up_to_caret = (from > 0 ? "..." : "") + escaped_controls(line.substr(from, column - from));
  const std::string shown =
      up_to_caret + escaped_controls(line.substr(column, to - column)) + (to < line.size() ? "..." : "");
  char number[16];
  std::snprintf(number, sizeof number, "%5d", h.line);
  listing += std::string(number) + " | " + shown + "\n      | ";
  for (unsigned char c : up_to_caret) {
    if (c == '\t') listing += '\t';
    else if ((c & 0xC0) != 0x80) listing += ' ';  // one blank per character, not per byte
  }
  return listing + "^\n";
}

hazard_counts count_hazards(const std::vector<hazard>& hazards) {
  hazard_counts counts;
  for (const hazard& h : hazards) ++(h.ignored ? counts.ignored : h.note ? counts.notes : counts.warnings);
  return counts;
}

std::size_t warning_count(const std::vector<hazard>& hazards) { return count_hazards(hazards).warnings; }

std::string counts_text(const hazard_counts& counts) {
  std::string text = plural(counts.warnings, "warning");
  if (counts.notes) text += ", " + plural(counts.notes, "note");
  if (counts.ignored) text += ", " + std::to_string(counts.ignored) + " ignored";
  return text;
}

std::string hazards_report(const std::vector<hazard>& hazards, std::size_t resources) {
  std::string report;
  for (const hazard& h : hazards)
    if (!h.ignored) report += hazard_listing(h);
  return report + plural(resources, "resource") + ", " + counts_text(count_hazards(hazards)) + "\n";
}
