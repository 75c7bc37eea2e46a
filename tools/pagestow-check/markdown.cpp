#include "pagestow-check/markdown.h"

#include <algorithm>
#include <cstdio>

#include "helperlib/hazard_report.h"
#include "helperlib/wording.h"

namespace {

std::string grouped_or_dash(bool known, std::uintmax_t n) { return known ? grouped(n) : "-"; }

// A paragraph of its own: a line right after a table would be one more row of
// it, and one right after a list a part of its last item.
std::string more_rows(std::size_t shown, std::size_t all) {
  return all > shown ? "\n... and " + std::to_string(all - shown) + " more\n" : std::string();
}

}  // namespace

std::string markdown_text(const std::string& text) {
  std::string out;
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      out += "\xEF\xBF\xBD";  // a line end or control byte would break the row
    } else {
      // Characters that open emphasis, code, links, HTML or a cell.
      if (std::string_view("\\`*_[]<>|#!~&").find(ch) != std::string_view::npos) out += '\\';
      out += ch;
    }
  }
  return out;
}

std::string comparison_markdown(const comparison& c) {
  std::string text = "Flash: " + grouped(c.before.embedded) + " -> " + grouped(c.after.embedded) + " bytes (" +
                     difference_text(c.before.embedded, c.after.embedded, true) + ", " +
                     change_percent(c.before.embedded, c.after.embedded) + ")\n\n";
  if (c.changes.empty()) {
    text += "No resource changed.\n";
  } else {
    text += "| Resource | Change | Before | After | Bytes | Percent |\n| :--- | :--- | ---: | ---: | ---: | ---: |\n";
    const std::size_t shown = std::min(c.changes.size(), markdown_rows);
    for (std::size_t k = 0; k < shown; ++k) {
      const resource_change& r = c.changes[k];
      text += "| " + markdown_text(r.url) + " | " + change_name(r.kind) + " | " +
              grouped_or_dash(r.kind != change_kind::added, r.before) + " | " +
              grouped_or_dash(r.kind != change_kind::removed, r.after) + " | " +
              difference_text(r.before, r.after, true) + " | " + change_percent(r.before, r.after) + " |\n";
    }
    text += more_rows(shown, c.changes.size());
  }
  return text + "\n" + plural(c.unchanged, "resource") + " unchanged.\n";
}

std::string sizes_markdown(const manifest& now) {
  size_totals t;
  for (const manifest_resource& r : now.resources) t.add(r.original_size, r.embedded_size);
  std::string text = "Flash: " + grouped(t.embedded) + " bytes in " + plural(t.resources, "resource") +
                     " (the files: " + grouped(t.original) + " bytes)\n\n";
  if (now.resources.empty()) return text;
  std::vector<const manifest_resource*> order;
  for (const manifest_resource& r : now.resources) order.push_back(&r);
  std::stable_sort(order.begin(), order.end(), [](const manifest_resource* a, const manifest_resource* b) {
    return a->embedded_size > b->embedded_size;
  });
  text += "| Resource | Type | Original | Embedded | Share of flash |\n| :--- | :--- | ---: | ---: | ---: |\n";
  const std::size_t shown = std::min(order.size(), markdown_rows);
  for (std::size_t k = 0; k < shown; ++k) {
    const manifest_resource& r = *order[k];
    char share[32];
    std::snprintf(share, sizeof share, "%.1f%%",
                  t.embedded ? static_cast<double>(r.embedded_size) * 100.0 / static_cast<double>(t.embedded) : 0.0);
    text += "| " + markdown_text(r.url) + " | " + markdown_text(r.content_type) + " | " +
            grouped_or_dash(r.original_size.has_value(), r.original_size.value_or(0)) + " | " +
            grouped(r.embedded_size) + " | " + share + " |\n";
  }
  return text + more_rows(shown, order.size());
}

std::string warnings_markdown(const std::vector<hazard>& hazards) {
  std::string text = "\n### Warnings\n\n";
  if (hazards.empty()) return text + "No warnings.\n";
  text += counts_text(count_hazards(hazards)) + "\n\n";
  const std::size_t shown = std::min(hazards.size(), markdown_rows);
  for (std::size_t k = 0; k < shown; ++k) {
    const hazard& h = hazards[k];
    std::string place = h.file;
    if (h.line) place += ":" + std::to_string(h.line) + ":" + std::to_string(h.column);
    text += std::string("- ") + (h.note ? "note" : "warning") + " `" + h.kind + "` at " + markdown_text(place) + ": " +
            markdown_text(h.what) + "\n";
  }
  return text + more_rows(shown, hazards.size());
}
