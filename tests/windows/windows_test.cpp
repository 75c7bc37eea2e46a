// Cases where Windows differs: backslashes in names, paths that cmd.exe would
// read as more than a path, letter case, CR LF include files and files that
// cannot be deleted while open. Each runs against whichever program is under
// test (tests/windows/run: pagestow.exe under Wine) and expects the same bytes
// on both systems except where a row says otherwise.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using names = std::vector<std::string>;

// Writes a file under dir, making its directories.
void put(const std::string& dir, const std::string& name, const std::string& bytes) {
  std::string path = dir + "/" + name;
  make_dirs(path.substr(0, path.rfind('/')));
  write_file(path, bytes);
}

std::string block(int k, const std::string& url, const std::string& servlet, const std::string& file_flags,
                  const std::string& bytes) {
  return expected_block("file" + std::to_string(k), url, servlet, file_flags, "0", bytes);
}

// A run in work/ with the stand-in gzip from bin/ first on PATH.
class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    make_dirs(work);
    make_dirs(bin);
  }

  run_result run(const std::vector<std::string>& args) { return run_pagestow(work, args, bin); }

  std::string gzip_log() const {
    std::string log = bin + "/gzip.log";
    return file_exists(log) ? read_file(log) : std::string();
  }

  void clear() {
    run_shell(work, "rm -rf ./*");
    std::remove((bin + "/gzip.log").c_str());
  }

  scratch_dir scratch;
  std::string work = scratch / "work";
  std::string bin = scratch / "bin";
};

// On Windows web\index.html is index.html in the directory web; elsewhere it is
// one name. Either way the URL and the temporary name come out the same.
TEST_F(Windows, BackslashNames) {
  install_stand_in_gzip(bin, "fake-gzip");
  const std::string page = "Hi\r\n", css = "p{}";
  const std::string sep = windows_program() ? "/" : "\\";
  put(work, "web" + sep + "index.html", page);
  put(work, "web" + sep + "css" + sep + "a.css", css);
  const std::vector<std::string> files = {"web\\index.html,page", "web\\css\\a.css,css,GZIP"};
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "-k" : "without -k");
    std::remove((bin + "/gzip.log").c_str());
    std::vector<std::string> args = files;
    if (keep) args.insert(args.begin(), "-k");

    run_result r = run(args);

    EXPECT_EQ(0, r.status);
    EXPECT_EQ(show(banner), show(r.out));
    EXPECT_EQ(show(block(0, keep ? "web/index.html" : "index.html", "page", "0", page) +
                   block(1, keep ? "web/css/a.css" : "a.css", "css", "GZIP", "GZ:" + css)),
              show(read_file(work + "/out.c")));
    EXPECT_EQ("-f\n-9\n./web_css_a.css\n", gzip_log());
  }
}

// The stand-in logs each argument on a line of its own: every path must arrive
// as one argument, and no name may start a command (mkdir pwned).
TEST_F(Windows, NamesSpecialToCmdReachGzipAsOneArgument) {
  install_stand_in_gzip(bin, "fake-gzip");
  struct row {
    std::string temp_dir;  // -t
    std::string name;      // the resource
    std::string argument;  // what gzip receives
  };
  const std::vector<row> rows = {
      {".", "in/a b.js", "./in_a b.js"},
      {".", "in/x&mkdir pwned&.js", "./in_x&mkdir pwned&.js"},
      {".", "in/c^d(e);f=g.js", "./in_c^d(e);f=g.js"},
      {".", "in/it's $(mkdir pwned).js", "./in_it's $(mkdir pwned).js"},
      {"my tmp", "in/a.js", "my tmp/in_a.js"},
      {"t&mkdir pwned&", "in/a.js", "t&mkdir pwned&/in_a.js"},
      {"-tmp", "in/a.js", "./-tmp/in_a.js"},
      {".", "in/../up.js", "./in_.._up.js"},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.temp_dir + " " + c.name);
    clear();
    make_dirs(work + "/" + c.temp_dir);
    make_dirs(work + "/in");
    put(work, c.name, "v;");

    run_result r = run({"-t", c.temp_dir, c.name + ",js,GZIP"});

    EXPECT_EQ(0, r.status);
    EXPECT_EQ(show(banner), show(r.out));
    EXPECT_EQ(show("-f\n-9\n" + c.argument + "\n"), show(gzip_log()));
    std::string out = read_file(work + "/out.c");
    // "GZ:v;" as values: the stand-in's output was embedded whole.
    EXPECT_NE(std::string::npos, out.find("{\r\n71,90,58,118,59\r\n}")) << show(out);
    EXPECT_FALSE(file_exists(work + "/pwned"));
    EXPECT_FALSE(file_exists(work + "/" + c.temp_dir + "/pwned"));
    if (c.temp_dir != ".") {
      EXPECT_EQ(names{}, list_dir(work + "/" + c.temp_dir));
    }
  }
}

// cmd.exe expands %NAME% even inside quotes, and !NAME! under delayed expansion:
// on Windows such a temporary path fails before any command runs. A POSIX shell
// takes them as they are.
TEST_F(Windows, PercentAndBangInTheTemporaryPath) {
  install_stand_in_gzip(bin, "fake-gzip");
  struct row {
    std::string temp_dir, name, temp_path;
  };
  const std::vector<row> rows = {
      {".", "in/a%PATH%b.js", "./in_a%PATH%b.js"},
      {".", "in/x!PATH!.js", "./in_x!PATH!.js"},
      {"100%", "in/c.js", "100%/in_c.js"},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.temp_path);
    clear();
    make_dirs(work + "/" + c.temp_dir);
    put(work, c.name, "v;");

    run_result r = run({"-t", c.temp_dir, "-o", "site.c", c.name + ",js,GZIP"});

    names left = {"in", "site.c"};
    if (c.temp_dir != ".") left.push_back(c.temp_dir);
    std::sort(left.begin(), left.end());
    if (windows_program()) {
      EXPECT_EQ(1, r.status);
      EXPECT_EQ(show(banner + "Failed to create temporary file " + c.temp_path + "\n"), show(r.out));
      EXPECT_EQ("", gzip_log());  // no command ran
      left.erase(std::find(left.begin(), left.end(), "site.c"));
    } else {
      EXPECT_EQ(0, r.status);
      EXPECT_EQ(show(banner), show(r.out));
      EXPECT_EQ(show("-f\n-9\n" + c.temp_path + "\n"), show(gzip_log()));
    }
    EXPECT_EQ(left, list_dir(work));
    if (c.temp_dir != ".") {
      EXPECT_EQ(names{}, list_dir(work + "/" + c.temp_dir));
    }
    EXPECT_EQ("v;", read_file(work + "/" + c.name));
  }
}

// Windows compares names without letter case: the output spelt in other letters
// is the same file as the resource or the include file, and is refused.
TEST_F(Windows, OutputInOtherLettersOfAnInput) {
  const std::string js = "a();\n", parts = "<!-- top T-->";
  const std::string page = "<p>\x80(g:parts.html:top)</p>";
  struct row {
    std::vector<std::string> args;
    std::string output;  // as named by -o
  };
  const std::vector<row> rows = {
      {{"-o", "APP.JS", "app.js,js"}, "APP.JS"},
      {{"-o", "Parts.HTML", "page.html,page"}, "Parts.HTML"},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.output);
    clear();
    put(work, "app.js", js);
    put(work, "parts.html", parts);
    put(work, "page.html", page);

    run_result r = run(c.args);

    if (windows_program()) {
      EXPECT_EQ(1, r.status);
      EXPECT_EQ(show(banner + "outfile " + c.output + " is also an input file, exit"), show(r.out));
      EXPECT_EQ((names{"app.js", "page.html", "parts.html"}), list_dir(work));
    } else {
      EXPECT_EQ(0, r.status);
      EXPECT_EQ(show(banner), show(r.out));
      EXPECT_TRUE(file_exists(work + "/" + c.output));
    }
    EXPECT_EQ(js, read_file(work + "/app.js"));
    EXPECT_EQ(parts, read_file(work + "/parts.html"));
    EXPECT_EQ(page, read_file(work + "/page.html"));
  }
}

// The include file is read in binary and translated by the tool: CR LF becomes
// LF, a CR alone stays, a byte 0x1A ends the text. The resource keeps its CR LF.
// Standard output is written in binary too: the -v lines end in "\n" (and the
// directive line in "\n\r") on both systems.
TEST_F(Windows, CrLfIncludeFilesAndMessages) {
  put(work, "parts.html",
      "<!-- top\r\n  one\r\ntwo\r\r\nthree\rfour\r\n-->\r\n<!-- tail \x1A<!-- top after-->");
  put(work, "page.txt", "A\r\n\x80(g:parts.html:top)\r\nB\r\n");

  run_result r = run({"-v", "page.txt,page"});

  EXPECT_EQ(0, r.status);
  const std::string expanded = "A\r\n\none\ntwo\r\nthree\rfour\n\r\nB\r\n";
  EXPECT_EQ(show(banner + "\n\rfunction 'g' p1=parts.html p2=top\n\r" +
                 "read  page.txt (" + std::to_string(expanded.size()) + " bytes)\n" +
                 "page.txt servlet='page' flags='()|()' from args\n" + "write: out.c\n"),
            show(r.out));
  EXPECT_EQ(show(block(0, "page.txt", "page", "0", expanded)), show(read_file(work + "/out.c")));
}

// A run that fails leaves no output, no temporary output beside it and no
// private directory, even where open files cannot be deleted (Windows). A
// stranger's file at the temporary name is left as it was.
TEST_F(Windows, FailureLeavesNothingBehind) {
  install_stand_in_gzip(bin, "failing-gzip");
  put(work, "web/app.js", "app();");
  put(work, "web/a.js", "a();");
  put(work, "app.js", "stranger");
  put(work, "out.c", "old output");

  run_result r = run({"-d", "web", "a.js,js", "app.js,js,GZIP"});

  EXPECT_EQ(1, r.status);
  EXPECT_EQ(show(banner + "Failed to open compress file app.js\n"), show(r.out));
  EXPECT_EQ((names{"app.js", "web"}), list_dir(work));
  EXPECT_EQ("stranger", read_file(work + "/app.js"));
  EXPECT_EQ((names{"a.js", "app.js"}), list_dir(work + "/web"));
}

// A link at the output path keeps pointing where it did: its target is replaced.
// Under Wine a link of the file system looks like the file itself.
TEST_F(Windows, OutputThroughALinkReplacesTheTarget) {
  if (!windows_program()) GTEST_SKIP() << "OutputReplaced.LinkAndPermissionsAreKept covers it here";
  put(work, "a.bin", "ab");
  put(work, "gen/real.c", "old");
  ASSERT_EQ(0, symlink("gen/real.c", (work + "/out.c").c_str()));

  run_result r = run({"a.bin,s"});

  EXPECT_EQ(0, r.status);
  EXPECT_EQ(show(banner), show(r.out));
  struct stat st;
  ASSERT_EQ(0, lstat((work + "/out.c").c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(show(block(0, "a.bin", "s", "0", "ab")), show(read_file(work + "/gen/real.c")));
  EXPECT_EQ((names{"a.bin", "gen", "out.c"}), list_dir(work));
  EXPECT_EQ(names{"real.c"}, list_dir(work + "/gen"));
}

// Without COMSPEC the gzip command runs under the system's cmd.exe, never
// under one that lies in the current directory (here a failing gzip).
TEST_F(Windows, WithoutComspecTheSystemsInterpreterRuns) {
  if (!windows_program()) GTEST_SKIP() << "COMSPEC names the command interpreter on Windows only";
  install_stand_in_gzip(bin, "fake-gzip");
  install_stand_in_gzip(work, "failing-gzip");
  ASSERT_EQ(0, std::rename((work + "/gzip.exe").c_str(), (work + "/cmd.exe").c_str()));
  put(work, "a.css", "p{}");

  // Wine's cmd.exe drops COMSPEC, then starts the program with what is left.
  std::string command = "WINEPATH=\"$(winepath -w '" + bin + "')\" wine 'C:\\windows\\system32\\cmd.exe' /c " +
                        "\"set COMSPEC=& $(winepath -w '" + pagestow_path() + "') a.css,css,GZIP\" " +
                        "</dev/null >run.out 2>&1";
  EXPECT_EQ(0, run_shell(work, command)) << read_file(work + "/run.out");
  EXPECT_EQ(show(banner), show(read_file(work + "/run.out")));
  EXPECT_EQ(0u, gzip_log().rfind("-f\n-9\n", 0)) << gzip_log();
  EXPECT_EQ((names{"a.css", "cmd.exe", "out.c", "run.out"}), list_dir(work));
}


// pagestow-check compares two manifests and draws the picture through
// backslash paths (on Windows a folder, elsewhere one name), reads a base
// manifest with CR LF line ends as a Windows checkout gives it, and writes the
// picture and the Markdown with LF alone.
TEST_F(Windows, ComparisonAndPictureThroughBackslashPaths) {
  const std::string sep = windows_program() ? "/" : "\\";
  const std::string tmp = scratch / "tmp";
  make_dirs(tmp);
  make_dirs(work + "/ci");
  put(work, "a.html", "<p>a</p>\n");
  put(work, "b.css", std::string(200, 'b'));
  run_result base = run_check(work, {"--no-report", "--manifest", "ci\\base.json", "--", "-s", "page", "a.html", "b.css"}, tmp);
  ASSERT_EQ(0, base.status) << base.out;
  std::string manifest = read_file(work + "/ci" + sep + "base.json"), crlf;
  for (char c : manifest) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  write_file(work + "/ci" + sep + "base.json", crlf);
  put(work, "b.css", std::string(300, 'b'));

  run_result r = run_check(work, {"--no-report", "--compare", "ci\\base.json", "--max-growth", "99", "--treemap",
                                  "ci\\flash.svg", "--markdown", "ci\\review.md", "--", "-s", "page", "a.html", "b.css"},
                           tmp);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("2 resources, 0 warnings\npagestow-check: the resources embed 309 bytes, 100 more than ci\\base.json "
            "(+47.8%), over the growth of 99 bytes; the largest growers: b.css (+100)\n",
            r.out);
  const std::string svg = read_file(work + "/ci" + sep + "flash.svg");
  EXPECT_EQ(0u, svg.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "));
  EXPECT_EQ(std::string::npos, svg.find('\r'));
  EXPECT_NE(std::string::npos, svg.find("grown from 200 (+100, +50.0%)"));
  EXPECT_EQ("Flash: 209 -> 309 bytes (+100, +47.8%)\n\n| Resource | Change | Before | After | Bytes | Percent |\n"
            "| :--- | :--- | ---: | ---: | ---: | ---: |\n| `b.css` | grown | 200 | 300 | +100 | +50.0% |\n\n"
            "1 resource unchanged.\n\n### Warnings\n\nNo warnings.\n",
            read_file(work + "/ci" + sep + "review.md"));
}

}  // namespace
