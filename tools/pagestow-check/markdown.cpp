/*
 * Renders a comparison, the sizes of one manifest or a list of warnings as Markdown text. The
 * first two give a summary line and a table; warnings_markdown starts with a blank line and a
 * heading, so its text can follow either. All of them stop at markdown_rows entries and let
 * more_rows count the rest, while their summaries cover everything. URLs, file names and warning
 * texts go through markdown_code before they are joined in. Nothing is kept between calls.
 */
#include "pagestow-check/markdown.h"

#include <algorithm>
#include <cstdio>

#include "helperlib/hazard_report.h"
#include "helperlib/log_text.h"
#include "helperlib/wording.h"

namespace {

// n is ignored when it is not known, so a caller may pass any filler.
std::string grouped_or_dash(bool known, std::uintmax_t n) { return known ? grouped(n) : "-"; }

// A paragraph of its own: a line right after a table would be one more row of
// it, and one right after a list a part of its last item.
std::string more_rows(std::size_t shown, std::size_t all) {
  // With 50 of 120 shown it says 70 more. The comparison also keeps the unsigned subtraction from
  // wrapping.
  return all > shown ? "\n... and " + std::to_string(all - shown) + " more\n" : std::string();
}

}  // namespace

std::string markdown_code(std::string_view text, bool in_table) {
  std::string inner;
  std::size_t run = 0, longest = 0;
  // Controls are escaped before anything else, so a newline is already %0A and cannot end a table
  // row or a list item.
  for (char c : escaped_controls(text)) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
    if (in_table && c == '|') inner += '\\';
    inner += c;
  }
  // A code span closes only at a run of backticks as long as its fence: a text with two in a row
  // gets three, one with none gets one.
  const std::string fence(longest + 1, '`');
  // One blank on each side is taken off again: it keeps a backtick or a blank
  // at either end of the text.
  if (inner.empty()) return "` `";
  // front and back need a text that is not empty, hence the return above. Blanks are taken off
  // only if both ends have one, so both are padded: " x" gets two blanks before the x and one
  // after.
  const bool pad = inner.front() == '`' || inner.back() == '`' || inner.front() == ' ' ||
                   inner.back() == ' ';
  return pad ? fence + " " + inner + " " + fence : fence + inner + fence;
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
      // A dash stands only in the size column that does not apply; the difference still uses both
      // numbers, so a removed resource of 2,895 bytes shows -2,895.
      text += "| " + markdown_code(r.url, true) + " | " + change_name(r.kind) + " | " +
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
  // Adds up every resource, not just the rows shown, so the shares in a table cut short come to
  // less than 100%.
  for (const manifest_resource& r : now.resources) t.add(r.original_size, r.embedded_size);
  std::string text = "Flash: " + grouped(t.embedded) + " bytes in " + plural(t.resources, "resource") +
                     " (the files: " + grouped(t.original) + " bytes)\n\n";
  if (now.resources.empty()) return text;
  // Pointers into now.resources, which stays as it is: only the order of the rows is sorted.
  std::vector<const manifest_resource*> order;
  for (const manifest_resource& r : now.resources) order.push_back(&r);
  // Stable, so resources of equal size keep the manifest's order.
  std::stable_sort(order.begin(), order.end(), [](const manifest_resource* a, const manifest_resource* b) {
    return a->embedded_size > b->embedded_size;
  });
  text += "| Resource | Type | Original | Embedded | Share of flash |\n| :--- | :--- | ---: | ---: | ---: |\n";
  const std::size_t shown = std::min(order.size(), markdown_rows);
  for (std::size_t k = 0; k < shown; ++k) {
    const manifest_resource& r = *order[k];
    char share[32];
    // 300 of 400 bytes gives 75.0%. The test avoids a division by zero when all resources are
    // empty.
    std::snprintf(share, sizeof share, "%.1f%%",
                  t.embedded ? static_cast<double>(r.embedded_size) * 100.0 / static_cast<double>(t.embedded) : 0.0);
    text += "| " + markdown_code(r.url, true) + " | " + markdown_code(r.content_type, true) + " | " +
            grouped_or_dash(r.original_size.has_value(), r.original_size.value_or(0)) + " | " +
            grouped(r.embedded_size) + " | " + share + " |\n";
  }
  return text + more_rows(shown, order.size());
}

// news may be null when there is no base: then nothing is marked or counted as new.
std::string warnings_markdown(const std::vector<hazard>& hazards, const warning_news* news) {
  std::string text = "\n### Warnings\n\n";
  const hazard_counts counts = count_hazards(hazards);
  if (hazards.empty()) return text + "No warnings.\n";
  // The listed ones, the new first: a list cut short never hides one.
  std::vector<std::pair<const hazard*, bool>> listed;
  for (const hazard& h : hazards)
    if (!h.ignored) {
      // is_new is indexed by the listed warnings, not by hazards: after one listed and one
      // ignored, the next has index 1. An index past its end counts as not new.
      const std::size_t k = listed.size();
      listed.push_back({&h, news && k < news->is_new.size() && news->is_new[k]});
    }
  // Must come after the pairing above, which relies on the original order. Each group keeps its
  // own order.
  std::stable_partition(listed.begin(), listed.end(), [](const auto& l) { return l.second; });
  text += counts_text(counts);
  if (news) {
    const std::size_t fresh =
        static_cast<std::size_t>(std::count_if(listed.begin(), listed.end(), [](const auto& l) { return l.second; }));
    text += "; " + std::to_string(fresh) + " new against " + markdown_code(news->base_name, false);
    if (!news->base_has_warnings)
      text += " (a manifest of an earlier format, without warnings: each counts as new)";
  }
  text += "\n";
  // Reached when all warnings are ignored: the count line stands alone.
  if (listed.empty()) return text;
  text += "\n";
  const std::size_t shown = std::min(listed.size(), markdown_rows);
  for (std::size_t k = 0; k < shown; ++k) {
    const hazard& h = *listed[k].first;
    std::string place = h.file;
    if (h.line) place += ":" + std::to_string(h.line) + ":" + std::to_string(h.column);
    // The warning's text names files and URLs too: all of it is code.
    text += std::string("- ") + (listed[k].second ? "**new** " : "") + (h.note ? "note" : "warning") + " " +
            markdown_code(h.kind, false) + " at " + markdown_code(place, false) + ": " + markdown_code(h.what, false) +
            "\n";
  }
  return text + more_rows(shown, listed.size());
}
