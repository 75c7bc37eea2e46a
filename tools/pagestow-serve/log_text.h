// Request paths and names as a log line shows them: a line of text that a
// request cannot break or use to drive the terminal.
#pragma once
#include <string>
#include <string_view>

// The text with control bytes, '%' and bytes that are not part of UTF-8 as %XX.
std::string escaped_for_log(std::string_view text);
