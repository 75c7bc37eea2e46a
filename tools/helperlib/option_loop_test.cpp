#include "helperlib/option_loop.h"

#include <gtest/gtest.h>

// --help is made from the rows: a row of the first three fields alone still
// reads its option and shows as its name (and VALUE), so that --help never
// leaves out an option that the loop takes.
TEST(OptionLoop, UsageListsEveryRow) {
  std::string path;
  bool quiet = false;
  const std::vector<program_option> rows = {
      text_option("--out", "--out needs a path", path, "FILE", "write to FILE"),
      {"--quiet", nullptr, [&quiet](const std::string&) { quiet = true; return std::string(); }, nullptr,
       "print nothing"},
      {"--longer-option-name", "--longer-option-name needs a value", [](const std::string&) { return std::string(); },
       "N", "its help on a line of its own"},
      text_option("--old-form", "--old-form needs a value", path),
  };
  EXPECT_EQ(usage_text("tool", rows, "Does things.\n", "The end.\n"),
            "usage: tool [options] [--] <the arguments of pagestow>\n"
            "       tool [options] [--rules FILE] [--exclude GLOB]... DIR [-- <options of pagestow>]\n"
            "Does things.\n"
            "  --out FILE       write to FILE\n"
            "  --quiet          print nothing\n"
            "  --longer-option-name N\n"
            "                   its help on a line of its own\n"
            "  --old-form VALUE\n"
            "  -h, --help       print this text and exit\n"
            "The end.\n");
  std::vector<std::string> rest;
  const char* argv[] = {"--quiet", "--old-form=x", "a.html"};
  EXPECT_EQ(read_options(3, argv, rows, rest), "");
  EXPECT_TRUE(quiet);
  EXPECT_EQ(path, "x");
  EXPECT_EQ(rest, std::vector<std::string>{"a.html"});
}
