#include "helperlib/metadata_hazards.h"

#include <algorithm>
#include <deque>

#include "helperlib/hazard_scan.h"
#include "helperlib/invocation.h"
#include "pagestow/metadata.h"
#include "pagestow/section.h"

namespace {

// A piece of the start of a resource as the expanding read gives it: from
// at on in the expanded bytes, it comes from the file at place on, or from the
// section of the directive at place.
struct piece {
  std::size_t at = 0;
  std::size_t place = 0;
  bool section = false;
};

// The start of the resource as the expanding read gives it, as far as the
// metadata search looks (one byte past the window, so that the window is all
// the search sees). False when an include file cannot be read, as in no run
// that succeeds.
bool expand_start(std::string_view bytes, const std::vector<directive_span>& directives,
                  const std::optional<std::string>& input_dir, include_cache& cache, std::string& expanded,
                  std::vector<piece>& pieces) {
  const std::size_t wanted = metadata_window + 1;
  auto take = [&](std::string_view text, std::size_t place, bool section) {
    const std::size_t n = std::min(text.size(), wanted - expanded.size());
    if (n == 0) return;
    pieces.push_back({expanded.size(), place, section});
    expanded.append(text.data(), n);
  };
  // A euro sign that the end of the file cuts off is dropped by the read, but
  // it follows whatever a comment needs (its whitespace): it is kept here.
  std::size_t copied = 0;
  for (const directive_span& d : directives) {
    if (expanded.size() >= wanted) return true;
    take(bytes.substr(copied, d.start - copied), copied, false);
    if (!d.closed) return true;  // the rest of the file is dropped
    const std::optional<std::string>& text = include_text(cache, include_path(input_dir, d.file));
    if (!text) return false;
    std::string section(wanted - expanded.size(), '\0');
    unsigned char* start = reinterpret_cast<unsigned char*>(&section[0]);
    unsigned char* cursor = start;
    scan_sections(reinterpret_cast<const unsigned char*>(text->data()), text->size(), d.section, cursor,
                  start + section.size());
    take(std::string_view(section).substr(0, static_cast<std::size_t>(cursor - start)), d.start, true);
    copied = d.end;
  }
  take(bytes.substr(copied), copied, false);
  return true;
}

}  // namespace

void scan_unread_metadata(const scanned_file& in, site_scan& site, std::vector<hazard>& out) {
  if (!in.resource || in.resource->servlet_from_file) return;
  const std::string_view bytes = in.bytes;
  const std::vector<directive_span>* directives = in.expandable ? &in.directives : nullptr;
  const std::optional<std::string>& input_dir = site.input_dir;
  include_cache& cache = site.cache;
  // Most resources hold no metadata comment: its keyword is looked for first,
  // in the file and in the include files it reads.
  bool keyword = bytes.find("servlet") != std::string_view::npos;
  for (std::size_t k = 0; directives && !keyword && k < directives->size(); ++k) {
    const std::optional<std::string>& include = include_text(cache, include_path(input_dir, (*directives)[k].file));
    keyword = include && include->find("servlet") != std::string::npos;
  }
  if (!keyword) return;
  std::string expanded;
  std::vector<piece> pieces;
  if (directives) {
    if (!expand_start(bytes, *directives, input_dir, cache, expanded, pieces)) return;
  } else {
    expanded = std::string(bytes.substr(0, metadata_window + 1));
    pieces.push_back({0, 0, false});
  }
  std::string searched = expanded;
  text found_servlet, found_flags;
  std::deque<std::string> texts;
  std::size_t at = 0;
  if (!parse_metadata(reinterpret_cast<unsigned char*>(&searched[0]), searched.size(), found_servlet, found_flags,
                      texts, &at))
    return;
  const piece* from = &pieces.front();
  for (const piece& p : pieces)
    if (p.at <= at) from = &p;
  std::string what = "the command line gives the servlet \"" + in.resource->generated->servlet + "\", so this metadata comment (servlet " +
                     std::string(*found_servlet) + (found_flags ? ", flags " + std::string(*found_flags) : "") +
                     ") is not read: it ships in the bytes and its servlet and flags are not used (-f reads it)";
  if (from->section) what = "in the section this include directive takes, " + what;
  out.push_back(in.where->at(in.file, from->section ? from->place : from->place + (at - from->at), what));
}
