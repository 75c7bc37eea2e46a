// pagestow-check writes the source where the user's -o names it, after a
// check that passed: the bytes pagestow itself writes there, for pagestow's
// own arguments and for a folder; nothing at all when the check fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

class CheckOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, run_shell(scratch.path, "mkdir -p work/web work/gen work/ref tmp bin"));
    // Exact bytes: a stand-in gzip whose output does not depend on names or times.
    install_stand_in_gzip(bin, "fake-gzip");
    write_file(work + "/web/index.html", "<p>Hi <b>there</b></p>\n");
    write_file(work + "/web/app.js", "let a = 1;\n");
  }
  run_result check(const std::vector<std::string>& args) { return run_check(work, args, tmp, bin); }
  // What pagestow writes at ref/<name> from args.
  std::string pagestow_writes(std::vector<std::string> args, const std::string& name) {
    args.insert(args.begin(), {"-o", "ref/" + name});
    run_result r = run_pagestow(work, args, bin);
    EXPECT_EQ(r.status, 0) << r.out;
    return read_file(work + "/ref/" + name);
  }

  scratch_dir scratch;
  std::string work = scratch / "work";
  std::string tmp = scratch / "tmp";
  std::string bin = scratch / "bin";
};

TEST_F(CheckOutput, TheBytesPagestowWritesThere) {
  const std::vector<std::string> args = {"-d", "web", "-r", "/ui", "index.html,page_servlet,FLAG_CACHE", "app.js,file_servlet,GZIP"};
  // A complete source and a fragment, an old source replaced.
  for (const std::string name : {"web.cpp", "web.c"}) {
    write_file(work + "/gen/" + name, "old\n");
    std::vector<std::string> command = {"--no-report", "--", "-o", "gen/" + name};
    command.insert(command.end(), args.begin(), args.end());
    run_result r = check(command);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_file(work + "/gen/" + name), pagestow_writes(args, name)) << name;
  }

  // A folder: the options after "--" hold the -o.
  run_result r = check({"--no-report", "web", "--", "-o", "gen/site.cpp", "-p", "ui_"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(read_file(work + "/gen/site.cpp"),
            pagestow_writes({"-r", "", "-p", "ui_", "-k", "-d", "web", "app.js,file_servlet,FLAG_CACHE",
                             "index.html,page_servlet"},
                            "site.cpp"));
  // Left where it was: no temporary file beside it.
  EXPECT_EQ(0, run_shell(work, "test \"$(ls gen)\" = \"$(printf 'site.cpp\\nweb.c\\nweb.cpp')\""));
}

TEST_F(CheckOutput, NothingWrittenWhenTheCheckFails) {
  write_file(work + "/web/form.html", "<textarea>one\n  two</textarea>\n");
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {"over the budget", {"--budget", "10", "--", "-o", "gen/web.cpp", "-d", "web", "app.js,file_servlet"}, 1},
      {"a warning", {"--", "-o", "gen/web.cpp", "-d", "web", "form.html,page_servlet"}, 1},
      {"a failed run", {"--", "-o", "gen/web.cpp", "-d", "web", "missing.html,page_servlet"}, 1},
      {"a folder with a warning", {"web", "--", "-o", "gen/web.cpp"}, 1},
      {"-o names an input", {"--", "-o", "web/app.js", "-d", "web", "app.js,file_servlet"}, 2},
  };
  for (const auto& c : cases) {
    write_file(work + "/gen/web.cpp", "old\n");
    run_result r = check(c.args);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out << r.err;
    EXPECT_EQ(read_file(work + "/gen/web.cpp"), "old\n") << c.what;
    EXPECT_EQ(read_file(work + "/web/app.js"), "let a = 1;\n") << c.what;
  }
  // --warn-only: the warning stays a warning, and the source is written.
  run_result r = check({"--warn-only", "--", "-o", "gen/web.cpp", "-d", "web", "form.html,page_servlet"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(read_file(work + "/gen/web.cpp"), pagestow_writes({"-d", "web", "form.html,page_servlet"}, "web.cpp"));

  // A path that cannot be written: the one line that says why.
  r = check({"--no-report", "--", "-o", "nowhere/web.cpp", "-d", "web", "app.js,file_servlet"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("pagestow-check: cannot write the source nowhere/web.cpp: "), std::string::npos) << r.out;
}

}  // namespace
