// The hazards of include directives, and the include files they read, kept
// for the whole site's scan.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helperlib/hazards.h"

// The include files a scan has read, by path (none when one cannot be read), and
// the sections looked up in them.
struct include_cache {
  std::map<std::string, std::optional<std::string>> texts;
  std::map<std::pair<std::string, std::string>, bool> sections;
};

// The include file at path as the expanding read reads it, read once; none when
// it cannot be read.
const std::optional<std::string>& include_text(include_cache& cache, const std::string& path);

// The scans of an expandable page's include directives (hazard_scans). Each
// directive gets at most one warning, the first that fits:
// A character that ends in the byte 0x80 before a '(' (一( or À( in a page).
void scan_accidental_directives(const scanned_file& in, site_scan& site, std::vector<hazard>& out);
// A directive never closed: the rest of the file is dropped.
void scan_unclosed_directives(const scanned_file& in, site_scan& site, std::vector<hazard>& out);
// A directive whose fields run over a line break or hold '<', as when its ')'
// is forgotten: it takes the text up to a later ')'.
void scan_runaway_directives(const scanned_file& in, site_scan& site, std::vector<hazard>& out);
// A directive of a section its include file does not hold: it expands to nothing.
void scan_missing_sections(const scanned_file& in, site_scan& site, std::vector<hazard>& out);

// The bytes of an include file with everything but the bodies of the comments
// that sections name made NUL (line ends kept): only those reach a page.
std::string section_bodies(std::string_view bytes, const std::vector<std::string>& sections);
