// Reads a source written by pagestow back into its resources: the framing, and
// per resource the array's bytes and the declaration's URL, servlet and flags.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct generated_resource {
  std::string url;            // as it stands between the declaration's quotes
  std::string servlet;        // an absent servlet reads as "0"
  std::string flags;          // the flags expression as the declaration writes it
  std::string file_flags;     // its two parts: "(file)|(servlet)"
  std::string servlet_flags;
  std::string bytes;          // the array's values; empty for the placeholder array
};

struct generated_source {
  bool framed = false;          // include lines and namespace lines around the resources
  std::string include_header;   // the second include line's header, when framed
  std::string prefix;           // the identifiers' prefix
  std::vector<generated_resource> resources;
};

// Parses text as a complete generated source. Returns the empty text on success,
// else a message that names the line and what was expected there.
std::string read_generated(std::string_view text, generated_source& out);
