// The directive hazards of one page, with the include files they read kept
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

// The directive hazards of a page whose directives are found already.
void scan_page_directives(std::string_view bytes, const std::string& file, const std::optional<std::string>& input_dir,
                          const std::vector<directive_span>& directives, include_cache& cache,
                          std::vector<hazard>& out);

// A metadata comment that the run never reads: the command line gives the
// resource its servlet (servlet, as registered) and -f is not given, so the
// comment that pagestow would otherwise take from the first 1000 bytes (of the
// bytes as expanded, for an expandable resource) ships in the bytes. Warned
// at the comment's line, or at the directive whose section holds it.
// directives: those of an expandable resource, else null.
void scan_shipped_metadata(std::string_view bytes, const std::string& file, const std::optional<std::string>& input_dir,
                           const std::vector<directive_span>* directives, const std::string& servlet,
                           include_cache& cache, std::vector<hazard>& out);
