// Unit tests of the rules on names: markup, resource names and URLs.
#include "pagestow/rules.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

// No URL root at all, which the table keeps apart from an empty root: the first gives "c.html",
// the second "/c.html".
constexpr auto absent = std::nullopt;

// The rows that must fail each break the rule in one way: a further extension after the markup
// one, a longer or shorter extension, a dot that belongs to a directory, no dot, nothing after the
// dot, or a trailing space. ".html" passes because the dot may be the first character.
TEST(Rules, IsMarkup) {
  struct row {
    const char* path;
    bool markup;
  } rows[] = {
      {"page.html", true},     {"page.HTML", true},      {"a.htm", true},
      {"a.Xml", true},         {"b.XSL", true},          {"dir.x/page.html", true},
      {"page.html.bak", false}, {"page.shtml", false},   {"page.txt", false},
      {"page.xhtml", false},    {"page.ht", false},      {"page", false},
      {"dir.html/page", false}, {"web.xml\\page", false}, {".html", true},
      {"page.", false},         {"", false},             {"page.html ", false},
  };
  for (const row& r : rows) EXPECT_EQ(is_markup(r.path), r.markup) << "path \"" << r.path << "\"";
}

// Each row checks both functions on the same name, so the URL column shows the resource name with
// the root put before it. A root that ends in '/' yields a double slash, which is expected and not
// folded.
TEST(Rules, ResourceNameAndUrl) {
  // 605 characters, to show that long names and roots come through uncut.
  const std::string long_name = std::string(600, 'n') + ".html";
  struct row {
    std::string name;
    bool keep_path;
    std::optional<std::string> url_root;
    std::string resource_name;
    std::string resource_url;
  } rows[] = {
      {"a/b\\c.html", false, absent, "c.html", "c.html"},
      {"a/b\\c.html", true, absent, "a/b/c.html", "a/b/c.html"},
      {"a/b\\c.html", false, "/res", "c.html", "/res/c.html"},
      {"a/b\\c.html", true, "/res", "a/b/c.html", "/res/a/b/c.html"},
      {"a\\b/c.html", false, absent, "c.html", "c.html"},
      {"c.html", false, "/res/", "c.html", "/res//c.html"},
      {"c.html", false, "", "c.html", "/c.html"},
      {"c.html", true, absent, "c.html", "c.html"},
      {"dir/", false, absent, "", ""},
      {"dir\\", false, "/r", "", "/r/"},
      {"dir\\", true, absent, "dir/", "dir/"},
      {"", false, "/r", "", "/r/"},
      {"/abs/x.js", true, "r", "/abs/x.js", "r//abs/x.js"},
      {long_name, false, "/" + std::string(100, 'r'), long_name,
       "/" + std::string(100, 'r') + "/" + long_name},
  };
  for (const row& r : rows) {
    // Names the row in a failure, since both expectations below are shared by all rows.
    SCOPED_TRACE(show(r.name) + (r.keep_path ? " with keep_path" : ""));
    run_settings s;
    s.keep_path = r.keep_path;
    // A view into the row's own string, which outlives s.
    if (r.url_root) s.url_root = std::string_view(*r.url_root);
    EXPECT_EQ(resource_name(r.name, r.keep_path), r.resource_name);
    EXPECT_EQ(resource_url(r.name, s), r.resource_url);
  }
}

}  // namespace
