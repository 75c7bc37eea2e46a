#include "helperlib/hazards.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "helperlib/directive_hazards.h"
#include "helperlib/file_bytes.h"
#include "helperlib/hazard_place.h"
#include "helperlib/invocation.h"
#include "helperlib/wording.h"
#include "pagestow/metadata.h"
#include "pagestow/rules.h"

std::vector<hazard> find_hazards(const std::vector<checked_resource>& resources,
                                 const std::optional<std::string>& input_dir,
                                 std::vector<std::vector<std::string>>* includes_by_resource) {
  std::vector<hazard> out;
  include_cache cache;
  if (includes_by_resource) includes_by_resource->assign(resources.size(), {});
  std::size_t k = 0;
  std::map<std::string, std::vector<std::string>> sections_by_include;
  std::vector<std::string> includes;  // in the order first read
  std::map<std::string, std::string> first_by_url;
  for (const checked_resource& r : resources) {
    const bool gzip = has_gzip_flag(r.generated->file_flags, r.generated->servlet_flags);
    const bool compacted = !gzip && is_markup(r.source_path);
    const bool expandable = is_expandable(r.name);
    std::string bytes;
    // Every resource whose metadata comment is not read is searched for one;
    // of one that is neither expanded nor compacted only the start is needed.
    const bool scanned = expandable || compacted;
    const bool read = (scanned || !r.servlet_from_file) &&
                      read_file(r.source_path, bytes, scanned ? std::string::npos : metadata_window + 1);
    std::vector<directive_span> directives;
    if (read && expandable) directives = find_directives(bytes);
    if (read && !r.servlet_from_file)
      scan_shipped_metadata(bytes, r.source_path, input_dir, expandable ? &directives : nullptr,
                            r.generated->servlet, cache, out);
    if (scanned && read) {
      if (expandable) scan_page_directives(bytes, r.source_path, input_dir, directives, cache, out);
      if (compacted) scan_markup_hazards(bytes, r.source_path, out);
      for (const directive_span& d : directives) {
        if (!d.closed) continue;
        if (includes_by_resource) {
          auto& named = (*includes_by_resource)[k];
          if (std::find(named.begin(), named.end(), d.file) == named.end()) named.push_back(d.file);
        }
        if (!compacted) continue;
        std::string path = include_path(input_dir, d.file);
        auto& sections = sections_by_include[path];
        if (sections.empty()) includes.push_back(path);
        if (std::find(sections.begin(), sections.end(), d.section) == sections.end()) sections.push_back(d.section);
      }
    }
    ++k;
    if (r.servlet_from_file && r.generated->servlet == "0")
      out.push_back(whole_file(r.source_path, "no servlet: neither the command line nor a metadata comment names "
                                              "one, so it is registered with the servlet 0"));
    auto first = first_by_url.emplace(r.url, r.name);
    if (!first.second)
      out.push_back(whole_file(r.source_path, "the URL " + r.url + " is registered by " + first.first->second +
                                                  " already: a server that looks it up finds only the first"));
    std::error_code ec;
    std::uintmax_t original = std::filesystem::file_size(r.source_path, ec);
    if (gzip && !ec && r.generated->bytes.size() >= original) {
      hazard h = whole_file(r.source_path, "GZIP makes it no smaller: " + plural(r.generated->bytes.size(), "byte") +
                                               " embedded for " + plural(original, "byte") + " in the file");
      h.note = true;
      out.push_back(h);
    }
  }
  for (const std::string& path : includes) {
    std::string bytes;
    if (read_file(path, bytes)) scan_markup_hazards(section_bodies(bytes, sections_by_include[path]), path, out);
  }
  return out;
}
