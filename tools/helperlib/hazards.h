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
#include "helperlib/invocation.h"
#include "pagestow/directive.h"

struct hazard {
  std::string kind;  // the name of the scan that found it (hazard_scans)
  std::string file;
  int line = 0;    // 0: the warning is about the file as a whole
  int column = 0;
  std::string what;
  bool note = false;        // a note informs; it does not fail a check
  std::string source_line;  // the line it is about, without its line end
  bool ignored = false;     // silenced by an ignore rule: counted as ignored, never listed
};

// A resource of a run, as the whole-site checks need it.
struct checked_resource {
  std::string name;          // the file argument's name
  std::string source_path;   // where pagestow read it
  std::string request_path;  // the path a request asks for: its registered URL from '/'
  const generated_resource* generated = nullptr;
  bool servlet_from_file = false;  // servlet and flags were to come from a metadata comment
};

// The resource to check of a file argument of a run and what the run generated
// of it: the one way pagestow-check and pagestow-serve make their list.
checked_resource resource_to_check(const invocation_entry& entry, const generated_resource& generated);

// What the scans know of a site beyond its resources.
struct hazard_options {
  std::optional<std::string> input_dir;  // where include files are opened (-d)
  // Globs of the URLs that the device answers itself (--device-url, a rules
  // file's "GLOB device" lines): a page may load them.
  std::vector<std::string> device_urls;
};

// What a scan sees of one file, and of the site around it (hazard_scan.h).
struct scanned_file;
struct site_scan;

// One kind of warning: its stable name (what --ignore takes and a review
// shows), the scan that finds it in one file, and what it is about in one line.
struct hazard_scan {
  const char* kind;
  void (*scan)(const scanned_file& file, site_scan& site, std::vector<hazard>& out);
  const char* description;
};

// Every scan, in the order their warnings about a file as a whole are listed.
const std::vector<hazard_scan>& hazard_scans();

// Every hazard of a site: each scan of hazard_scans over each resource (its
// bytes as its author wrote them and its registration), then the markup scans
// over the sections the compacted resources take from include files. The
// warnings of one file in the order of their places. When asked, also the
// include files each resource's directives name, once each, as written.
std::vector<hazard> find_hazards(const std::vector<checked_resource>& resources, const hazard_options& options,
                                 std::vector<std::vector<std::string>>* includes_by_resource = nullptr);

// The hazards of one file's bytes alone, as those of an expanded and compacted
// page that no resource registers: for tests.
std::vector<hazard> scan_page(std::string_view bytes, const std::string& file,
                              const std::optional<std::string>& input_dir = std::nullopt);
