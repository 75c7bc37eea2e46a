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

// The directive hazards of a page whose directives are found already.
void scan_page_directives(std::string_view bytes, const std::string& file, const std::optional<std::string>& input_dir,
                          const std::vector<directive_span>& directives, include_cache& cache,
                          std::vector<hazard>& out);
