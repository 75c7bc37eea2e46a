// Unit tests of the warnings a user accepts: --ignore's value, and the
// warnings marked by kind and by the glob of the file's name.
#include "helperlib/ignored_warnings.h"

#include <gtest/gtest.h>

#include "helperlib/hazard_report.h"

namespace {

TEST(IgnoredWarnings, TheOptionsValue) {
  const struct {
    std::string value, kind, glob, error;
  } cases[] = {
      {"compacted-text", "compacted-text", "**", ""},
      {"compacted-text:", "compacted-text", "**", ""},
      {"compacted-text:docs/**", "compacted-text", "docs/**", ""},
      {"no-servlet:*.html", "no-servlet", "*.html", ""},
      {"pre-indent", "pre-indent", "**", "--ignore pre-indent: no kind of warning is called \"pre-indent\"; the kinds: "},
      {":*.html", "", "*.html", "--ignore :*.html: no kind of warning is called \"\"; the kinds: "},
  };
  for (const auto& c : cases) {
    ignore_rule r;
    const std::string error = parse_ignore_option(c.value, r);
    // Only the start of the message is compared, so the rows need not repeat the list of kinds. An
    // empty expected error would match any message this way, hence the separate check that both
    // are empty or neither is.
    EXPECT_EQ(c.error, error.substr(0, c.error.size())) << c.value;
    EXPECT_EQ(c.error.empty(), error.empty()) << c.value << ": " << error;
    // Checked for the failing rows too: kind and glob are set whether or not the kind exists.
    EXPECT_EQ(c.kind + " " + c.glob, r.kind + " " + r.glob) << c.value;
  }
  // The list of kinds is the scans' own, every one of them.
  ignore_rule r;
  const std::string error = parse_ignore_option("x", r);
  for (const hazard_scan& scan : hazard_scans()) EXPECT_NE(error.find(scan.kind), std::string::npos) << scan.kind;
  // Cutting the first message at its first kind gives the list that the second must end with. The
  // valid rule in front is passed over, and the message begins with the origin of the bad one.
  EXPECT_EQ("rules.txt:4: no kind of warning is called \"x\"; the kinds: " + error.substr(error.find("accidental")),
            unknown_ignore_kind({{"compacted-text", "**", "--ignore"}, {"x", "*", "rules.txt:4"}}));
  EXPECT_EQ("", unknown_ignore_kind({{"compacted-text", "**", "--ignore"}}));
}

TEST(IgnoredWarnings, MarkedByKindAndTheGlobOfTheNameBelowTheFolder) {
  auto h = [](const std::string& kind, const std::string& file) {
    hazard out;
    out.kind = kind;
    out.file = file;
    return out;
  };
  // The digits of each row follow this order. The third hazard shares its file with the second,
  // which shows that the kind counts as well as the name; the last has "web/" in its path, but not
  // at the start, so its name is not shortened.
  const std::vector<hazard> found = {h("compacted-text", "web/a.html"), h("compacted-text", "web/docs/b.html"),
                                     h("no-servlet", "web/docs/b.html"), h("compacted-text", "other/web/c.html")};
  const struct {
    const char* what;
    std::vector<ignore_rule> rules;
    std::string ignored;  // one digit per hazard
  } cases[] = {
      {"none", {}, "0000"},
      {"a kind everywhere", {{"compacted-text", "**", "--ignore"}}, "1101"},
      {"a kind in a folder", {{"compacted-text", "docs/**", "--ignore"}}, "0100"},
      {"a glob without a slash holds the last part", {{"compacted-text", "b.html", "--ignore"}}, "0100"},
      {"a name outside the folder as the run names it", {{"compacted-text", "other/**", "--ignore"}}, "0001"},
      {"two rules", {{"no-servlet", "*", "r:1"}, {"compacted-text", "a.html", "r:2"}}, "1010"},
      {"another kind", {{"duplicate-url", "**", "--ignore"}}, "0000"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each row, because mark_ignored sets marks and does not clear them.
    std::vector<hazard> hazards = found;
    mark_ignored(hazards, c.rules, std::string("web"));
    std::string ignored;
    for (const hazard& x : hazards) ignored += x.ignored ? '1' : '0';
    EXPECT_EQ(c.ignored, ignored) << c.what;
  }
  // Counted apart: neither a warning nor a note.
  std::vector<hazard> hazards = found;
  mark_ignored(hazards, {{"compacted-text", "**", "--ignore"}}, std::string("web"));
  // The summary is found from the end of the report, after any listing. Three of the four hazards
  // are of the ignored kind, so one warning is left.
  EXPECT_EQ("4 resources, 1 warning, 3 ignored\n", hazards_report(hazards, 4).substr(hazards_report(hazards, 4).rfind("4 r")));
  EXPECT_EQ(1u, warning_count(hazards));
}

}  // namespace
