#include "helperlib/load_hazards.h"

#include "helperlib/folder_rules.h"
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
    out.push_back(in.where->at(in.file, load.at,
                               std::string(load.by) + " loads " + *path +
                                   ", where no resource is registered: the browser gets what the device answers "
                                   "there (--device-url names URLs the device serves itself)"));
  }
}
