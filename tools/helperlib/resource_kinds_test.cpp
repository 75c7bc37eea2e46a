// Unit tests of the table of resource kinds and of what is made from it.
#include "helperlib/resource_kinds.h"

#include <gtest/gtest.h>

#include <set>

#include "helperlib/file_bytes.h"
#include "helperlib/folder_rules.h"
#include "helperlib/resource_kinds_text.h"

namespace {

// The table as the build compiled it: every row read, each extension once,
// lower case, its values from their sets.
TEST(ResourceKinds, TheTableIsWellFormed) {
  std::vector<resource_kind> rows;
  ASSERT_EQ(read_kinds(resource_kinds_text, rows), "");
  EXPECT_EQ(rows.size(), resource_kinds().size());
  std::set<std::string> seen;
  const std::set<std::string> groups = {"html", "css", "javascript", "data", "images", "fonts", "wasm", "text", "other"};
  for (const resource_kind& k : resource_kinds()) {
    EXPECT_TRUE(seen.insert(k.extension).second) << k.extension << " twice";
    EXPECT_EQ(k.extension.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos) << k.extension;
    EXPECT_EQ(groups.count(k.group), 1u) << k.extension << ": group " << k.group;
    EXPECT_NE(k.content_type.find('/'), std::string::npos) << k.extension;
    // Compression is a default for text assets only.
    if (k.compressed) {
      EXPECT_TRUE(k.text && k.role == kind_role::asset) << k.extension;
    }
  }
  const struct {
    std::string text;
    const char* message;
  } bad[] = {
      {"# a\nhtml text/html page text no\n", "line 2: a row has six columns"},
      {"html text/html main text no html\n", "line 1: the role is page, asset or omit"},
      {"html text/html page utf8 no html\n", "line 1: the data is text or binary"},
      {"\nhtml text/html page text maybe html\n", "line 2: compressed is yes or no"},
  };
  for (const auto& c : bad) {
    std::vector<resource_kind> none;
    EXPECT_EQ(read_kinds(c.text, none), c.message);
  }
}

TEST(ResourceKinds, KindOfTheLastSegment) {
  ASSERT_NE(kind_of("/ui/v1.2/App.JS"), nullptr);
  EXPECT_EQ(kind_of("/ui/v1.2/App.JS")->extension, "js");
  EXPECT_EQ(kind_of("/ui/v1.2/Makefile"), nullptr);
  EXPECT_EQ(kind_of("archive.tar.gz"), nullptr);
  EXPECT_EQ(kind_of("/a.html/x"), nullptr);
}

// The default rules follow the table: every page kind, every omitted kind
// and every compressed kind by its glob, in the table's order.
TEST(ResourceKinds, DefaultRulesFromTheTable) {
  EXPECT_EQ(default_rules_text(),
            "*.html;*.htm;*.shtml;*.xml;*.xsl page_servlet\n"
            "*.map -\n"
            "*.js;*.mjs;*.css;*.svg;*.json;*.txt;*.md;*.webmanifest file_servlet,FLAG_CACHE|GZIP\n"
            "* file_servlet,FLAG_CACHE\n");
}

// The docs' copies of the default rules: preview.md shows the rules file,
// the manual pages the extensions of each role.
TEST(ResourceKinds, DocsCopiesFollowTheTable) {
  std::string preview;
  ASSERT_TRUE(read_file(PAGESTOW_DOC_DIR "/preview.md", preview));
  EXPECT_NE(preview.find("```\n" + default_rules_text() + "```\n"), std::string::npos)
      << "doc/preview.md does not show the default rules:\n" << default_rules_text();
  auto extensions = [](auto keep) {
    std::string list = ".RB (";
    for (const resource_kind& k : resource_kinds())
      if (keep(k)) list += (list.size() > 5 ? " \" \" ." : " .") + k.extension;
    return list + " )";
  };
  const std::string pages = extensions([](const resource_kind& k) { return k.role == kind_role::page; });
  const std::string compressed =
      extensions([](const resource_kind& k) { return k.role == kind_role::asset && k.compressed; });
  const std::string omitted = extensions([](const resource_kind& k) { return k.role == kind_role::omit; });
  for (const char* page : {"/pagestow-serve.1.in", "/pagestow-check.1.in"}) {
    std::string text;
    ASSERT_TRUE(read_file(std::string(PAGESTOW_DOC_DIR) + page, text)) << page;
    for (const std::string& list : {pages, compressed, omitted})
      EXPECT_NE(text.find("\n" + list + "\n"), std::string::npos) << page << " lacks " << list;
  }
}

}  // namespace
