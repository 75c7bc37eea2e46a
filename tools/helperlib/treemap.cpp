#include "helperlib/treemap.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>

#include "helperlib/resource_kinds.h"
#include "helperlib/sizes.h"
#include "helperlib/wording.h"

namespace {

// Beside the map: the removed resources.
constexpr double side_width = 320;
constexpr double line_height = 16;
constexpr double font_size = 11;
// A label's width, estimated: the font's average character is narrower than this.
constexpr double char_width = 6.5;
// The most folders a rectangle is nested in.
constexpr std::size_t deepest_folder = 32;
// The strip across the top of a folder that names it.
constexpr double strip_height = font_size + 5;
// The fewest characters of a name worth showing cut short.
constexpr std::size_t shortest_label = 4;

struct type_style {
  const char* group;  // the group of the table of resource kinds
  const char* label;
  const char* colour;
};

// The colour of each group of content types; the legend lists them in this order.
constexpr type_style type_styles[] = {
    {"html", "HTML", "#4e79a7"},         {"css", "CSS", "#f28e2b"},     {"javascript", "JavaScript", "#edc948"},
    {"data", "JSON, XML", "#76b7b2"},    {"images", "images", "#b07aa1"}, {"fonts", "fonts", "#9c755f"},
    {"wasm", "WebAssembly", "#ff9da7"}, {"text", "text", "#bab0ac"},     {"other", "other", "#d3d3d3"},
};

// The style of a content type: the group of the first kind served with it.
std::size_t type_index(const std::string& type) {
  const std::size_t other = std::size(type_styles) - 1;
  for (const resource_kind& k : resource_kinds()) {
    if (k.content_type != type) continue;
    for (std::size_t t = 0; t < other; ++t)
      if (k.group == type_styles[t].group) return t;
    return other;
  }
  return other;
}

struct mark_style {
  const char* label;
  const char* stroke;
  const char* dashes;  // empty: a solid line
  const char* symbol;  // before the label of a marked rectangle
};

// Indexed by treemap_mark.
constexpr mark_style mark_styles[] = {
    {"", "#ffffff", "", ""},
    {"added", "#d62728", "5 3", "+ "},
    {"grown", "#d62728", "", "\xE2\x96\xB2 "},   // an upward triangle
    {"shrunk", "#2ca02c", "", "\xE2\x96\xBC "},  // a downward triangle
    {"changed", "#6a3d9a", "2 2", "~ "},
};

// The attributes of a mark's outline.
std::string mark_attributes(const mark_style& mark) {
  return std::string("fill=\"none\" stroke=\"") + mark.stroke + "\" stroke-width=\"3\"" +
         (*mark.dashes ? std::string(" stroke-dasharray=\"") + mark.dashes + "\"" : std::string());
}

std::string num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", v);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

std::string rect_attributes(const treemap_rect& r) {
  return "x=\"" + num(r.x) + "\" y=\"" + num(r.y) + "\" width=\"" + num(r.w) + "\" height=\"" + num(r.h) + "\"";
}

std::string share_of(std::uintmax_t part, std::uintmax_t total) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", total ? static_cast<double>(part) * 100.0 / static_cast<double>(total) : 0.0);
  return text;
}

// A folder of the map: its subfolders by name, its resources, their bytes.
struct folder {
  std::string path;  // "/ui/img/"
  std::string name;  // "img/"
  std::map<std::string, std::size_t> folders;
  std::vector<std::size_t> items;
  std::uintmax_t total = 0;
};

// The segments of a path between its slashes, without empty ones.
std::vector<std::string> segments_of(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::vector<folder> folders_of(const std::vector<treemap_item>& items) {
  std::vector<folder> tree(1);
  tree[0].path = "/";
  for (std::size_t k = 0; k < items.size(); ++k) {
    std::vector<std::string> segments = segments_of(items[k].path);
    std::size_t at = 0;
    tree[0].total += items[k].embedded;
    // A path of very many folders nests no deeper than this: the rest of its
    // path is its last folder's, and the drawing's recursion stays bounded.
    const std::size_t folders = std::min<std::size_t>(segments.size() - (segments.empty() ? 0 : 1), deepest_folder);
    for (std::size_t s = 0; s < folders; ++s) {
      auto found = tree[at].folders.find(segments[s]);
      std::size_t next;
      if (found == tree[at].folders.end()) {
        next = tree.size();
        tree[at].folders.emplace(segments[s], next);
        folder f;
        f.name = segments[s] + "/";
        f.path = tree[at].path + f.name;
        tree.push_back(std::move(f));
      } else {
        next = found->second;
      }
      at = next;
      tree[at].total += items[k].embedded;
    }
    tree[at].items.push_back(k);
  }
  return tree;
}

// The characters of UTF-8 text: its bytes that start one.
std::size_t characters(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// text cut to at most max bytes, at the start of a character, and an ellipsis.
std::string shortened(const std::string& text, std::size_t max) {
  if (text.size() <= max) return text;
  std::size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "\xE2\x80\xA6";
}

// text as it fits a line of the given width: whole, cut short with an
// ellipsis when enough of it shows, or empty.
std::string fitting(const std::string& text, double width) {
  const double room = (width - 8) / char_width;
  if (room < 0) return std::string();
  const std::size_t fits = static_cast<std::size_t>(room);
  const std::size_t length = characters(text);
  if (length <= fits) return text;
  if (fits < shortest_label + 1) return std::string();
  // The bytes of the first fits - 1 characters, then the ellipsis.
  std::size_t bytes = 0, seen = 0;
  while (bytes < text.size() && seen < fits - 1) {
    ++bytes;
    while (bytes < text.size() && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) ++bytes;
    ++seen;
  }
  return shortened(text, bytes);
}

// What draws the map: the items, the folders, and the text being written.
struct drawing {
  const treemap_picture& picture;
  const std::vector<folder>& tree;
  std::uintmax_t total;
  std::string svg;
};

// Labels go below label_top, the foot of the folders' strips above them.
void draw_item(drawing& d, std::size_t k, const treemap_rect& r, double label_top) {
  const treemap_item& item = d.picture.items[k];
  const mark_style& mark = mark_styles[static_cast<int>(item.mark)];
  std::vector<std::string> segments = segments_of(item.path);
  const std::string name = segments.empty() ? item.path : segments.back();
  std::string title = item.path + "\n" + grouped(item.embedded) + " bytes embedded";
  if (item.original) title += " (the file: " + grouped(*item.original) + ")";
  title += "\n" + share_of(item.embedded, d.total) + " of the total";
  if (item.mark == treemap_mark::grown || item.mark == treemap_mark::shrunk)
    title += std::string("\n") + mark.label + " from " + grouped(item.before) + " (" +
             difference_text(item.before, item.embedded, true) + ", " + change_percent(item.before, item.embedded) + ")";
  else if (item.mark == treemap_mark::changed)
    title += "\nchanged: the same size, other bytes";
  else if (item.mark == treemap_mark::added)
    title += "\nadded";

  if (!d.picture.link_prefix.empty()) d.svg += "<a href=\"" + xml_text(d.picture.link_prefix + std::to_string(k)) + "\">";
  d.svg += "<g class=\"resource\"><rect class=\"resource\" " + rect_attributes(r) + " fill=\"" +
           type_styles[type_index(item.content_type)].colour + "\" stroke=\"#ffffff\" stroke-width=\"0.5\"" +
           (item.mark == treemap_mark::none ? std::string() : std::string(" data-change=\"") + mark.label + "\"") +
           " data-url=\"" + xml_text(item.path) + "\" data-index=\"" + std::to_string(k) + "\"/><title>" +
           xml_text(title) + "</title>";
  if (item.mark != treemap_mark::none) {
    // Inside the rectangle, where its neighbours cannot cover it.
    const double inset = r.w > 4 && r.h > 4 ? 1.5 : 0;
    d.svg += "<rect class=\"mark\" " + rect_attributes({r.x + inset, r.y + inset, r.w - 2 * inset, r.h - 2 * inset}) +
             " " + mark_attributes(mark) + "/>";
  }
  // The name where it fits, and below it the size where a second line fits.
  const double top = std::max(r.y, label_top), room = r.y + r.h - top;
  const std::string label = room >= font_size + 8 ? fitting(mark.symbol + name, r.w) : std::string();
  if (!label.empty()) {
    d.svg += "<text class=\"label\" x=\"" + num(r.x + 4) + "\" y=\"" + num(top + font_size + 3) + "\">" +
             xml_text(label) + "</text>";
    const std::string size = grouped(item.embedded) + " bytes";
    if (room >= 2 * line_height + 6 && characters(size) * char_width + 8 <= r.w)
      d.svg += "<text class=\"size\" x=\"" + num(r.x + 4) + "\" y=\"" + num(top + font_size + 3 + line_height) +
               "\">" + size + "</text>";
  }
  d.svg += "</g>";
  if (!d.picture.link_prefix.empty()) d.svg += "</a>";
  d.svg += "\n";
}

// A folder below the top is named in a strip across its top where the name
// fits, below the folders' strips that label_top ends; its parts put their
// labels below it. The strip covers the top of the parts, not their areas. A
// folder that holds one folder alone is named in that one's strip ("lib/zlib/").
void draw_folder(drawing& d, std::size_t index, const treemap_rect& r, double label_top, const std::string& outer) {
  const folder& f = d.tree[index];
  const bool passes_on = index != 0 && f.items.empty() && f.folders.size() == 1;
  const std::string own = index == 0 ? std::string() : outer + f.name;
  const double strip_top = std::max(r.y, label_top);
  const std::string name =
      own.empty() || passes_on || r.y + r.h - strip_top < 2 * strip_height ? std::string() : fitting(own, r.w);
  const double parts_top = name.empty() ? label_top : strip_top + strip_height;
  // The folder's parts, largest first; a subfolder is a part like a resource.
  struct part {
    std::uintmax_t size;
    bool is_folder;
    std::size_t index;
  };
  std::vector<part> parts;
  for (const auto& sub : f.folders) parts.push_back({d.tree[sub.second].total, true, sub.second});
  for (std::size_t k : f.items) parts.push_back({d.picture.items[k].embedded, false, k});
  std::stable_sort(parts.begin(), parts.end(), [](const part& a, const part& b) { return a.size > b.size; });

  std::vector<double> areas;
  for (const part& p : parts)
    if (p.size > 0) areas.push_back(static_cast<double>(p.size) / static_cast<double>(f.total) * r.w * r.h);
  std::vector<treemap_rect> placed;
  squarify(areas, r, placed);

  d.svg += "<g class=\"folder\" data-path=\"" + xml_text(f.path) + "\">\n";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    // Resources of no bytes take no room: a rectangle of no area in the corner.
    const treemap_rect at = k < placed.size() ? placed[k] : treemap_rect{r.x, r.y, 0, 0};
    if (parts[k].is_folder)
      draw_folder(d, parts[k].index, at, parts_top, passes_on ? own : std::string());
    else
      draw_item(d, parts[k].index, at, parts_top);
  }
  // The outline and the strip on top of the folder's parts.
  const std::string title =
      "<title>" + xml_text(f.path + "\n" + grouped(f.total) + " bytes embedded, " + share_of(f.total, d.total) + " of the total") +
      "</title>";
  d.svg += "<rect class=\"folder\" " + rect_attributes(r) + " fill=\"none\" stroke=\"#333333\" stroke-width=\"1\">" + title +
           "</rect>\n";
  if (!name.empty())
    d.svg += "<g class=\"folder-label\"><rect " + rect_attributes({r.x, strip_top, r.w, strip_height}) +
             " fill=\"#333333\" fill-opacity=\"0.8\"/><text class=\"folder-name\" x=\"" + num(r.x + 4) + "\" y=\"" +
             num(strip_top + font_size + 1) + "\" fill=\"#ffffff\">" + xml_text(name) + "</text>" + title + "</g>\n";
  d.svg += "</g>\n";
}

}  // namespace

void squarify(const std::vector<double>& areas, treemap_rect within, std::vector<treemap_rect>& out) {
  std::size_t i = 0;
  while (i < areas.size()) {
    const double side = std::min(within.w, within.h);
    // The worst aspect ratio of a row of areas [i, end) laid along the shorter side.
    auto worst = [&](std::size_t end, double sum) {
      const double lo = areas[end - 1], hi = areas[i];  // largest first
      const double s2 = sum * sum, w2 = side * side;
      return std::max(w2 * hi / s2, s2 / (w2 * lo));
    };
    std::size_t end = i + 1;
    double sum = areas[i];
    while (end < areas.size() && side > 0 && worst(end + 1, sum + areas[end]) <= worst(end, sum)) {
      sum += areas[end];
      ++end;
    }
    const bool last_row = end == areas.size();
    const double thickness = side > 0 ? sum / side : 0;
    double along = 0;
    for (std::size_t k = i; k < end; ++k) {
      double length = thickness > 0 ? areas[k] / thickness : 0;
      if (k + 1 == end) length = side - along;  // rounding never leaves a gap
      if (within.w >= within.h)
        out.push_back({within.x, within.y + along, last_row ? within.w : thickness, length});
      else
        out.push_back({within.x + along, within.y, length, last_row ? within.h : thickness});
      along += length;
    }
    if (within.w >= within.h) {
      within.x += thickness;
      within.w = std::max(0.0, within.w - thickness);
    } else {
      within.y += thickness;
      within.h = std::max(0.0, within.h - thickness);
    }
    i = end;
  }
}

std::string treemap_svg(const treemap_picture& picture) {
  // The map's own size; the legend goes below it, the removed resources beside it.
  const double map_width = std::max(picture.width, 200.0), map_height = std::max(picture.height, 100.0);
  const std::vector<folder> tree = folders_of(picture.items);
  const std::uintmax_t total = tree[0].total;

  // The legend's entries: the content types present, then the marks present.
  std::vector<std::pair<std::string, std::string>> legend;  // label, swatch attributes
  bool types[std::size(type_styles)] = {};
  bool marks[std::size(mark_styles)] = {};
  for (const treemap_item& item : picture.items) {
    types[type_index(item.content_type)] = true;
    marks[static_cast<int>(item.mark)] = true;
  }
  for (std::size_t t = 0; t < std::size(type_styles); ++t)
    if (types[t]) legend.push_back({type_styles[t].label, std::string("fill=\"") + type_styles[t].colour + "\""});
  for (std::size_t m = 1; m < std::size(mark_styles); ++m)
    if (marks[m])
      legend.push_back({std::string(mark_styles[m].symbol) + mark_styles[m].label, mark_attributes(mark_styles[m])});
  const std::string caption = grouped(total) + " bytes embedded in " + plural(picture.items.size(), "resource");
  // Lay the legend out in rows that fit under the map.
  std::string legend_svg;
  double x = caption.size() * char_width + 24, y = map_height + 8;
  legend_svg += "<text x=\"0\" y=\"" + num(y + 12) + "\">" + xml_text(caption) + "</text>\n";
  for (const auto& entry : legend) {
    const double width = 18 + entry.first.size() * char_width + 16;
    if (x + width > map_width) {
      x = 0;
      y += line_height + 4;
    }
    legend_svg += "<rect x=\"" + num(x) + "\" y=\"" + num(y + 2) + "\" width=\"12\" height=\"12\" " + entry.second +
                  "/><text x=\"" + num(x + 18) + "\" y=\"" + num(y + 12) + "\">" + xml_text(entry.first) + "</text>\n";
    x += width;
  }
  const double height = y + line_height + 8;
  const double width = map_width + (picture.removed.empty() ? 0 : side_width);

  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"treemap\" width=\"" + num(width) +
                    "\" height=\"" + num(height) + "\" viewBox=\"0 0 " + num(width) + " " + num(height) +
                    "\" font-family=\"sans-serif\" font-size=\"" + num(font_size) + "\">\n<title>" +
                    xml_text(caption) + "</title>\n";
  drawing d{picture, tree, total, std::string()};
  if (total > 0) {
    draw_folder(d, 0, {0, 0, map_width, map_height}, 0, std::string());
  } else {
    d.svg += "<g class=\"folder\" data-path=\"/\"><rect class=\"folder\" x=\"0\" y=\"0\" width=\"" + num(map_width) +
             "\" height=\"" + num(map_height) + "\" fill=\"#f4f4f4\" stroke=\"#333333\"/><text x=\"12\" y=\"24\">" +
             "No embedded bytes</text></g>\n";
  }
  svg += d.svg + legend_svg;

  if (!picture.removed.empty()) {
    // As many as fit beside the map, then how many more.
    const std::size_t room = static_cast<std::size_t>(map_height / line_height) - 2;
    svg += "<g class=\"removed\">\n<text x=\"" + num(map_width + 16) + "\" y=\"" + num(line_height) +
           "\" font-weight=\"bold\">Removed: " + plural(picture.removed.size(), "resource") + "</text>\n";
    for (std::size_t k = 0; k < picture.removed.size(); ++k) {
      const double line_y = line_height * static_cast<double>(k + 2);
      if (k + 1 == room && picture.removed.size() > room) {
        svg += "<text x=\"" + num(map_width + 16) + "\" y=\"" + num(line_y) + "\">... and " +
               std::to_string(picture.removed.size() - k) + " more</text>\n";
        break;
      }
      const treemap_removed& r = picture.removed[k];
      svg += "<text class=\"removed\" x=\"" + num(map_width + 16) + "\" y=\"" + num(line_y) + "\"><title>" +
             xml_text(r.path) + "</title>" + xml_text(shortened(r.path, 36) + " (" + grouped(r.embedded) + ")") +
             "</text>\n";
    }
    svg += "</g>\n";
  }
  return svg + "</svg>\n";
}

std::string xml_text(const std::string& text) {
  static const char replacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '&': out += "&amp;"; ++i; continue;
      case '<': out += "&lt;"; ++i; continue;
      case '>': out += "&gt;"; ++i; continue;
      case '"': out += "&quot;"; ++i; continue;
      case '\'': out += "&apos;"; ++i; continue;
      default: break;
    }
    if (c < 0x80) {
      // XML allows no control character but tab and the line ends.
      if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)
        out += replacement;
      else
        out += static_cast<char>(c);
      ++i;
      continue;
    }
    // A whole UTF-8 sequence, shortest form, no surrogate, at most U+10FFFF.
    std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    bool ok = n != 0 && c <= 0xF4 && i + n <= text.size();
    for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (ok && n >= 3) {
      const unsigned char c1 = static_cast<unsigned char>(text[i + 1]);
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90))
        ok = false;
    }
    if (!ok) {
      out += replacement;
      ++i;
      continue;
    }
    out.append(text, i, n);
    i += n;
  }
  return out;
}
