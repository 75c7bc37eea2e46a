// The report as Markdown for a review comment: one summary line, then a table
// of at most 50 rows, then the warnings.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "helperlib/hazards.h"
#include "pagestow-check/compare.h"
#include "pagestow-check/manifest.h"

// The most rows a table shows; the rest are counted below it.
constexpr std::size_t markdown_rows = 50;

// "Flash: 462,895 -> 464,911 bytes (+2,016, +0.4%)", the changes, largest
// first, and the unchanged resources counted.
std::string comparison_markdown(const comparison& c);

// "Flash: 464,911 bytes in 120 resources", then the largest resources.
std::string sizes_markdown(const manifest& now);

// What a comparison says of the warnings: which of the listed ones (those not
// ignored, in their order) are new against the base, and whether the base
// held warnings at all (a manifest of an earlier format holds none).
struct warning_news {
  std::vector<bool> is_new;
  std::string base_name;
  bool base_has_warnings = true;
};

// The section of the warnings: a heading, the count line (with news, how many
// are new), then a list of at most 50 warnings and notes, the new ones first
// and marked.
std::string warnings_markdown(const std::vector<hazard>& hazards, const warning_news* news);

// A file name, a URL or a text that holds them, as a code span: nothing in it
// becomes markup (no mention, autolink, HTML, link or emphasis), as its fence
// is longer than any run of backticks in it. Control bytes show as %XX; in a
// table cell, where a '|' ends the cell even inside a span, '|' is escaped.
std::string markdown_code(std::string_view text, bool in_table);
