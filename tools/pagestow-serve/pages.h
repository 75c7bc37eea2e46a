// The pages pagestow-serve writes itself: the overview of a site, the page
// that shows a failed run, and the script that reloads open pages.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "pagestow-serve/not_found.h"
#include "pagestow-serve/site.h"

// Text made safe inside HTML: & < > " and bytes that are not printable escaped.
std::string html_escape(std::string_view text);

// The table of every resource with a totals row, sortable in the page, the
// total flash, the hazards and the paths asked for that were not found. While
// the current run fails, a banner that links to the failure above the table of
// the last good run (none before the first).
std::string overview_page(const site& current, const site* last_good, const not_found_list& not_found,
                          const std::string& script);

// Where the run failed (the argument, or the page's line of the directive with
// the lines around it), pagestow's output, exactly, and how the run ended; for
// a site that built, a page that says so.
std::string failure_page(const site& s, const std::string& script);

// A script that reloads the page when the site built after generation differs:
// where only stylesheets changed since, it loads them again in place instead,
// so that what the page holds stays.
std::string reload_script(std::uint64_t generation);
// Whether an answer of markup gets the reload script: a request for a page
// that a window shows (Sec-Fetch-Dest document, iframe or frame), or one that
// does not say what it is for (no Sec-Fetch-Dest); never a fragment that a
// page's script fetches (empty) or any other kind of load.
bool shows_in_window(bool has_fetch_dest, std::string_view fetch_dest);
// The event that tells open pages of the site: "data: <generation>
// <page_generation>", the latter the last change that needs a reload.
std::string event_data(const site& s);

// body with script put before its last "</body>" (letters without case), or at
// its end when it has none.
std::string with_script(std::string_view body, const std::string& script);

// The page of a request that the device at address did not answer (502).
std::string device_down_page(std::string_view address, std::string_view request, std::string_view error);

// The paths of the overview page, of its event stream and of the failure page.
constexpr std::string_view overview_path = "/_pagestow/";
constexpr std::string_view events_path = "/_pagestow/events";
constexpr std::string_view failure_path = "/_pagestow/failure";
