// pagestow-check given what a page, a rules line or a user may name: pages
// whose character before '(' ends in the byte 0x80 (an include directive that
// names the folder itself), rules files and base manifests that are no regular
// file, and outputs that are special files made in the test's own directory.
// Each ends with its reason, never a crash or a hang, and leaves nothing in
// the temporary directory.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"

namespace {

class Robust : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, run_shell(scratch.path, "mkdir -p site tmp bin"));
    install_real_gzip(bin, "/bin/gzip");
    write_file(scratch / "site/index.html", "<p>Hello</p>\n");
  }
  run_result check(const std::vector<std::string>& args) { return run_check(scratch.path, args, tmp, bin); }
  // What the runs left in the temporary directory; under Wine, without the
  // directories that Wine itself keeps there.
  std::vector<std::string> left_behind() {
    std::vector<std::string> out;
    for (const std::string& name : list_dir(tmp))
      if (!windows_program() || name.compare(0, 5, "wine-") != 0) out.push_back(name);
    return out;
  }

  scratch_dir scratch;
  std::string site = scratch / "site";
  std::string tmp = scratch / "tmp";
  std::string bin = scratch / "bin";
};

// The last line of a text that ends in a line feed.
std::string last_line(const std::string& text) {
  if (text.empty() || text.back() != '\n') return "(no line end) " + text;
  std::size_t start = text.rfind('\n', text.size() - 2);
  return text.substr(start == std::string::npos ? 0 : start + 1);
}

// Pages where a character whose last byte is 0x80 comes before '(': a
// directive the run drops, which names the folder itself as its include file.
const struct {
  const char* what;
  const char* page;
} incomplete_directives[] = {
    {"a euro sign in a price", "<p>Prices (\xE2\x82\xAC(incl. VAT))</p>\n"},
    {"a Chinese character", "<p>\xE4\xB8\x80(</p>\n"},
    {"a Latin letter", "<p>\xC3\x80(note)</p>\n"},
    {"an empty directive", "\xE2\x82\xAC()\n"},
    {"a directive without its section", "\xE2\x82\xAC(q:x)\n"},
};

TEST_F(Robust, IncompleteDirectivesAreWarningsInBothModes) {
  for (const auto& c : incomplete_directives) {
    SCOPED_TRACE(c.what);
    write_file(scratch / "site/index.html", c.page);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--no-report", "site"},
          std::vector<std::string>{"--no-report", "--", "-d", "site", "index.html,page_servlet"}}) {
      run_result r = check(args);
      EXPECT_EQ(0, r.signal);
      EXPECT_EQ(1, r.status) << r.out;
      EXPECT_NE(std::string::npos, r.out.find("index.html:1:")) << r.out;
      EXPECT_EQ("1 resource, 1 warning\n", last_line(r.out));
      EXPECT_EQ("", r.err);
    }
  }
  EXPECT_EQ(std::vector<std::string>{}, left_behind());
}

TEST_F(Robust, ReportsKeepEveryLine) {
  // A warning on the line where an include section closes (the rest of that
  // line is blanked for the scan), and a page and a file name with control
  // bytes: each line reaches the report escaped, the count line last.
  const std::string name = windows_program() ? "b.html" : "b\x1b[31m.html";
  const std::string shown = windows_program() ? "b.html" : "b%1B[31m.html";
  write_file(scratch / "site/parts.html", "<!-- form\n<textarea>\n  typed</textarea>-->\n<!-- other\nx -->\n");
  write_file(scratch / "site/a.html", "<p>\xE2\x82\xAC(g:parts.html:form)</p>\n");
  write_file(scratch / ("site/" + name), std::string("<pre>\n  x\x1b[2J\0y</pre>\n", 21));
  run_result r = check({"--no-report", "--", "-d", "site", "a.html,page", name + ",page"});
  EXPECT_EQ(1, r.status);
  const std::string compacted =
      "compaction drops the indentation of this line; keep such text in a .txt resource [compacted-text]\n";
  EXPECT_EQ("site/" + shown + ":2:1: warning: in the text of <pre> (line 1, column 1), " + compacted +
                "    2 |   x%1B[2J%00y</pre>\n"
                "      | ^\n"
                "site/parts.html:3:1: warning: in the text of <textarea> (line 2, column 1), " + compacted +
                "    3 |   typed</textarea>-->\n"
                "      | ^\n"
                "2 resources, 2 warnings\n",
            r.out);
}

TEST_F(Robust, NamesInTheReviewAndOnTheTerminalCannotInject) {
  // Names that a Markdown renderer would make a mention, an autolink or HTML.
  // Each a page with a warning: its name is in the table and in the list.
  const std::vector<std::string> names = {"@octocat.html", "www.evil.example.html", "mail@evil.example.html",
                                          "<img src=x>.html"};
  if (!windows_program())
    for (const std::string& name : names) write_file(scratch / ("site/" + name), "<pre>\n  x</pre>\n");
  write_file(scratch / "site/index.html", "<pre>\n  x</pre>\n");
  run_result r = check({"--format", "markdown", "site"});
  EXPECT_EQ(1, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("at `site/index.html:2:1`: `in the text of <pre>")) << r.out;
  if (!windows_program())
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      // Every mention of the name is inside a code span: an odd number of
      // backticks before it on its line (its table row and its note).
      std::size_t at = r.out.find(name), count = 0;
      for (; at != std::string::npos; at = r.out.find(name, at + 1), ++count) {
        const std::size_t line = r.out.rfind('\n', at) + 1;
        EXPECT_EQ(1, std::count(r.out.begin() + line, r.out.begin() + at, '`') % 2) << r.out.substr(line, 200);
      }
      EXPECT_EQ(2u, count) << r.out;
    }

  // A base manifest's URLs reach the text report escaped.
  r = check({"--no-report", "--manifest", "base.json", "site"});
  ASSERT_EQ(1, r.status) << r.out;
  std::string base = read_file(scratch / "base.json");
  const std::size_t url = base.find("\"/index.html\"");
  ASSERT_NE(std::string::npos, url);
  write_file(scratch / "base.json", base.replace(url, 13, "\"/\\u001b[2Jold.html\""));
  r = check({"--compare", "base.json", "site"});
  EXPECT_NE(std::string::npos, r.out.find("/%1B[2Jold.html")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find('\x1b'));
}

TEST_F(Robust, RulesAndBaseThatAreNoFileAreRefused) {
  if (windows_program()) GTEST_SKIP() << "FIFOs and links made by the test's shell";
  ASSERT_EQ(0, run_shell(scratch.path, "mkfifo fifo && ln -s /dev/zero zero && mkdir folder"));
  const struct {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{"--rules", "fifo", "site"},
       "pagestow-check: cannot read the rules fifo: it is a FIFO (a named pipe), not a file\n"},
      {{"--rules", "zero", "site"}, "pagestow-check: cannot read the rules zero: it is a device, not a file\n"},
      {{"--rules", "folder", "site"}, "pagestow-check: cannot read the rules folder: it is a folder, not a file\n"},
      {{"--compare", "fifo", "site"},
       "pagestow-check: cannot read the manifest fifo: it is a FIFO (a named pipe), not a file\n"},
      {{"--compare", "zero", "site"}, "pagestow-check: cannot read the manifest zero: it is a device, not a file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    run_result r = check(c.args);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ(c.expected, r.out + r.err);
  }
  EXPECT_EQ(std::vector<std::string>{}, left_behind());
}

TEST_F(Robust, OutputsThatAreNoFileAreWrittenInPlace) {
  if (windows_program()) GTEST_SKIP() << "FIFOs and links made by the test's shell";
  // A FIFO with a reader: the manifest goes through it, and it stays a FIFO.
  ASSERT_EQ(0, run_shell(scratch.path, "mkfifo fifo && { cat fifo > got & }"));
  run_result r = check({"--no-report", "--manifest", "fifo", "site"});
  EXPECT_EQ(0, r.status) << r.out;
  ASSERT_EQ(0, run_shell(scratch.path, "wait; [ -p fifo ]"));
  for (int k = 0; k < 100 && read_file(scratch / "got").find("\"resources\"") == std::string::npos; ++k)
    usleep(50000);
  EXPECT_NE(std::string::npos, read_file(scratch / "got").find("\"url\": \"/index.html\"")) << read_file(scratch / "got");

  // A link to the program's own standard output: the review follows the
  // report there, and the link stays.
  ASSERT_EQ(0, run_shell(scratch.path, "ln -s /proc/self/fd/1 out"));
  r = check({"--no-report", "--markdown", "out", "site"});
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("1 resource, 0 warnings\nFlash: 13 bytes in 1 resource")) << r.out;
  EXPECT_EQ(0, run_shell(scratch.path, "[ -L out ]"));

  // "-" is standard output too.
  r = check({"--no-report", "--treemap", "-", "site"});
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("<svg")) << r.out;
  EXPECT_FALSE(file_exists(scratch / "-"));
  EXPECT_EQ(std::vector<std::string>{}, left_behind());
}

TEST_F(Robust, ADeviceOutputStaysADevice) {
  if (windows_program()) GTEST_SKIP() << "device nodes made by the test's shell";
  // The device is made in the test's own directory, never the machine's /dev.
  if (geteuid() != 0 || run_shell(scratch.path, "mknod null c 1 3 2>/dev/null") != 0)
    GTEST_SKIP() << "making a device node needs root";
  for (const char* option : {"--manifest", "--markdown", "--treemap"}) {
    SCOPED_TRACE(option);
    run_result r = check({"--no-report", option, "null", "site"});
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ(0, run_shell(scratch.path, "[ -c null ]"));
  }
  EXPECT_EQ(std::vector<std::string>{}, left_behind());
}

}  // namespace
