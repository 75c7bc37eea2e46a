// What every hazard scan is given: one file's bytes as its author wrote them,
// what the run does with them, and what the scans of one site share.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "helperlib/directive_hazards.h"
#include "helperlib/hazard_place.h"
#include "helperlib/hazards.h"
#include "helperlib/markup_tokens.h"
#include "helperlib/page_loads.h"

struct scanned_file {
  const checked_resource* resource = nullptr;  // null for the sections an include file gives
  std::string file;                            // the path the warnings name
  // The whole file when whole; else the start that a metadata search sees, or
  // nothing when the run takes the metadata comment (none is looked for).
  std::string_view bytes;
  bool whole = false;
  bool expandable = false;  // the run expands its include directives
  bool compacted = false;   // the run compacts its whitespace
  bool gzip = false;
  std::vector<directive_span> directives;  // of an expandable file read whole
  markup_tokens tags;                      // of a compacted file, or a page that loads files
  load_language loads = load_language::none;  // how the file says what it loads, when it is read whole
  const locator* where = nullptr;          // places in bytes
};

// What the sections of one include file load, as written in the file.
struct include_loads {
  std::string bytes;  // the file as written; none read when it cannot be
  std::unique_ptr<locator> where;
  std::map<std::string, std::vector<page_load>> by_section;
};

struct site_scan {
  std::optional<std::string> input_dir;  // where include files are opened
  std::vector<std::string> device_urls;  // globs of URLs the device answers itself
  std::set<std::string> request_paths;   // of every resource
  include_cache cache;
  std::map<std::string, std::string> first_by_url;  // the name that registered each URL first
  std::map<std::string, include_loads> loads_by_include;  // by path
  // The loads of include files already warned about, as "path:at:site path":
  // each once, however many pages take the section.
  std::set<std::string> include_loads_warned;
};
