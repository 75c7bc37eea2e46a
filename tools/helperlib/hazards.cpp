/*
 * Finds the hazards of a whole site by running a table of scans over one file at a time.
 * find_hazards reads each resource, works out what the run does to it and hands a scanned_file to
 * scan_file, which calls every row of the table, stamps the kind and sorts that file's warnings.
 * While doing so it collects the include sections that compacted pages take, and scans those after
 * the last resource. One site_scan is passed through all the calls and carries what scans must
 * remember between files, so the order of the resources matters.
 */
#include "helperlib/hazards.h"

#include <algorithm>
#include <filesystem>

#include "helperlib/file_bytes.h"
#include "helperlib/hazard_scan.h"
#include "helperlib/invocation.h"
#include "helperlib/load_hazards.h"
#include "helperlib/markup_hazards.h"
#include "helperlib/metadata_hazards.h"
#include "helperlib/request_path.h"
#include "helperlib/wording.h"
#include "pagestow/metadata.h"
#include "pagestow/rules.h"

namespace {

// The reader gives "0" for an absent servlet, so that text is the sign that no metadata comment
// supplied one. Sections of include files have no resource and are passed over.
void scan_no_servlet(const scanned_file& in, site_scan&, std::vector<hazard>& out) {
  if (in.resource && in.resource->servlet_from_file && in.resource->generated->servlet == "0")
    out.push_back(whole_file(in.file, "no servlet: neither the command line nor a metadata comment names "
                                      "one, so it is registered with the servlet 0"));
}

// emplace leaves an existing entry alone, so the map keeps the first name for each path. If a, b
// and c share a URL, b and c are each warned about and both warnings name a.
void scan_duplicate_urls(const scanned_file& in, site_scan& site, std::vector<hazard>& out) {
  if (!in.resource) return;
  auto first = site.first_by_url.emplace(in.resource->request_path, in.resource->name);
  if (!first.second)
    out.push_back(whole_file(in.file, "the URL " + in.resource->request_path + " is registered by " + first.first->second +
                                          " already: a server that looks it up finds only the first"));
}

// Compares the embedded bytes with the file on disk. Equal sizes count as no smaller: 500 bytes
// embedded for a file of 500 give a note, 499 give none. When the file's size cannot be had,
// nothing is reported.
void scan_gzip_no_smaller(const scanned_file& in, site_scan&, std::vector<hazard>& out) {
  if (!in.resource || !in.gzip) return;
  std::error_code ec;
  std::uintmax_t original = std::filesystem::file_size(in.resource->source_path, ec);
  const std::size_t embedded = in.resource->generated->bytes.size();
  if (ec || embedded < original) return;
  hazard h = whole_file(in.file, "GZIP makes it no smaller: " + plural(embedded, "byte") + " embedded for " +
                                     plural(original, "byte") + " in the file");
  h.note = true;
  out.push_back(h);
}

// Runs every scan over one file, each warning marked with its scan's kind and
// the file's warnings put in the order of their places (those about the file
// as a whole last, in the table's order; those in the include files it reads
// after them).
void scan_file(const scanned_file& in, site_scan& site, std::vector<hazard>& out) {
  // Marks where this file's warnings begin, so that the sort below leaves those of earlier files
  // in place.
  const std::size_t first = out.size();
  for (const hazard_scan& row : hazard_scans()) {
    // Whatever a scan appends from here on gets its row's kind. This relies on scans only adding
    // at the end of out.
    const std::size_t from = out.size();
    row.scan(in, site, out);
    for (std::size_t k = from; k < out.size(); ++k) out[k].kind = row.kind;
  }
  std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), [&in](const hazard& a, const hazard& b) {
    // Of the include files it reads after its own, by name.
    const bool own_a = a.file == in.file, own_b = b.file == in.file;
    if (own_a != own_b) return own_a;
    if (!own_a && a.file != b.file) return a.file < b.file;
    if ((a.line == 0) != (b.line == 0)) return b.line == 0;
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
}

// The scans over the sections of an include file that compacted pages take:
// only their bodies are scanned (the rest is NUL, line ends kept), and the
// warnings show the file's own lines.
void scan_include_sections(const std::string& path, const std::vector<std::string>& sections, site_scan& site,
                           std::vector<hazard>& out) {
  // An include file that cannot be read is passed over here without a warning.
  std::string bytes;
  if (!read_file(path, bytes)) return;
  const std::string bodies = section_bodies(bytes, sections);
  scanned_file in;
  in.file = path;
  // A view into the local string above, which has to live until scan_file returns.
  in.bytes = bodies;
  // With resource null, gzip false, loads none and no directives, the checks on registration
  // return at once and what is left is the effect of compaction on the markup.
  in.whole = in.compacted = true;
  in.tags = tokenize_markup(in.bytes);
  // The bodies keep every line end where it is: the warnings show the file's
  // own lines, not the NUL bytes that blank the rest.
  const locator where(bytes);
  in.where = &where;
  scan_file(in, site, out);
}

}  // namespace

// A new row needs no other registration, since scan_file walks this table. Its position decides
// where its warnings stand among others with the same place.
const std::vector<hazard_scan>& hazard_scans() {
  static const std::vector<hazard_scan> scans = {
      {"accidental-directive", scan_accidental_directives,
       "a character whose last byte is 0x80, such as U+4E00 or U+00C0, before a '(' starts an include directive"},
      {"unclosed-directive", scan_unclosed_directives,
       "an include directive never closed: the rest of the file is dropped"},
      {"runaway-directive", scan_runaway_directives,
       "an include directive whose fields run over a line break or hold a '<', as when its ')' is forgotten: it "
       "takes the text up to a later ')'"},
      {"missing-section", scan_missing_sections,
       "an include directive naming a section that its include file does not hold: it expands to nothing"},
      {"compacted-text", scan_compacted_text,
       "text of a pre or textarea element that whitespace compaction changes (indentation, blanks at a line end)"},
      {"compacted-attribute", scan_compacted_attributes,
       "an attribute value that whitespace compaction changes (not a list of tokens such as class, style or an SVG "
       "path, whose meaning it keeps)"},
      {"joined-script-comment", scan_joined_script_comments,
       "a // comment of an inline script whose line ends in blanks: compaction joins the next line into the comment"},
      {"unread-metadata", scan_unread_metadata,
       "a metadata comment that the command line overrides (it gives the servlet, and -f is not given): the comment "
       "ships in the bytes, its servlet and flags unused"},
      {"no-servlet", scan_no_servlet,
       "a resource whose servlet was to come from a metadata comment that it does not have: it is registered with "
       "the servlet 0"},
      {"missing-resource", scan_missing_loads,
       "a URL that a page or style sheet loads (a script, picture, frame, medium, style sheet, icon, manifest or "
       "preload; CSS url() and @import) where no resource is registered and that no --device-url names"},
      {"duplicate-url", scan_duplicate_urls,
       "two resources with one URL: a server that looks it up finds only the first"},
      {"gzip-no-smaller", scan_gzip_no_smaller,
       "GZIP that makes a resource no smaller (a note, which does not fail a check)"},
  };
  return scans;
}

// The result keeps a pointer to generated, not a copy, so the generated resource must outlive it.
checked_resource resource_to_check(const invocation_entry& entry, const generated_resource& generated) {
  return {entry.name, entry.path, request_path_of(generated.url), &generated, entry.servlet_from_file};
}

std::vector<hazard> find_hazards(const std::vector<checked_resource>& resources, const hazard_options& options,
                                 std::vector<std::vector<std::string>>* includes_by_resource) {
  std::vector<hazard> out;
  site_scan site;
  site.input_dir = options.input_dir;
  site.device_urls = options.device_urls;
  // All paths are gathered before the first scan, so that a page can refer to a resource later in
  // the list.
  for (const checked_resource& r : resources) site.request_paths.insert(r.request_path);
  // Drops what the caller's vector held and gives it one empty list per resource, which makes
  // index k below valid.
  if (includes_by_resource) includes_by_resource->assign(resources.size(), {});
  std::map<std::string, std::vector<std::string>> sections_by_include;
  // Kept beside the map because the map would order the files by path.
  std::vector<std::string> includes;  // in the order first read
  for (std::size_t k = 0; k < resources.size(); ++k) {
    const checked_resource& r = resources[k];
    scanned_file in;
    in.resource = &r;
    in.file = r.source_path;
    in.gzip = has_gzip_flag(r.generated->file_flags, r.generated->servlet_flags);
    // A resource with the GZIP flag is not compacted, even when it is markup.
    in.compacted = !in.gzip && is_markup(r.source_path);
    in.expandable = is_expandable(r.name);
    in.loads = load_language_of(r.source_path);
    // The views, tags and locator made below refer to this string, so it is declared per resource
    // and lives to the end of the pass.
    std::string bytes;
    // Every resource whose metadata comment is not read is searched for one;
    // of one that is neither expanded nor compacted, nor loads files, only
    // the start is needed.
    const bool whole = in.expandable || in.compacted || in.loads != load_language::none;
    // Three outcomes: the whole file, just its start for the metadata search, or nothing when no
    // scan needs the content and the run takes the metadata comment itself.
    const bool read = (whole || !r.servlet_from_file) &&
                      read_file(r.source_path, bytes, whole ? std::string::npos : metadata_window + 1);
    in.whole = whole && read;
    // The three properties hold only for a file really read whole. Clearing them after a failed
    // read keeps the scans from treating absent content as an empty page.
    in.expandable = in.expandable && in.whole;
    in.compacted = in.compacted && in.whole;
    if (!in.whole) in.loads = load_language::none;
    in.bytes = bytes;
    if (in.expandable) in.directives = find_directives(bytes);
    // A page that is not compacted, such as one with GZIP, still needs its tags to find what it
    // loads.
    if (in.compacted || in.loads == load_language::markup) in.tags = tokenize_markup(in.bytes);
    const locator where(in.bytes);
    in.where = &where;
    scan_file(in, site, out);
    for (const directive_span& d : in.directives) {
      // A directive that never closes is not followed to an include file.
      if (!d.closed) continue;
      if (includes_by_resource) {
        auto& named = (*includes_by_resource)[k];
        if (std::find(named.begin(), named.end(), d.file) == named.end()) named.push_back(d.file);
      }
      // The list for the caller is filled for every expandable resource, but only compacted ones
      // add sections to scan.
      if (!in.compacted) continue;
      // The path as opened is the key here, while the caller's list above keeps the name as the
      // directive writes it.
      std::string path = include_path(options.input_dir, d.file);
      auto& sections = sections_by_include[path];
      // An empty list means the path is new, so this test must come before the section is added.
      // Pages that take sections x, y and x again from one file leave the path listed once, with x
      // and y.
      if (sections.empty()) includes.push_back(path);
      if (std::find(sections.begin(), sections.end(), d.section) == sections.end()) sections.push_back(d.section);
    }
  }
  // Runs after the last resource, when the section lists are complete, so a section shared by
  // several pages is scanned once.
  for (const std::string& path : includes) scan_include_sections(path, sections_by_include[path], site, out);
  return out;
}

// Sets the flags outright instead of deriving them from the file's name. With no resource the
// registration checks do not apply, and loads stays none.
std::vector<hazard> scan_page(std::string_view bytes, const std::string& file,
                              const std::optional<std::string>& input_dir) {
  std::vector<hazard> out;
  site_scan site;
  site.input_dir = input_dir;
  scanned_file in;
  in.file = file;
  in.bytes = bytes;
  in.whole = in.expandable = in.compacted = true;
  in.directives = find_directives(bytes);
  in.tags = tokenize_markup(bytes);
  const locator where(in.bytes);
  in.where = &where;
  scan_file(in, site, out);
  return out;
}
