// A site brought up to date after some of its files changed: pagestow run
// again on the resources that read a changed file alone, or on all of them
// where that set cannot be settled; and the whole run that checks the result.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "pagestow-serve/site.h"
#include "pagestow-serve/watch.h"

// The site after the changes. pagestow runs on the affected resources only,
// with the same options and those file arguments in their order, when the
// earlier site succeeded, no file came or went, the program is the same and at
// most half of the resources are affected; and when that run succeeds.
// Otherwise it runs on all of them, so that a failure shows as a whole run
// shows it.
std::shared_ptr<site> update_site(const site_settings& setup, const site& earlier, const file_changes& changes,
                                  std::uint64_t generation);

// The settings of a run that writes its output and temporary files elsewhere
// in the same directory as the runs of setup, so that it can run beside them
// (the check at idle). The run leaves both for its caller to remove.
site_settings aside_settings(const site_settings& setup);

// The first request path at which the two sites serve anything different
// (status, bytes, URL, servlet or flags), or none when they serve the same.
std::optional<std::string> first_difference(const site& a, const site& b);

// The log line of a run that replaced a site: "pagestow ran again: 1 of 568
// resources (css/deluge.css), 7 ms", or "... 568 resources, 250 ms" for a whole run.
std::string ran_again_line(const site& s);
