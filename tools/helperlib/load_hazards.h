// The hazard of a page or a style sheet that loads a file the site does not
// embed.
#pragma once
#include <vector>

#include "helperlib/hazards.h"

// Each URL that a page or a style sheet loads (page_loads.h) that reaches a
// path of the site where no resource is registered, and that no glob of the
// device's own URLs matches: the browser gets what the device answers there,
// most often 404.
void scan_missing_loads(const scanned_file& in, site_scan& site, std::vector<hazard>& out);
