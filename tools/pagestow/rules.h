// What the tool does with a resource and its output, decided by names and
// flags alone: the rules that pagestow applies and that pagestow-serve reads
// back the same way.
#pragma once
#include <string>
#include <string_view>

#include "pagestow/command_line.h"

// A name holding ".xml", ".xsl", ".html", ".htm" or ".txt" anywhere: its
// directives are expanded.
bool is_expandable(std::string_view name);
// A path whose last extension is .xml, .xsl, .htm or .html in any case: its
// whitespace is compacted unless it is compressed.
bool is_markup(std::string_view path);
// An output path holding ".cpp" anywhere: the source gets its include and
// namespace lines.
bool is_framed(std::string_view output_path);
// "GZIP" in either flags text: the resource is compressed.
bool has_gzip_flag(text file_flags, text servlet_flags);

// The path under which a resource or include file name is opened: input_dir,
// '/' and the name when input_dir is given (also when empty), else the name.
std::string joined_path(text input_dir, std::string_view name);

// The resource's name in its URL: the last part of the name, or with -k the
// whole name with '\' turned into '/'.
std::string resource_name(std::string_view name, bool keep_path);
// The URL it is registered under: the name, after the -r root and '/'.
std::string resource_url(std::string_view name, const run_settings& s);
