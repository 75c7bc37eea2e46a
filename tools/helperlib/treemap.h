// A picture of where the flash goes: every resource a rectangle whose area is
// its share of the embedded bytes, nested by folder, as an SVG element that
// pagestow-check writes to a file and pagestow-serve puts into its overview.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How a resource changed against a base build; none without one.
enum class treemap_mark { none, added, grown, shrunk, changed };

// A resource's path is what the picture nests by its folders and names it by:
// the request path in pagestow-serve's overview, the registered URL in
// pagestow-check's picture.
struct treemap_item {
  std::string path;
  std::uintmax_t embedded = 0;
  std::optional<std::uintmax_t> original;
  std::string content_type;
  treemap_mark mark = treemap_mark::none;
  std::uintmax_t before = 0;  // the embedded bytes in the base build, when marked
};

struct treemap_removed {
  std::string path;
  std::uintmax_t embedded = 0;
};

struct treemap_picture {
  std::vector<treemap_item> items;
  std::vector<treemap_removed> removed;  // listed beside the map
  // Each rectangle links to link_prefix followed by the item's index ("#row-3");
  // empty: no links.
  std::string link_prefix;
  double width = 960, height = 560;  // of the map, without the legend and the list
};

struct treemap_rect {
  double x = 0, y = 0, w = 0, h = 0;
};

// Lays out areas (in order, largest first, together the area of the rectangle)
// as rows of rectangles that stay near square; out gets one rectangle per area.
void squarify(const std::vector<double>& areas, treemap_rect within, std::vector<treemap_rect>& out);

// The <svg> element of the picture: the map, a legend of the content types (and
// of the marks), and the removed resources beside it. No XML declaration, so
// that it can stand inside an HTML page.
std::string treemap_svg(const treemap_picture& picture);

// Text made safe inside XML: & < > " ' escaped, control bytes and bytes that
// are not UTF-8 replaced by U+FFFD.
std::string xml_text(const std::string& text);
