// A whole folder at its edges, through pagestow-check: links left out, each
// named with what it points at and why (one into a sibling folder whose name
// begins with the folder's own); a chain of links stopped with its path;
// names that the generated source cannot hold; exactly as many files as one
// run takes; and the reasons given for a failed run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

using lines = std::vector<std::string>;

class FolderEdges : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, run_shell(scratch.path, "mkdir -p work tmp bin"));
    install_real_gzip(bin, "/bin/gzip");
  }
  run_result check(const std::vector<std::string>& args) { return run_check(work, args, tmp, bin); }
  // The URLs of the size report's rows, in its order.
  lines urls(const std::string& out) {
    lines found;
    std::size_t at = 0;
    while ((at = out.find("\n/", at)) != std::string::npos) {
      ++at;
      found.push_back(out.substr(at, out.find(' ', at) - at));
    }
    return found;
  }

  scratch_dir scratch;
  std::string work = scratch / "work";
  std::string tmp = scratch / "tmp";
  std::string bin = scratch / "bin";
};

TEST_F(FolderEdges, LinksLeftOutAreNamedWithTheirTargetAndWhy) {
  if (windows_program()) GTEST_SKIP() << "links made by the test's shell";
  // site-private begins with "site": a link into it leads out of site.
  ASSERT_EQ(0, run_shell(work, "mkdir -p site/css site-private && echo key > site-private/key.txt && "
                               "echo 'p{}' > site/css/a.css && echo '<p>x</p>' > site/index.html && "
                               "ln -s ../site-private/key.txt site/key.txt && ln -s ../site-private site/private && "
                               "ln -s nowhere site/gone.txt && ln -s .. site/css/up && ln -s self site/self"));
  run_result r = check({"site"});
  EXPECT_EQ(0, r.status) << r.out << r.err;
  EXPECT_EQ((lines{"/css/a.css", "/index.html"}), urls(r.out));
  const std::string link = "pagestow-check: site/";
  EXPECT_EQ(link + "css/up left out: a symbolic link to .., which leads back to a folder that holds it (a loop)\n" +
                link + "gone.txt left out: a symbolic link to nowhere, which leads to nothing (no such file or folder)\n" +
                link + "key.txt left out: a symbolic link to ../site-private/key.txt, which leads outside the folder\n" +
                link + "private left out: a symbolic link to ../site-private, which leads outside the folder\n" +
                link + "self left out: a symbolic link to self, which leads through a loop of links\n",
            r.err);
}

TEST_F(FolderEdges, AChainOfLinksStopsWithItsPath) {
  if (windows_program()) GTEST_SKIP() << "links made by the test's shell";
  // start -> .c/d0, and each dK/n -> ../dK+1: every folder a new one, deeper
  // and deeper, and none a loop.
  ASSERT_EQ(0, run_shell(work, "mkdir -p site/.c && echo x > site/index.html && k=0; while [ $k -le 150 ]; do "
                               "mkdir site/.c/d$k && ln -s ../d$((k + 1)) site/.c/d$k/n; k=$((k + 1)); done && "
                               "ln -s .c/d0 site/start"));
  run_result r = check({"site"});
  EXPECT_EQ(2, r.status);
  std::string path = "site/start";
  for (int k = 0; k < 100; ++k) path += "/n";
  EXPECT_EQ("pagestow-check: the walk stops at " + path +
                ", 101 folders below site: folders nest at most 100 deep (a chain of symbolic links can lead ever "
                "deeper)\n",
            r.err);
  EXPECT_EQ("", r.out);
}

TEST_F(FolderEdges, NamesTheSourceCannotHoldAreRefused) {
  if (windows_program()) GTEST_SKIP() << "names that Windows does not allow";
  const std::string unescaped = ", which would end up unescaped inside the URL string of the generated source\n";
  const struct {
    std::string name;
    std::string shown;  // the name as the message shows it
    std::string why;
  } cases[] = {
      {"a\\b.js", "a\\b.js", "holds a double quote or a backslash"},
      {"say\"hi\".js", "say\"hi\".js", "holds a double quote or a backslash"},
      {"two\nlines.js", "two%0Alines.js", "holds the control byte %0A"},
      {"tab\there.js", "tab\there.js", "holds the control byte %09"},
      {"red\x1b[31m.js", "red%1B[31m.js", "holds the control byte %1B"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    // A folder of its own for each name: nothing is removed between cases.
    const std::string site = "site" + std::to_string(++n);
    ASSERT_EQ(0, run_shell(work, "mkdir " + site + " && echo x > " + site + "/index.html"));
    write_file(work + "/" + site + "/" + c.name, "x\n");
    run_result r = check({site});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("pagestow-check: the file " + c.shown + " of the folder " + site + " " + c.why + unescaped, r.err);
  }
}

TEST_F(FolderEdges, ExactlyAsManyFilesAsOneRunTakes) {
  // Files that the default rules embed as they are, without a note each;
  // short names, so that the command line of the run fits in the 32,767
  // characters that Windows takes.
  ASSERT_EQ(0, run_shell(work, "mkdir site && i=1; while [ $i -le 1000 ]; do : > site/$i; i=$((i+1)); done"));
  run_result r = check({"--no-report", "site"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("1000 resources, 0 warnings\n", r.out.substr(0, 200));
}

TEST_F(FolderEdges, FailedRunsSayWhy) {
  ASSERT_EQ(0, run_shell(work, "mkdir -p web && echo x > web/a.html && echo x > web/b.html"));
  const std::string failed = "pagestow-check: pagestow failed: exit status 1\npagestow-check: the reason: ";
  struct failed_run {
    std::vector<std::string> args;
    std::string reason;
  };
  std::vector<failed_run> all = {
      {{"--", "-d", "web", "web/a.html"},
       "the file names are read under -d web, so web/a.html names that folder twice (web/web/a.html): give it as "
       "a.html\n"},
  };
  if (!windows_program()) {
    ASSERT_EQ(0, run_shell(work, "ln -s loop web/loop && ln -s l2 web/l1 && ln -s l1 web/l2"));
    const std::string cannot = " is a symbolic link that cannot be followed: it leads through a loop of links, or "
                               "more links than the system follows\n";
    all.push_back({{"--", "-d", "web", "loop/a.html"}, "web/loop" + cannot});
    all.push_back({{"--", "-d", "web", "l1/a.html"}, "web/l1" + cannot});
  }
  // gzip's copy is named for the whole name, '/' as '_', with ".gz" added.
  const std::string folder(120, 'f'), file(128, 'n');
  ASSERT_EQ(0, run_shell(work, "mkdir web/" + folder + " && echo 'p{}' > web/" + folder + "/" + file + ".css"));
  const std::string name = folder + "/" + file + ".css";
  all.push_back({{"--", "-d", "web", name + ",file,GZIP"},
                 "gzip writes the compressed copy as " + folder + "_" + file +
                     ".css.gz (the file's name with '/' as '_' and \".gz\" added, 256 bytes), longer than the file "
                     "system of the temporary directory allows: a shorter name, a shallower folder or no GZIP "
                     "embeds it\n"});
  for (const auto& c : all) {
    SCOPED_TRACE(c.args[3]);
    run_result r = check(c.args);
    EXPECT_EQ(1, r.status);
    const std::size_t at = r.out.find("pagestow-check: pagestow failed");
    ASSERT_NE(std::string::npos, at) << r.out;
    EXPECT_EQ(failed + c.reason, r.out.substr(at));
  }
}

}  // namespace
