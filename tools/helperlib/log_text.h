// Request paths, file names and scanned text as a log line or a report shows
// them: a line of text that a request, a file name or a page cannot break or
// use to drive the terminal (pagestow-serve's log, pagestow-check's warnings).
#pragma once
#include <string>
#include <string_view>

// The text with control bytes, '%' and bytes that are not part of UTF-8 as %XX.
std::string escaped_for_log(std::string_view text);
// The same with '%' and tabs kept, for text that is read as it was written (a
// source line, a file name in a warning): only what could break the line or
// drive the terminal is escaped.
std::string escaped_controls(std::string_view text);
