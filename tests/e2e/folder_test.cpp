// A whole folder in one command, run through pagestow-check: the files it
// embeds and in what order, the ones it leaves out, the links it follows, the
// default rules and a rules file, the file limit, and the reasons added to a
// failed run. Runs against whichever program is under test.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "harness.h"

namespace {

using lines = std::vector<std::string>;

// Standard error as written on every system: on Windows it is a text-mode
// stream, which writes CR LF for each line feed.
std::string err_of(const run_result& r) {
  std::string text;
  for (char c : r.err)
    if (c != '\r') text += c;
  return text;
}

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, run_shell(scratch.path, "mkdir -p work tmp bin"));
    install_real_gzip(bin, "/bin/gzip");
  }
  run_result check(const std::vector<std::string>& args) { return run_check(work, args, tmp, bin); }
  // "url servlet flags" of every resource of the manifest m.json, in its order.
  lines manifest_rows() {
    lines rows;
    nlohmann::json m = nlohmann::json::parse(read_file(work + "/m.json"));
    for (const auto& r : m["resources"])
      rows.push_back(r["url"].get<std::string>() + " " + r["servlet"].get<std::string>() + " " +
                     r["flags"].get<std::string>());
    return rows;
  }

  scratch_dir scratch;
  std::string work = scratch / "work";
  std::string tmp = scratch / "tmp";
  std::string bin = scratch / "bin";
};

TEST_F(Folder, EmbedsEveryFileInByteOrderWithTheDefaultRules) {
  ASSERT_EQ(0, run_shell(work,
                         "mkdir -p web/css web/img web/sub/deep web/.git web/.cache && "
                         "for f in index.html a.js B.txt css-print.css css/site.css img/logo.png sub/deep/page.htm "
                         "  notes.txt~ old.bak '#auto#' .page.html.swp page.swp .hidden .git/config .cache/x.js; do "
                         "  printf 'body { color: red }\\n' > \"web/$f\"; done && "
                         // A text asset is compressed from 256 bytes more than its name's length on.
                         "head -c 512 /dev/zero | tr '\\0' x > web/css/site.css"));
  run_result r = check({"--no-report", "--manifest", "m.json", "web"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::string page = "page_servlet (0)|(0)", asset = "file_servlet (FLAG_CACHE|GZIP)|(0)",
                    other = "file_servlet (FLAG_CACHE)|(0)";
  EXPECT_EQ(manifest_rows(), (lines{"/B.txt " + other, "/a.js " + other, "/css-print.css " + other,
                                    "/css/site.css " + asset, "/img/logo.png " + other, "/index.html " + page,
                                    "/sub/deep/page.htm " + page}));
  EXPECT_EQ(err_of(r), "");

  // pagestow's own options after "--": here a root for every URL.
  r = check({"--no-report", "--manifest", "m.json", "web/", "--", "-r", "/ui"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(manifest_rows().front(), "/ui/B.txt " + other);
  EXPECT_EQ(manifest_rows().back(), "/ui/sub/deep/page.htm " + page);
}

// --exclude (repeatable) and a rules line whose servlet is "-" leave files out
// before anything is checked of them, a comma in the name included; the
// default rules leave source maps out with one line that says so.
TEST_F(Folder, LeavesFilesOut) {
  ASSERT_EQ(0, run_shell(work, "mkdir -p web/drafts web/js && for f in index.html drafts/new.html js/app.js "
                               "js/app.js.map big,1.bin notes.txt; do echo x > web/$f; done"));
  run_result r = check({"--no-report", "--manifest", "m.json", "--exclude", "big,*", "--exclude=drafts/**", "web"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::string asset = " file_servlet (FLAG_CACHE)|(0)";  // too small to compress
  EXPECT_EQ(manifest_rows(), (lines{"/index.html page_servlet (0)|(0)", "/js/app.js" + asset, "/notes.txt" + asset}));
  EXPECT_EQ(err_of(r), "pagestow-check: the default rules leave out 1 source map (*.map) of web, such as "
                       "js/app.js.map: a rules file (--rules) with a rule for them embeds them\n");

  write_file(work + "/rules.txt", "*.map;drafts/** -\n*.bin;notes.* -\n* file_servlet\n");
  r = check({"--no-report", "--manifest", "m.json", "--rules", "rules.txt", "--exclude", "index.html", "web"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(manifest_rows(), (lines{"/js/app.js file_servlet (0)|(0)"}));
  EXPECT_EQ(err_of(r), "");

  const struct {
    std::vector<std::string> args;
    const char* message;
  } refused[] = {
      {{"--exclude", "**", "web"}, "pagestow-check: the folder web holds no file that is not left out\n"},
      {{"--exclude", "*.map", "--", "web/index.html"}, "pagestow-check: --exclude goes with a folder (DIR), and there is none\n"},
      {{"--exclude", "", "web"}, "pagestow-check: --exclude needs a glob\n"},
  };
  for (const auto& c : refused) {
    r = check(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(err_of(r).substr(0, err_of(r).find('\n') + 1), c.message);
  }
}

TEST_F(Folder, FollowsLinksOnlyWhileTheyStayInside) {
  if (windows_program()) GTEST_SKIP() << "links made by the test's shell";
  ASSERT_EQ(0, run_shell(work,
                         "mkdir -p web/css outside && echo secret > outside/key.txt && echo 'p{}' > web/css/site.css && "
                         "ln -s ../outside/key.txt web/key.txt && ln -s ../outside web/out && ln -s css/site.css "
                         "web/print.css && ln -s css web/style && ln -s .. web/css/up && ln -s nowhere web/gone.txt"));
  run_result r = check({"--no-report", "--manifest", "m.json", "web"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::string asset = " file_servlet (FLAG_CACHE)|(0)";  // too small to compress
  EXPECT_EQ(manifest_rows(), (lines{"/css/site.css" + asset, "/print.css" + asset, "/style/site.css" + asset}));
  const std::string link = " left out: a symbolic link to ";
  const std::string loop = ", which leads back to a folder that holds it (a loop)\n";
  const std::string outside = ", which leads outside the folder\n";
  EXPECT_EQ(err_of(r), "pagestow-check: web/css/up" + link + ".." + loop + "pagestow-check: web/gone.txt" + link +
                           "nowhere, which leads to nothing (no such file or folder)\n" + "pagestow-check: web/key.txt" +
                           link + "../outside/key.txt" + outside + "pagestow-check: web/out" + link + "../outside" +
                           outside + "pagestow-check: web/style/up" + link + ".." + loop);
}

// Seven folders that link to one another reach their files along thousands
// of paths: the walk stops instead of following them all.
TEST_F(Folder, LinksThatReachFilesAlongManyPathsStop) {
  if (windows_program()) GTEST_SKIP() << "links made by the test's shell";
  ASSERT_EQ(0, run_shell(work, "for i in 1 2 3 4 5 6 7; do mkdir -p web/f$i && echo x > web/f$i/x.txt; done && "
                               "for i in 1 2 3 4 5 6 7; do for j in 1 2 3 4 5 6 7; do "
                               "[ $i = $j ] || ln -s ../f$j web/f$i/l$j; done; done"));
  run_result r = check({"web"});
  EXPECT_EQ(r.status, 2);
  // The folders are counted as they are reached: their cap comes first.
  EXPECT_EQ(err_of(r), "pagestow-check: the folder web holds more than 10000 folders (a folder counts once for every "
                       "path that reaches it)\n");
}

TEST_F(Folder, RulesFileReplacesTheDefaults) {
  ASSERT_EQ(0, run_shell(work, "mkdir -p web/img && for f in index.html app.js img/a.png readme.md; do "
                               "echo x > web/$f; done"));
  write_file(work + "/rules.txt", "# the firmware's rules\n*.html page_servlet,FLAG_AUTH\nimg/** img_servlet\n"
                                   "*.js;*.md  file_servlet\n");
  run_result r = check({"--no-report", "--rules", "rules.txt", "--manifest", "m.json", "web"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(manifest_rows(), (lines{"/app.js file_servlet (0)|(0)", "/img/a.png img_servlet (0)|(0)",
                                    "/index.html page_servlet (FLAG_AUTH)|(0)", "/readme.md file_servlet (0)|(0)"}));

  // What stops a run before pagestow starts: the message alone, exit status 2.
  write_file(work + "/few.txt", "*.html page_servlet\n");
  write_file(work + "/bad.txt", "*.html page_servlet\nfile_servlet\n");
  ASSERT_EQ(0, run_shell(work, "mkdir many && i=0; while [ $i -le 1000 ]; do : > many/f$i.txt; i=$((i+1)); done"));
  // Names that pagestow would read otherwise.
  ASSERT_EQ(0, run_shell(work, "mkdir -p comma/sub dash && : > comma/sub/a,b.html && : > dash/-x.html"));
  const struct {
    std::vector<std::string> args;
    std::string err;
  } refused[] = {
      {{"--rules", "few.txt", "web"},
       "pagestow-check: the file app.js of the folder web matches no rule of few.txt (end it with a rule for \"*\")\n"},
      {{"--rules", "bad.txt", "web"},
       "pagestow-check: bad.txt:2: a rule is globs (separated by semicolons), a blank and servlet[,flags], not \"file_servlet\"\n"},
      {{"--rules", "none.txt", "web"}, "pagestow-check: cannot read the rules none.txt: No such file or directory\n"},
      {{"--rules", "few.txt", "--", "web"}, "pagestow-check: --rules goes with a folder (DIR), and there is none\n"},
      {{"web", "index.html"}, "pagestow-check: after the folder web, pagestow's options follow \"--\" (not \"index.html\")\n"},
      {{"many"}, "pagestow-check: the folder many holds 1001 files; pagestow takes at most 1000 in one run (--exclude GLOB leaves files out)\n"},
      {{"comma"}, "pagestow-check: the file sub/a,b.html of the folder comma holds a comma, where pagestow would end its name\n"},
      {{"dash"}, "pagestow-check: the file -x.html of the folder dash begins with '-', which pagestow takes for an option\n"},
      {{"many", "--", "-r", "/ui", "a.html", "b.html"},
       "pagestow-check: the folder many holds 1001 files, and 2 more follow \"--\"; pagestow takes at most 1000 in one run (--exclude GLOB leaves files out)\n"},
  };
  for (const auto& c : refused) {
    r = check(c.args);
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_EQ(err_of(r), c.err);
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(Folder, FailedRunsSayWhy) {
  ASSERT_EQ(0, run_shell(work, "mkdir -p web/help && echo x > web/Index.html && echo x > web/page.html && "
                               "head -c 10000000 /dev/zero > web/big.bin"));
  const std::string failed = "pagestow-check: pagestow failed: exit status 1\n";
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--", "-d", "web", "help"},
       banner + "file web/help not found, exit\n" + failed +
           "pagestow-check: the reason: web/help is a folder, and pagestow embeds files: give the folder as DIR "
           "(pagestow-serve DIR, pagestow-check DIR) or as DIRECTORY of the CMake function to embed every file in it\n"},
      {{"--", "-d", "web", "page.html", "parts/head.html"},
       banner + "file web/parts/head.html not found, exit\n" + failed +
           "pagestow-check: the reason: the folder web/parts does not exist\n"},
      {{"--", "-d", "web", "index.html"},
       banner + "file web/index.html not found, exit\n" + failed +
           "pagestow-check: the reason: web/index.html is not there, but web/Index.html is: the names differ only "
           "in case, and names are compared with their case\n"},
      {{"--", "-d", "web", "big.bin,file_servlet"},
       banner + "file big.bin too large, exit\n" + failed +
           "pagestow-check: the reason: pagestow takes at most 9,999,999 bytes of one resource, and web/big.bin holds "
           "10,000,000 bytes: leave it out with --exclude GLOB or a rules line \"GLOB -\" (EXCLUDE in CMake)\n"},
  };
  for (const auto& c : cases) {
    if (windows_program() && c.args.back() == "index.html") continue;  // names are found without case there
    run_result r = check(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
  }

  // The tool's own messages give the system's reason.
  run_result r = check({"--no-report", "--manifest", "nodir/x.json", "--", "-d", "web", "page.html"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.substr(r.out.find("pagestow-check: cannot")),
            "pagestow-check: cannot write the manifest nodir/x.json: No such file or directory\n");
}

TEST_F(Folder, AFileWithoutReadPermission) {
  ASSERT_EQ(0, run_shell(work, "mkdir web && echo x > web/locked.html && chmod 000 web/locked.html"));
  // Root, and Windows, read it anyway: then there is no failure to explain.
  if (run_shell(work, "cat web/locked.html >/dev/null 2>&1") == 0 || windows_program()) {
    run_shell(work, "chmod 644 web/locked.html");
    GTEST_SKIP() << "the file can be read without its read permission here";
  }
  run_result r = check({"--", "-d", "web", "locked.html"});
  run_shell(work, "chmod 644 web/locked.html");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + "file web/locked.html not found, exit\npagestow-check: pagestow failed: exit status 1\n"
                            "pagestow-check: the reason: web/locked.html cannot be read: Permission denied\n");
}

}  // namespace
