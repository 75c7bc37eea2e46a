// pagestow-check for code review: the comparison with a base build's manifest,
// the report as Markdown, the picture of the flash and the growth limit.
#pragma once
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "helperlib/hazards.h"
#include "helperlib/option_loop.h"
#include "pagestow-check/compare.h"
#include "pagestow-check/manifest.h"
#include "pagestow-check/report.h"

struct review_options {
  std::string compare;                     // --compare BASE.json
  std::optional<growth_limit> max_growth;  // --max-growth N or P%
  bool markdown = false;                   // --format markdown: the report on stdout as Markdown
  std::string markdown_file;               // --markdown FILE
  std::string treemap;                     // --treemap FILE.svg
};

// Where the check's plain lines go: standard error while standard output
// holds the Markdown, so that a redirected comment is Markdown alone.
FILE* plain_lines(const review_options& o);

// The rows of the option loop for these options, which fill in out.
std::vector<program_option> review_option_rows(review_options& out);

// The manifest that a run's rows give, as the manifest file holds them; the
// SHA-256 of each resource only when with_digests is true.
manifest manifest_of(const std::vector<resource_row>& rows, bool with_digests);

// Reads the base manifest of --compare, if any, into base; false when it
// cannot be read, after printing the message.
bool read_base(const review_options& o, std::optional<manifest>& base);

// Writes text to the output at path: the empty text, or why it cannot.
using text_writer = std::function<std::string(const std::string& path, const std::string& text)>;

// Prints the comparison (when report is true), writes the Markdown (the sizes,
// then the warnings) and the picture, and holds the growth against its limit.
// Returns the exit status: 0, or 1 for a growth over the limit or a file that
// could not be written.
// listed: the warnings as the manifest holds them (listed_warnings).
int review(const review_options& o, bool report, const std::vector<resource_row>& rows,
           const std::vector<hazard>& hazards, const std::vector<manifest_warning>& listed,
           const std::optional<manifest>& base, text_writer write);
