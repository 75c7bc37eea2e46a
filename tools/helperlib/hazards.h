// Warnings about what the tool's fixed rules do to a page that its author may
// not expect. Each scan looks at one file's bytes as written by the author and
// names the place as a compiler does: file, line and column (bytes from 1).
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helperlib/generated_reader.h"
#include "pagestow/directive.h"

struct hazard {
  std::string file;
  int line = 0;    // 0: the warning is about the file as a whole
  int column = 0;
  std::string what;
  bool note = false;        // a note informs; it does not fail a check
  std::string source_line;  // the line it is about, without its line end
};

// Directives that do not do what they seem to: one that a character ending in
// the byte 0x80 starts (一( or À( in a page), one whose fields run over a line
// break or hold '<' (a forgotten ')': it takes the text up to a later ')'), one
// never closed, and one whose section its include file does not hold (it
// expands to nothing). Include files are opened under input_dir.
void scan_directive_hazards(std::string_view bytes, const std::string& file,
                            const std::optional<std::string>& input_dir, std::vector<hazard>& out);

// Where whitespace compaction really changes the text of markup: inside <pre>
// and <textarea>, inside an attribute value (but for lists of tokens such as
// class, style or an SVG path, whose meaning it keeps), and a "//" comment of an
// inline script whose line ends in blanks (the next line is joined into the
// comment).
// Every place, but one warning per element or value. For compacted resources
// and the include files they read.
void scan_markup_hazards(std::string_view bytes, const std::string& file, std::vector<hazard>& out);

// The bytes of an include file with everything but the bodies of the comments
// that sections name made NUL (line ends kept): only those reach a page.
std::string section_bodies(std::string_view bytes, const std::vector<std::string>& sections);

// A resource of a run, as the whole-site checks need it.
struct checked_resource {
  std::string name;         // the file argument's name
  std::string source_path;  // where pagestow read it
  std::string url;          // the request path
  const generated_resource* generated = nullptr;
  bool servlet_from_file = false;  // servlet and flags were to come from a metadata comment
};

// Every hazard of a site: per resource the bytes its author wrote and the
// include files it reads, then the registrations themselves. When asked, also
// the include files each resource's directives name, once each, as written.
std::vector<hazard> find_hazards(const std::vector<checked_resource>& resources,
                                 const std::optional<std::string>& input_dir,
                                 std::vector<std::vector<std::string>>* includes_by_resource = nullptr);

// "file:line:column: warning: what" ("note" for a note), or "file: warning: what".
std::string hazard_text(const hazard& h);
// The text, then the source line and a caret under the column, each ending in "\n".
std::string hazard_listing(const hazard& h);
// Every listing, then "<n> resources, " and the counts_text.
std::string hazards_report(const std::vector<hazard>& hazards, std::size_t resources);

// Warnings and notes counted apart: a note never counts as a warning.
struct hazard_counts {
  std::size_t warnings = 0;
  std::size_t notes = 0;
};
hazard_counts count_hazards(const std::vector<hazard>& hazards);
std::size_t warning_count(const std::vector<hazard>& hazards);
// "<k> warnings", and ", <m> notes" when there are any.
std::string counts_text(const hazard_counts& counts);
