#include "helperlib/load_hazards.h"

#include "helperlib/file_bytes.h"
#include "helperlib/folder_rules.h"
#include "helperlib/invocation.h"
#include "helperlib/hazard_scan.h"
#include "helperlib/page_loads.h"

namespace {

std::string_view without_slash(std::string_view path) { return path.empty() || path[0] != '/' ? path : path.substr(1); }

// Whether a request for path finds a resource, or the device answers it.
bool answered(const site_scan& site, const std::string& path) {
  if (site.request_paths.count(path)) return true;
  if (!path.empty() && path.back() == '/' && site.request_paths.count(path + "index.html")) return true;
  for (const std::string& glob : site.device_urls)
    if (glob_matches(without_slash(glob), without_slash(path))) return true;
  return false;
}

// "<img src> loads /a.png, where ...": by names what loads it.
std::string missing_text(const std::string& by, const std::string& path) {
  return by + " loads " + path +
         ", where no resource is registered: the browser gets what the device answers there (--device-url names "
         "URLs the device serves itself)";
}

// What the section of an include file loads, read once for the site.
const std::vector<page_load>& section_loads(site_scan& site, const std::string& path, const std::string& section,
                                            const include_loads*& file) {
  include_loads& loads = site.loads_by_include[path];
  file = &loads;
  auto found = loads.by_section.find(section);
  if (found != loads.by_section.end()) return found->second;
  if (!loads.where) {
    if (!read_file(path, loads.bytes)) loads.bytes.clear();
    loads.where = std::make_unique<locator>(loads.bytes);
  }
  std::vector<page_load>& out = loads.by_section[section];
  const std::string bodies = section_bodies(loads.bytes, {section});
  std::string base;
  markup_loads(bodies, tokenize_markup(bodies), out, base);
  // The loads point into the bodies, which go: into the file's bytes, the same there.
  for (page_load& load : out) load.url = std::string_view(loads.bytes).substr(load.at, load.url.size());
  return out;
}

}  // namespace

void scan_missing_loads(const scanned_file& in, site_scan& site, std::vector<hazard>& out) {
  if (!in.resource || !in.whole || in.loads == load_language::none) return;
  std::vector<page_load> loads;
  std::string from = in.resource->request_path;
  if (in.loads == load_language::markup) {
    std::string base;
    markup_loads(in.bytes, in.tags, loads, base);
    if (!base.empty()) {
      // Relative URLs go where <base href> says; elsewhere than the site, none is checked.
      std::optional<std::string> based = site_path_of(from, base);
      if (!based) return;
      from = *based;
    }
  } else {
    css_loads(in.bytes, 0, in.bytes.size(), loads);
  }
  for (const page_load& load : loads) {
    const std::optional<std::string> path = site_path_of(from, load.url);
    if (!path || answered(site, *path)) continue;
    out.push_back(in.where->at(in.file, load.at, missing_text(load.by, *path)));
  }
  // The sections that include directives bring into a page load from the
  // page's URL; each is warned about at the include file's own line.
  for (const directive_span& d : in.directives) {
    if (!d.closed || in.loads != load_language::markup) continue;
    const std::string include = include_path(site.input_dir, d.file);
    const include_loads* file = nullptr;
    for (const page_load& load : section_loads(site, include, d.section, file)) {
      const std::optional<std::string> path = site_path_of(from, load.url);
      if (!path || answered(site, *path)) continue;
      if (!site.include_loads_warned.insert(include + ":" + std::to_string(load.at) + ":" + *path).second) continue;
      out.push_back(file->where->at(include, load.at,
                                    missing_text(std::string(load.by) + " in the section \"" + d.section +
                                                     "\" of the page " + in.resource->request_path,
                                                 *path)));
    }
  }
}
