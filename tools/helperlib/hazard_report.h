// The warnings as a user reads them: one line each with its source line and
// caret, and the counts of warnings and notes.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "helperlib/hazards.h"

// "file:line:column: warning: what" ("note" for a note), or "file: warning: what".
std::string hazard_text(const hazard& h);
// The text and " [kind]", then the source line and a caret under the column,
// each ending in "\n".
std::string hazard_listing(const hazard& h);
// Every listing but of the ignored, then "<n> resources, " and the counts_text.
std::string hazards_report(const std::vector<hazard>& hazards, std::size_t resources);

// Warnings and notes counted apart: a note never counts as a warning, nor an
// ignored one as either.
struct hazard_counts {
  std::size_t warnings = 0;
  std::size_t notes = 0;
  std::size_t ignored = 0;
};
hazard_counts count_hazards(const std::vector<hazard>& hazards);
std::size_t warning_count(const std::vector<hazard>& hazards);
// "<k> warnings", and ", <m> notes" and ", <i> ignored" when there are any.
std::string counts_text(const hazard_counts& counts);
