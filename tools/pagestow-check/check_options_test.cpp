// Unit tests of pagestow-check's own options: what each sets, and the
// arguments that are refused with a message.
#include "pagestow-check/check_options.h"

#include <gtest/gtest.h>

namespace {

// The list holds no program name, as parse_check_options expects, and no null pointer closes it as
// one closes main's argv, so reading has to stop at argc.
std::string parse(std::vector<const char*> argv, check_options& out) {
  return parse_check_options(static_cast<int>(argv.size()), argv.data(), out);
}

TEST(CheckOptions, WhatEachSets) {
  check_options o;
  // Values come in both spellings, "--sort size" and "--budget=4096". The second --budget stands
  // after "--", so it has to land in arguments and leave the budget at 4096.
  EXPECT_EQ(parse({"--sort", "size", "--budget=4096", "--manifest", "m.json", "--no-report", "--warn-only",
                   "--source", "web.cpp", "--pagestow", "/p", "--", "--budget", "a.html"},
                  o),
            "");
  EXPECT_TRUE(o.sort_by_size);
  EXPECT_EQ(o.budget, 4096u);
  EXPECT_EQ(o.manifest, "m.json");
  EXPECT_FALSE(o.report);
  EXPECT_FALSE(o.warnings_fail);
  EXPECT_EQ(o.source, "web.cpp");
  EXPECT_EQ(o.pagestow, "/p");
  EXPECT_EQ(o.arguments, (std::vector<std::string>{"--budget", "a.html"}));

  check_options plain;
  // No "--" is needed here: -d is not an option of this program, so it begins pagestow's arguments
  // and is kept as the first of them.
  EXPECT_EQ(parse({"-d", "web", "a.html"}, plain), "");
  EXPECT_TRUE(plain.report && plain.warnings_fail && !plain.budget);
  EXPECT_EQ(plain.arguments, (std::vector<std::string>{"-d", "web", "a.html"}));
}

TEST(CheckOptions, ReviewOptions) {
  check_options o;
  // --format markdown sets a flag, while --markdown names a file. Both are given, so that a mix-up
  // of the two would show.
  EXPECT_EQ(parse({"--compare", "base.json", "--max-growth=2.5%", "--format", "markdown", "--markdown", "r.md",
                   "--treemap", "f.svg", "a.html"},
                  o),
            "");
  EXPECT_EQ(o.review.compare, "base.json");
  ASSERT_TRUE(o.review.max_growth);
  EXPECT_TRUE(o.review.max_growth->percent);
  // A percent is held in hundredths, so 2.5% is 250.
  EXPECT_EQ(o.review.max_growth->value, 250u);
  EXPECT_TRUE(o.review.markdown);
  EXPECT_EQ(o.review.markdown_file, "r.md");
  EXPECT_EQ(o.review.treemap, "f.svg");
  EXPECT_EQ(o.arguments, (std::vector<std::string>{"a.html"}));
}

TEST(CheckOptions, Refused) {
  // An empty value and a missing one differ for --budget: "--budget=" reaches the setter and is a
  // bad budget, while "--budget" at the end of the line gets the message of its row.
  const struct {
    std::vector<const char*> argv;
    std::string message;
  } cases[] = {
      {{"--sort", "name"}, "--sort takes one value: size"},
      {{"--sort"}, "--sort takes one value: size"},
      {{"--budget", "10k"}, "bad budget '10k' (a number of bytes)"},
      {{"--budget", "-1"}, "bad budget '-1' (a number of bytes)"},
      {{"--budget="}, "bad budget '' (a number of bytes)"},
      {{"--budget"}, "--budget needs a number of bytes"},
      {{"--manifest"}, "--manifest needs a path"},
      {{"--frobnicate"}, "unknown option --frobnicate (pagestow's arguments follow \"--\")"},
      {{"--help"}, "help"},
      {{"--max-growth", "10"}, "--max-growth needs --compare BASE.json"},
      {{"--compare", "b.json", "--max-growth", "10kB"}, "bad growth '10kB' (a number of bytes, or a percent such as 2.5%)"},
      {{"--compare", "b.json", "--max-growth"}, "--max-growth needs a number of bytes or a percent"},
      {{"--compare="}, "--compare needs the path of a manifest"},
      {{"--format", "html"}, "--format takes text or markdown"},
      {{"--treemap"}, "--treemap needs a path"},
      {{"--markdown="}, "--markdown needs a path"},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so that a --compare or a limit set by one row cannot change the result
    // of the next.
    check_options o;
    EXPECT_EQ(parse(c.argv, o), c.message) << c.argv[0];
  }
}

}  // namespace

// A folder in one command: its rules file, and whether a "--" came before the
// arguments (then the first one is pagestow's, never a folder).
TEST(CheckOptions, RulesAndDashes) {
  // Only a "--" read as the separator sets after_dashes. In the second row "web" has already begun
  // the arguments, so the later "--" belongs to pagestow.
  const struct {
    std::vector<const char*> argv;
    const char* rules;
    bool after_dashes;
  } cases[] = {
      {{"--rules", "r.txt", "web"}, "r.txt", false},
      {{"--rules=r.txt", "web", "--", "-r", "/ui"}, "r.txt", false},
      {{"--", "web"}, "", true},
      {{"--no-report", "--", "--", "web"}, "", true},
      {{"--manifest", "--", "web"}, "", false},  // "--" is the manifest's name
      {{"--"}, "", true},
  };
  for (const auto& c : cases) {
    check_options o;
    EXPECT_EQ(parse(c.argv, o), "");
    EXPECT_EQ(o.rules, c.rules) << c.argv[0];
    // Several rows begin with the same argument, so the count and the last argument tell which one
    // failed.
    EXPECT_EQ(o.after_dashes, c.after_dashes) << c.argv.size() << c.argv.back();
  }
  check_options o;
  // Unlike --budget, a missing and an empty value give the same message here.
  EXPECT_EQ(parse({"--rules"}, o), "--rules needs a file");
  EXPECT_EQ(parse({"--rules="}, o), "--rules needs a file");
}
