// The pages pagestow-serve writes itself: the overview of a site, the page
// that shows a failed run, and the script that reloads open pages.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "pagestow-serve/site.h"

// Text made safe inside HTML: & < > " and bytes that are not printable escaped.
std::string html_escape(std::string_view text);

// The table of every resource, the include files, the total flash and the hazards.
std::string overview_page(const site& s, const std::string& script);

// pagestow's output, exactly, and how the run ended.
std::string failure_page(const site& s, const std::string& script);

// A script that reloads the page when the site built after generation differs.
std::string reload_script(std::uint64_t generation);

// body with script put before its last "</body>" (letters without case), or at
// its end when it has none.
std::string with_script(std::string_view body, const std::string& script);

// The page of a request that the device at address did not answer (502).
std::string device_down_page(std::string_view address, std::string_view request, std::string_view error);

// The path of the overview page and of its event stream.
constexpr std::string_view overview_path = "/_pagestow/";
constexpr std::string_view events_path = "/_pagestow/events";
