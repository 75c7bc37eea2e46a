// Unit tests of the rules that give a folder's files their servlet and flags.
#include "helperlib/folder_rules.h"

#include <gtest/gtest.h>

#include <sstream>

#include "helperlib/file_bytes.h"

namespace {

// Each row holds a glob, a name and the expected answer. The last row offers very many ways to
// share the a's among the stars, and none works for want of a 'b'; the matcher's kept answers
// bound the work by the size of its table.
TEST(FolderRules, GlobsMatchNamesBelowTheFolder) {
  const struct {
    const char* glob;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.css", "site.css", true},         {"*.css", "css/site.css", true},  // no '/': the name alone
      {"*.css", "site.css.map", false},    {"*.css", ".css", true},
      {"css/*.css", "css/site.css", true}, {"css/*.css", "a/css/site.css", false},
      {"css/*", "css/a/b.css", false},     {"css/**", "css/a/b.css", true},
      {"**/x.js", "x.js", true},           {"**/x.js", "a/b/x.js", true},
      {"**/x.js", "a/bx.js", false},       {"a/**/x.js", "a/x.js", true},
      {"a/**/x.js", "a/b/c/x.js", true},   {"?.txt", "a.txt", true},
      {"?.txt", "ab.txt", false},          {"a?b/c", "a/b/c", false},
      {"*", "anything.at.all", true},      {"**", "a/b", true},
      {"*.HTML", "index.html", false},     {"a+b(1).[x]", "a+b(1).[x]", true},
      {"a+b(1).[x]", "aab(1).[x]", false}, {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const auto& c : cases) EXPECT_EQ(glob_matches(c.glob, c.name), c.matches) << c.glob << " against " << c.name;
}

TEST(FolderRules, DefaultRulesByKind) {
  // The list is kept in a variable because the matches below point into it.
  const std::vector<folder_rule> rules = default_rules().rules;
  // "app.js.map" does not end in ".js" and so reaches "*.map"; "Makefile" has no extension and
  // falls to the last rule, "*".
  const struct {
    const char* name;
    const char* value;
  } cases[] = {
      {"index.html", "page_servlet"},
      {"a/b.htm", "page_servlet"},
      {"x.shtml", "page_servlet"},
      {"feed.xml", "page_servlet"},
      {"style.xsl", "page_servlet"},
      {"app.js", "file_servlet,FLAG_CACHE|GZIP"},
      {"m.mjs", "file_servlet,FLAG_CACHE|GZIP"},
      {"css/site.css", "file_servlet,FLAG_CACHE|GZIP"},
      {"logo.svg", "file_servlet,FLAG_CACHE|GZIP"},
      {"data.json", "file_servlet,FLAG_CACHE|GZIP"},
      {"robots.txt", "file_servlet,FLAG_CACHE|GZIP"},
      {"app.js.map", "-"},
      {"README.md", "file_servlet,FLAG_CACHE|GZIP"},
      {"site.webmanifest", "file_servlet,FLAG_CACHE|GZIP"},
      {"logo.png", "file_servlet,FLAG_CACHE"},
      {"font.woff2", "file_servlet,FLAG_CACHE"},
      {"Makefile", "file_servlet,FLAG_CACHE"},
  };
  for (const auto& c : cases) {
    rule_match m = rule_for(rules, c.name);
    // Ends the test on a null rule, as the next line reads through the pointer.
    ASSERT_NE(m.rule, nullptr) << c.name;
    EXPECT_EQ(m.rule->value, c.value) << c.name;
  }
  EXPECT_EQ(rule_text(rule_for(rules, "css/site.css")), "*.css (default)");
  // A text asset too small for gzip to make it smaller stays uncompressed;
  // an explicit GZIP rule is kept as written.
  const folder_rule& css = *rule_for(rules, "site.css").rule;
  // The name has 9 characters, so the limit is 256 + 9 = 265: 263 bytes lie below it and 265 do
  // not, as the comparison is strict. The 14 characters of "css/long/a.css" move the limit to 270.
  EXPECT_EQ(value_for_size(css, 256 + 7, "css/a.css"), "file_servlet,FLAG_CACHE");
  EXPECT_EQ(value_for_size(css, 256 + 9, "css/a.css"), "file_servlet,FLAG_CACHE|GZIP");
  EXPECT_EQ(value_for_size(css, 256 + 9, "css/long/a.css"), "file_servlet,FLAG_CACHE");  // gzip keeps the name
  // The value has no GZIP part, so the rule has no second value and even one byte takes the normal
  // one.
  EXPECT_EQ(value_for_size(*rule_for(rules, "logo.png").rule, 1, "logo.png"), "file_servlet,FLAG_CACHE");
  folder_rules read;
  ASSERT_EQ(read_rules("* file_servlet,GZIP\n", "r", read), "");
  // Five bytes are far below 256 + 4 = 260, yet a rule read from a text has no uncompressed value
  // to change to.
  EXPECT_EQ(value_for_size(read.rules[0], 5, "a.js"), "file_servlet,GZIP");
}

TEST(FolderRules, ReadsRulesAndNamesTheBadLine) {
  folder_rules read;
  EXPECT_EQ(read_rules("# pages\n\n *.html ; *.htm\tpage_servlet \r\nimg/** file_servlet,FLAG_CACHE\n", "r.txt", read),
            "");
  const std::vector<folder_rule>& rules = read.rules;
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].globs, (std::vector<std::string>{"*.html", "*.htm"}));
  EXPECT_EQ(rules[0].value, "page_servlet");
  EXPECT_EQ(rules[1].origin, "r.txt:4");
  EXPECT_EQ(rule_text(rule_for(rules, "img/a/b.png")), "img/** (r.txt:4)");

  // Each text has to fail with exactly its message. 1001 stars are one more than max_glob_length,
  // tried in a rule and in an ignore line. A text without a rule is reported without a line
  // number, since the lack belongs to no single line.
  const struct {
    std::string text;
    const char* message;
  } bad[] = {
      {"*.html page_servlet\npage_servlet\n", "r.txt:2: a rule is globs (separated by semicolons), a blank and servlet[,flags], not \"page_servlet\""},
      {"; ; file_servlet\n", "r.txt:1: a rule is globs (separated by semicolons), a blank and servlet[,flags], not \"; ; file_servlet\""},
      {"* ,GZIP\n", "r.txt:1: the rule names no servlet before its flags"},
      {"* file_servlet,\n", "r.txt:1: the rule's flags after its comma are empty, which would give \"()\" in the generated source"},
      {"# nothing\n\n", "r.txt: no rule"},
      {"*.css;" + std::string(1001, '*') + " file_servlet\n", "r.txt:1: a glob of more than 1000 characters"},
      {"/api/** device\nignore x-y *.html\n", "r.txt: no rule"},
      {"ignore compaction-in-pre\n* f\n", "r.txt:1: an ignore line is \"ignore\", the kind of warning and the globs of the files, not \"ignore compaction-in-pre\""},
      {"ignore\n* f\n", "r.txt:1: an ignore line is \"ignore\", the kind of warning and the globs of the files, not \"ignore\""},
      {"ignore Compaction *.html\n* f\n", "r.txt:1: \"Compaction\" is no kind of warning (lower-case letters, digits and '-')"},
      {"ignore x *.html;" + std::string(1001, '*') + "\n* f\n", "r.txt:1: a glob of more than 1000 characters"},
  };
  // Each row gets a new folder_rules, as read_rules adds to what it is given.
  for (const auto& c : bad) {
    folder_rules none;
    EXPECT_EQ(read_rules(c.text, "r.txt", none), c.message) << c.text;
  }
}

// The sample that the CMake reader is held against as well: each file's value,
// then the ignore lines and the device's URLs, as expected.txt lists them.
TEST(FolderRules, SharedSample) {
  std::string sample, table;
  ASSERT_TRUE(read_file(PAGESTOW_FOLDER_RULES_DIR "/sample.rules", sample));
  ASSERT_TRUE(read_file(PAGESTOW_FOLDER_RULES_DIR "/expected.txt", table));
  folder_rules read;
  ASSERT_EQ(read_rules(sample, "sample.rules", read), "");
  std::istringstream lines(table);
  std::string line, expected, files;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    expected += line + "\n";
    // The first word is a file's name, or "ignore" or "device"; lines of those two kinds stay in
    // expected but have no name to match.
    const std::string name = line.substr(0, line.find(' '));
    if (name == "ignore" || name == "device") continue;
    rule_match m = rule_for(read.rules, name);
    files += name + " " + (m.rule ? m.rule->value : "(none)") + "\n";
  }
  // These entries follow the file lines, as in the table, so the one comparison below checks their
  // order too.
  for (const ignore_rule& i : read.ignores) files += "ignore " + i.kind + " " + i.glob + "\n";
  for (const std::string& glob : read.device_urls) files += "device " + glob + "\n";
  EXPECT_EQ(files, expected);
  // The index counts globs, not lines, as an ignore line gives one entry for each of its globs.
  EXPECT_EQ(read.ignores[2].origin, "sample.rules:10");
}

}  // namespace
