// Unit tests of the treemap: the squarified layout's geometry, and the text
// that goes into the picture.
#include "helperlib/treemap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Runs squarify and xml_text directly on tables of cases, and checks treemap_svg through the text
// it returns. The SVG is searched for opening tags, tooltips and labels instead of being parsed,
// so the checks depend on the order of attributes and on the order in which parts are drawn. No
// state is shared between the tests. The margin in overlap() lets rectangles that touch along an
// edge count as apart.
bool overlap(const treemap_rect& a, const treemap_rect& b) {
  const double e = 1e-9;
  return a.x + e < b.x + b.w && b.x + e < a.x + a.w && a.y + e < b.y + b.h && b.y + e < a.y + a.h;
}

TEST(Treemap, SquarifiedRectanglesFillTheAreaAndKeepTheirSizes) {
  const struct {
    const char* what;
    std::vector<double> sizes;
    treemap_rect within;
  } cases[] = {
      {"one", {5}, {0, 0, 100, 50}},
      {"equal", {1, 1, 1, 1, 1, 1}, {10, 20, 300, 200}},
      {"the classic", {6, 6, 4, 3, 2, 2, 1}, {0, 0, 600, 400}},
      {"tall", {50, 30, 10, 5, 5}, {0, 0, 40, 900}},
      {"one huge many tiny", {10000, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 960, 560}},
  };
  for (const auto& c : cases) {
    double total = 0;
    for (double s : c.sizes) total += s;
    std::vector<double> areas;
    // squarify expects areas that add up to the rectangle's own. In the tall case the sizes total
    // 100, so 50 becomes half of 40 * 900, which is 18000.
    for (double s : c.sizes) areas.push_back(s / total * c.within.w * c.within.h);
    std::vector<treemap_rect> out;
    squarify(areas, c.within, out);
    ASSERT_EQ(areas.size(), out.size()) << c.what;
    double sum = 0;
    for (std::size_t k = 0; k < out.size(); ++k) {
      const treemap_rect& r = out[k];
      // The last rectangle of a row takes what is left of the side, and the last row what is left
      // of the thickness, so areas may be off by rounding; the tolerance grows with the area.
      EXPECT_NEAR(areas[k], r.w * r.h, areas[k] * 1e-9 + 1e-9) << c.what << " #" << k;
      EXPECT_GE(r.x, c.within.x - 1e-9);
      EXPECT_GE(r.y, c.within.y - 1e-9);
      EXPECT_LE(r.x + r.w, c.within.x + c.within.w + 1e-9) << c.what << " #" << k;
      EXPECT_LE(r.y + r.h, c.within.y + c.within.h + 1e-9) << c.what << " #" << k;
      for (std::size_t j = 0; j < k; ++j) EXPECT_FALSE(overlap(r, out[j])) << c.what << " #" << j << " #" << k;
      sum += r.w * r.h;
    }
    // With nothing outside and no two overlapping, an equal sum means that no gap is left.
    EXPECT_NEAR(c.within.w * c.within.h, sum, 1e-6) << c.what;
  }
  // Squarified: equal parts of a square come out square, not as strips.
  std::vector<treemap_rect> out;
  // A row of one has a worst ratio of 4, of two 1, of three 2.25, so each row closes at two and
  // every rectangle is 50 by 50.
  squarify(std::vector<double>(4, 2500), {0, 0, 100, 100}, out);
  for (const treemap_rect& r : out) EXPECT_NEAR(1.0, r.w / r.h, 1e-9);
}

TEST(Treemap, TextMadeSafeForXml) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"/a.html", "/a.html"},
      {"<&>\"'", "&lt;&amp;&gt;&quot;&apos;"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\x01tab\tok", "\xEF\xBF\xBDtab\tok"},
      {"bad \xC3", "bad \xEF\xBF\xBD"},
      {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},           // overlong '/'
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  // After a rejected byte xml_text moves on by one byte only, so the surrogate's three bytes give
  // three replacement characters, not one.
  for (const auto& c : cases) EXPECT_EQ(c.out, xml_text(c.in)) << c.in;
}

TEST(Treemap, OneRectanglePerResourceLinkedWhenAsked) {
  treemap_picture p;
  p.items = {{"/ui/index.html", 300, 900, "text/html", treemap_mark::grown, 200},
             {"/ui/img/a.png", 100, 100, "image/png", treemap_mark::none, 0},
             {"/empty.txt", 0, 0, "text/plain", treemap_mark::added, 0}};
  p.removed = {{"/ui/old.js", 50}};
  p.link_prefix = "#row-";
  const std::string svg = treemap_svg(p);
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1)) ++n;
    return n;
  };
  // The file of no bytes still gets its rectangle, one of no area.
  EXPECT_EQ(3u, count("<rect class=\"resource\""));
  EXPECT_EQ(3u, count("<a href=\"#row-"));
  // The link carries the item's index in p.items, not its place in the drawing order.
  EXPECT_EQ(1u, count("<a href=\"#row-2\">"));
  // The closing quote in the pattern keeps the folder-label groups out of the count.
  EXPECT_EQ(3u, count("<g class=\"folder\""));  // /, /ui/, /ui/img/
  EXPECT_NE(std::string::npos, svg.find("grown from 200 (+100, +50.0%)"));
  EXPECT_NE(std::string::npos, svg.find("Removed: 1 resource"));
  EXPECT_NE(std::string::npos, svg.find(">HTML</text>"));
  EXPECT_NE(std::string::npos, svg.find(">images</text>"));
  EXPECT_EQ(std::string::npos, svg.find(">CSS</text>"));  // only the types present
  p.link_prefix.clear();
  EXPECT_EQ(std::string::npos, treemap_svg(p).find("<a "));
}

// The texts of the elements <tag ... class="cls"...>text< in svg, in order.
std::vector<std::string> texts_of(const std::string& svg, const std::string& open) {
  std::vector<std::string> out;
  for (std::size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
    // open is only the start of a tag, so the rest of its attributes are skipped up to '>'. The
    // text can end at the next '<' because xml_text escapes that character in names.
    const std::size_t start = svg.find('>', at) + 1;
    out.push_back(svg.substr(start, svg.find('<', start) - start));
  }
  return out;
}

TEST(Treemap, TooltipsGiveEachPartsShareOfTheTotal) {
  treemap_picture p;
  p.items = {{"/ui/big.js", 300, 300, "text/javascript", treemap_mark::none, 0},
             {"/small.css", 100, 100, "text/css", treemap_mark::none, 0}};
  const std::vector<std::string> titles = texts_of(treemap_svg(p), "<title");
  // The caption's title comes first. Within a folder the largest part is drawn first, and the
  // folder's own titles follow its parts because outline and strip go on top. The top folder has
  // no strip, so its title appears once.
  const std::vector<std::string> expected = {
      "400 bytes embedded in 2 resources",
      "/ui/big.js\n300 bytes embedded (the file: 300)\n75.0% of the total",
      "/ui/\n300 bytes embedded, 75.0% of the total",
      "/ui/\n300 bytes embedded, 75.0% of the total",  // the folder's strip
      "/small.css\n100 bytes embedded (the file: 100)\n25.0% of the total",
      "/\n400 bytes embedded, 100.0% of the total",
  };
  EXPECT_EQ(expected, titles);
}

// Folders named in a strip across their top where the name fits, a folder of
// one folder alone in that one's strip, names cut short with an ellipsis, and
// large resources labelled with name and size; nothing on what is too small.
TEST(Treemap, FoldersAndLargeResourcesLabelled) {
  treemap_picture p;
  p.width = 600;
  p.height = 400;
  p.items = {{"/app/main.js", 40000, 40000, "text/javascript", treemap_mark::none, 0},
             {"/vendor/pako/lib/zlib/a_name_far_far_too_long_for_the_width_of_its_rectangle_in_the_map.js", 12000, 12000, "text/javascript", treemap_mark::none, 0},
             {"/vendor/pako/lib/zlib/inflate.js", 30000, 30000, "text/javascript", treemap_mark::none, 0},
             {"/tiny/t.css", 5, 5, "text/css", treemap_mark::none, 0}};
  // /vendor/ gets a column about 307 wide, room for (307 - 8) / 6.5 = 46 characters, so the long
  // name keeps 45 and the ellipsis. /tiny/ is left far less than one unit high, too low for a
  // label or a strip.
  const std::string svg = treemap_svg(p);
  // In drawing order: each folder's parts, then its strip.
  EXPECT_EQ((std::vector<std::string>{"inflate.js", "30,000 bytes", "a_name_far_far_too_long_for_the_width_of_its_\xE2\x80\xA6",
                                      "12,000 bytes", "vendor/pako/lib/zlib/", "main.js", "40,000 bytes", "app/"}),
            texts_of(svg, "<text class="));
}

TEST(Treemap, DeepFoldersNestNoDeeperThanALimit) {
  std::string deep;
  for (int k = 0; k < 5000; ++k) deep += "/d";
  treemap_picture p;
  p.items = {{deep + "/a.html", 10, 10, "text/html", treemap_mark::none, 0}, {"/b.html", 10, 10, "text/html", treemap_mark::none, 0}};
  const std::string svg = treemap_svg(p);
  std::size_t folders = 0;
  for (std::size_t at = svg.find("<g class=\"folder\""); at != std::string::npos; at = svg.find("<g class=\"folder\"", at + 1))
    ++folders;
  EXPECT_EQ(33u, folders);  // the top and 32 below it
  // Only the nesting is cut: the resource sits in the deepest folder drawn and keeps its whole
  // path.
  EXPECT_NE(std::string::npos, svg.find("data-url=\"" + deep + "/a.html\""));
}

}  // namespace

// However many resources were removed, the names listed beside the map and
// the "... and N more" line count every one of them.
TEST(Treemap, RemovedResourcesListedThenHowManyMore) {
  bool cut = false;
  // The default height of 560 has room for 560 / 16 - 2 = 33 lines. Up to 30 names are thus all
  // listed, while 200 give 32 names and "... and 168 more".
  for (std::size_t removed : {1, 5, 20, 21, 22, 23, 24, 25, 30, 200}) {
    treemap_picture p;
    p.items = {{"/index.html", 300, 900, "text/html", treemap_mark::none, 0}};
    for (std::size_t k = 0; k < removed; ++k) p.removed.push_back({"/old" + std::to_string(k) + ".js", 10});
    const std::string svg = treemap_svg(p);
    std::size_t listed = 0;
    // The heading and the line with the rest carry no class, so only names are counted.
    for (std::size_t at = svg.find("<text class=\"removed\""); at != std::string::npos;
         at = svg.find("<text class=\"removed\"", at + 1))
      ++listed;
    std::size_t more = 0;
    const std::size_t and_at = svg.find("... and ");
    // Skips the 8 characters of the pattern; stoul stops at the space after the number.
    if (and_at != std::string::npos) more = std::stoul(svg.substr(and_at + 8));
    EXPECT_EQ(removed, listed + more) << removed;
    EXPECT_GE(listed, 1u);
    cut = cut || more > 0;
  }
  EXPECT_TRUE(cut) << "no list was long enough to be cut";
}
