// Where whitespace compaction really changes the text of markup, for compacted
// resources and the sections of include files they read. Every place, but one
// warning per element or value.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "helperlib/hazards.h"

// Inside <pre> and <textarea> (not an empty one, nor one of blanks only).
void scan_compacted_text(const scanned_file& in, site_scan& site, std::vector<hazard>& out);
// Inside an attribute value, but for lists of tokens such as class, style or
// an SVG path, whose meaning compaction keeps.
void scan_compacted_attributes(const scanned_file& in, site_scan& site, std::vector<hazard>& out);
// A "//" comment of an inline script whose line ends in blanks: the next line
// is joined into the comment.
void scan_joined_script_comments(const scanned_file& in, site_scan& site, std::vector<hazard>& out);
