#include <cstring>
#include <deque>

#include "helperlib/directive_hazards.h"
#include "helperlib/hazard_place.h"
#include "helperlib/invocation.h"
#include "pagestow/metadata.h"
#include "pagestow/section.h"

namespace {

// The start of a resource as the expanding read gives it, as far as the
// metadata search looks, and for each byte where in the file it comes from (a
// section's bytes: their directive's start).
struct expanded_start {
  std::string bytes;
  std::vector<std::size_t> origin;
  std::vector<bool> from_section;
  bool complete = true;  // false: an include file could not be read, as no run that succeeds has
};

expanded_start expand_start(std::string_view bytes, const std::optional<std::string>& input_dir, include_cache& cache) {
  expanded_start e;
  // One byte past the window, so that the window is all the search sees.
  const std::size_t wanted = metadata_window + 1;
  auto take = [&](std::string_view piece, std::size_t from, bool section) {
    for (std::size_t i = 0; i < piece.size() && e.bytes.size() < wanted; ++i) {
      e.bytes += piece[i];
      e.origin.push_back(section ? from : from + i);
      e.from_section.push_back(section);
    }
  };
  std::size_t kept = bytes.size();
  std::size_t copied = 0;
  for (const directive_span& d : find_directives(bytes, kept)) {
    if (e.bytes.size() >= wanted) return e;
    take(bytes.substr(copied, d.start - copied), copied, false);
    if (!d.closed) return e;  // the rest of the file is dropped
    const std::optional<std::string>& text = include_text(cache, include_path(input_dir, d.file));
    if (!text) {
      e.complete = false;
      return e;
    }
    std::string section(text->size(), '\0');
    unsigned char* start = reinterpret_cast<unsigned char*>(&section[0]);
    unsigned char* cursor = start;
    scan_sections(reinterpret_cast<const unsigned char*>(text->data()), text->size(), d.section, cursor,
                  start + section.size());
    section.resize(static_cast<std::size_t>(cursor - start));
    take(section, d.start, true);
    copied = d.end;
  }
  take(bytes.substr(copied, kept - copied), copied, false);
  return e;
}

}  // namespace

void scan_shipped_metadata(std::string_view bytes, const std::string& file, const std::optional<std::string>& input_dir,
                           bool expandable, const std::string& servlet, include_cache& cache,
                           std::vector<hazard>& out) {
  expanded_start e;
  if (expandable) {
    e = expand_start(bytes, input_dir, cache);
    if (!e.complete) return;
  } else {
    e.bytes = std::string(bytes.substr(0, metadata_window + 1));
    for (std::size_t i = 0; i < e.bytes.size(); ++i) e.origin.push_back(i);
    e.from_section.assign(e.bytes.size(), false);
  }
  std::string searched = e.bytes;
  text found_servlet, found_flags;
  std::deque<std::string> texts;
  if (!parse_metadata(reinterpret_cast<unsigned char*>(&searched[0]), searched.size(), found_servlet, found_flags,
                      texts))
    return;
  // The comment is blanked from its '<' on: the first byte that differs.
  std::size_t at = 0;
  while (searched[at] == e.bytes[at]) ++at;
  std::string what = "the command line gives the servlet \"" + servlet + "\", so this metadata comment (servlet " +
                     std::string(*found_servlet) + (found_flags ? ", flags " + std::string(*found_flags) : "") +
                     ") is not read: it ships in the bytes and its servlet and flags are not used (-f reads it)";
  if (e.from_section[at]) what = "in the section this include directive takes, " + what;
  locator where(bytes);
  out.push_back(where.at(file, e.origin[at], what));
}
