// The kinds of resource files by their extension: content type, page or asset,
// text or binary, compressed by default, colour group. One table
// (cmake/resource_kinds.txt) that the content types, the folder's default
// rules, the picture of the flash and the CMake function all read.
#pragma once
#include <string>
#include <string_view>
#include <vector>

enum class kind_role {
  page,   // the default rules give it page_servlet
  asset,  // file_servlet
  omit,   // the default rules leave it out
};

struct resource_kind {
  std::string extension;  // without its '.'
  std::string content_type;
  kind_role role = kind_role::asset;
  bool text = false;        // text, not binary
  bool compressed = false;  // the default rules compress it where that saves bytes
  std::string group;        // its colour in the picture of the flash
};

// The rows of the table, in its order.
const std::vector<resource_kind>& resource_kinds();

// The kind of a URL or path from the extension of its last segment, compared
// without case; nullptr when the table has none.
const resource_kind* kind_of(std::string_view path);

// Reads the table's text: one row a line, six columns separated by blanks;
// blank lines and lines that begin with '#' say nothing. Returns the empty
// text or a message naming the line. (For the table's own test.)
std::string read_kinds(std::string_view text, std::vector<resource_kind>& out);
