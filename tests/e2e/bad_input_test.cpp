// Inputs that cross stages: each failure ends with its one message, exit status
// 1, no output file and nothing else left behind; hostile resource names under
// GZIP reach gzip as one path and run no other command.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"

namespace {

using names = std::vector<std::string>;

struct file_spec {
  std::string name;     // under the work directory; a name ending in '/' is a directory
  std::string content;
};

struct bad_case {
  const char* title;
  std::vector<file_spec> files;
  std::vector<std::string> args;
  std::string message;   // after the banner
  names left;            // what the work directory holds afterwards
};

void make(const std::string& work, const file_spec& f) {
  std::string path = work + "/" + f.name;
  if (!f.name.empty() && f.name.back() == '/') {
    make_dirs(path);
    return;
  }
  std::string dir = path.substr(0, path.rfind('/'));
  make_dirs(dir);
  write_file(path, f.content);
}

// A section of 9,999,986 bytes (its terminator and body) in an include file
// below the limit of 10,000,000 bytes.
std::string large_parts() { return "<!-- big " + std::string(9'999'985, 'x') + "-->"; }

TEST(BadInput, FailsWithItsMessageAndLeavesNothing) {
  const std::vector<bad_case> cases = {
      {"a directory named as the include file",
       {{"index.html", "a\xE2\x82\xAC(g:sub:top)b"}, {"sub/", ""}},
       {"index.html,page"},
       "pagestow: index.html: cannot open file for <include>(g:sub:top)\n",
       {"index.html", "sub"}},
      {"an expansion that reaches 10,000,000 bytes",
       {{"page.html", "\x80(g:parts.html:big)0123456789ABCDEF"}, {"parts.html", large_parts()}},
       {"page.html,page"},
       "file page.html too large, exit",
       {"page.html", "parts.html"}},
      {"sections that fill the resource, a directive after them still carried out",
       {{"page.html", "\x80(g:parts.html:big)\x80(g:parts.html:big)\x80(x:parts.html:big)"}, {"parts.html", large_parts()}},
       {"page.html,page"},
       "pagestow: page.html: unknown <include> cmd: x\n",
       {"page.html", "parts.html"}},
      {"a temporary directory that is a file",
       {{"app.js", "var a;\n"}, {"tmpfile", "x"}},
       {"-t", "tmpfile", "app.js,js,GZIP"},
       "Failed to create temporary file tmpfile/app.js\n",
       {"app.js", "tmpfile"}},
      {"a missing temporary directory",
       {{"app.js", "var a;\n"}},
       {"-t", "gone", "app.js,js,GZIP"},
       "Failed to create temporary file gone/app.js\n",
       {"app.js"}},
      {"an empty name after a good entry",
       {{"a.txt", "a"}},
       {"-o", "site.cpp", "a.txt,x", ""},
       "file  not found, exit",
       {"a.txt"}},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.title);
    scratch_dir scratch;
    for (const file_spec& f : c.files) make(scratch.path, f);
    run_result r = run_pagestow(scratch.path, c.args);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(show(banner + c.message), show(r.out));
    EXPECT_EQ("", r.err);
    EXPECT_EQ(c.left, list_dir(scratch.path));
  }
}

// Permissions do not bind the superuser, so as root the directory is made
// read-only by a read-only bind mount in a mount namespace of the run's own.
TEST(BadInput, ReadOnlyTemporaryDirectory) {
  if (windows_program()) GTEST_SKIP() << "POSIX permissions and mount namespaces";
  scratch_dir scratch;
  write_file(scratch / "app.js", "var a;\n");
  ASSERT_EQ(0, mkdir((scratch / "ro").c_str(), 0555));
  run_result r;
  if (geteuid() != 0) {
    r = run_pagestow(scratch.path, {"-t", "ro", "app.js,js,GZIP"});
  } else {
    if (run_shell(scratch.path, "unshare -m true 2>/dev/null") != 0)
      GTEST_SKIP() << "no mount namespace for a read-only directory";
    r.status = run_shell(scratch.path, "unshare -m sh -c 'mount --bind -o ro ro ro && exec " +
                                           pagestow_path() + " -t ro app.js,js,GZIP' >stdout");
    r.out = read_file(scratch / "stdout");
    std::remove((scratch / "stdout").c_str());
  }
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(banner + "Failed to create temporary file ro/app.js\n", r.out);
  EXPECT_EQ((names{"app.js", "ro"}), list_dir(scratch.path));
  EXPECT_EQ(names{}, list_dir(scratch / "ro"));
}

// The stand-in gzip logs each argument on a line of its own and writes "GZ:"
// and the file's bytes to FILE.gz.
struct hostile_case {
  const char* title;
  std::string name;      // the resource, as named on the command line in work/
  std::string temp_dir;  // -t, under work/
  std::string argument;  // what gzip must receive as its one path
  names left;            // what work/ holds afterwards
};

TEST(BadInput, HostileNamesReachGzipAsOnePath) {
  if (windows_program())
    GTEST_SKIP() << "a newline, * and > cannot be in a Windows name: Windows.NamesSpecialToCmdReachGzipAsOneArgument";
  const std::vector<hostile_case> cases = {
      {"a newline that would start a command", "in/x\ntouch pwned\ny.css", ".",
       "./in_x\ntouch pwned\ny.css", {"in", "out.c"}},
      {"a temporary directory with a leading '-'", "in/a.css", "-tmp", "./-tmp/in_a.css",
       {"-tmp", "in", "out.c"}},
      {"'..' in the name stays inside the temporary directory", "in/../up.css", ".",
       "./in_.._up.css", {"in", "out.c", "up.css"}},
      {"a glob and a redirection", "in/*>pwned.css", ".", "./in_*>pwned.css", {"in", "out.c"}},
  };
  for (const hostile_case& c : cases) {
    SCOPED_TRACE(c.title);
    scratch_dir scratch;
    std::string work = scratch / "work", bin = scratch / "bin";
    ASSERT_EQ(0, run_shell("/", "mkdir -p '" + work + "/in' '" + work + "/" + c.temp_dir + "' '" + bin + "'"));
    install_stand_in_gzip(bin, "fake-gzip");
    write_file(work + "/" + c.name, "body{}");

    run_result r = run_pagestow(work, {"-t", c.temp_dir, c.name + ",css,GZIP"}, bin);

    EXPECT_EQ(0, r.status);
    EXPECT_EQ(banner, r.out);
    EXPECT_EQ(show("-f\n-9\n" + c.argument + "\n"), show(read_file(bin + "/gzip.log")));
    // "GZ:body{}" as values: the stand-in's output was embedded whole.
    std::string out = read_file(work + "/out.c");
    EXPECT_NE(std::string::npos, out.find("\r\n71,90,58,98,111,100,121,123,125\r\n}")) << show(out);
    EXPECT_FALSE(file_exists(work + "/pwned"));
    EXPECT_FALSE(file_exists(work + "/in/pwned"));
    EXPECT_EQ(c.left, list_dir(work));
    if (c.temp_dir != ".") {
      EXPECT_EQ(names{}, list_dir(work + "/" + c.temp_dir));
    }
  }
}

}  // namespace
