// End-to-end tests of what a run may touch: parallel runs that share a
// temporary directory, an output that is also an include file, the link and
// permissions of an output that is replaced, and runs that end by a failure
// or an interrupt, which must leave nothing of theirs behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

const std::string banner = "pagestow 1.12\n";
const std::string euro = "\x80";

using names = std::vector<std::string>;
using clock_type = std::chrono::steady_clock;

void make_dirs(const std::string& path) {
  ASSERT_EQ(0, run_shell("/", "mkdir -p '" + path + "'")) << path;
}

// A style sheet of some kilobytes that differs for every i.
std::string style_sheet(int i) {
  std::string s;
  for (int line = 0; line < 200; line++)
    s += ".c" + std::to_string(i * 1000 + line) + " { color: #" + std::to_string(100 + i) + "; }\n";
  return s;
}

// Runs the programs together and waits for all of them.
std::vector<run_result> run_together(const std::string& cwd, const std::vector<std::vector<std::string>>& runs) {
  std::vector<started_run> started;
  for (const auto& args : runs) started.push_back(start_pagestow(cwd, args));
  std::vector<run_result> results;
  for (started_run& s : started) results.push_back(finish_run(s));
  return results;
}

TEST(Parallel, RunsSharingATemporaryDirectoryEmbedTheirOwnBytes) {
  scratch_dir dir;
  constexpr int count = 8;
  std::vector<std::string> expected;
  for (int i = 0; i < count; i++) {
    std::string site = "site" + std::to_string(i);
    make_dirs(dir / site);
    write_file(dir / (site + "/style.css"), style_sheet(i));
    // The same run made alone, with a temporary directory of its own.
    make_dirs(dir / ("alone" + std::to_string(i)));
    std::string alone = "alone" + std::to_string(i) + "/out.c";
    run_result r = run_pagestow(dir.path, {"-d", site, "-t", "alone" + std::to_string(i), "-o", alone,
                                           "style.css,f,GZIP", "-v"});
    ASSERT_EQ(0, r.status) << r.out;
    expected.push_back(read_file(dir / alone));
  }
  make_dirs(dir / "shared");
  // A run under Wine takes many times as long to start: fewer rounds keep the
  // test well inside its time limit.
  const int rounds = windows_program() ? 10 : 15;
  // A shared -t directory, and the default -t . in one working directory.
  for (const std::vector<std::string>& temp : {std::vector<std::string>{"-t", "shared"},
                                               std::vector<std::string>{}}) {
    SCOPED_TRACE(temp.empty() ? "-t ." : "-t shared");
    for (int round = 0; round < rounds; round++) {
      std::vector<std::vector<std::string>> runs;
      for (int i = 0; i < count; i++) {
        std::vector<std::string> args = {"-d", "site" + std::to_string(i), "-o",
                                         "out" + std::to_string(i) + ".c", "style.css,f,GZIP"};
        args.insert(args.end(), temp.begin(), temp.end());
        runs.push_back(args);
      }
      std::vector<run_result> results = run_together(dir.path, runs);
      for (int i = 0; i < count; i++) {
        ASSERT_EQ(0, results[i].status) << "round " << round << ", run " << i << ": " << results[i].out;
        ASSERT_EQ(expected[i], read_file(dir / ("out" + std::to_string(i) + ".c")))
            << "round " << round << ", run " << i;
      }
    }
  }
  EXPECT_EQ(names{}, list_dir(dir / "shared"));
  names listing = list_dir(dir.path);
  for (const std::string& name : listing)
    EXPECT_TRUE(name.rfind("site", 0) == 0 || name.rfind("alone", 0) == 0 || name.rfind("out", 0) == 0 ||
                name == "shared")
        << name;
}

TEST(OutputIsInput, IncludeFileNamedAsTheOutputIsRefusedAndKept) {
  scratch_dir dir;
  const std::string parts = "<!-- header\n<h1>Device</h1>\n-->\n";
  const std::string page = "<p>" + euro + "(g:parts.html:header)</p>";
  make_dirs(dir / "site");
  write_file(dir / "site/parts.html", parts);
  write_file(dir / "site/index.html", page);
  write_file(dir / "parts.html", parts);
  write_file(dir / "index.html", page);
  ASSERT_EQ(0, symlink("site/parts.html", (dir / "link.c").c_str()));
  ASSERT_EQ(0, link((dir / "site/parts.html").c_str(), (dir / "hard.c").c_str()));
  const names before = list_dir(dir.path), site_before = list_dir(dir / "site");

  struct refusal_case {
    const char* what;
    std::vector<std::string> args;
    std::string include;  // the include file the output names
  };
  const std::vector<refusal_case> cases = {
      {"a plain name", {"-o", "parts.html", "index.html,page"}, "parts.html"},
      {"through -d", {"-d", "site", "-o", "site/parts.html", "index.html,page"}, "site/parts.html"},
      {"through a symbolic link", {"-d", "site", "-o", "link.c", "index.html,page"}, "site/parts.html"},
      {"through a hard link", {"-d", "site", "-o", "hard.c", "index.html,page"}, "site/parts.html"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.what);
    run_result r = run_pagestow(dir.path, c.args);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(banner + "outfile " + c.args[c.args.size() - 2] + " is also an input file, exit", r.out);
    EXPECT_EQ(show(parts), show(read_file(dir / c.include)));
    EXPECT_EQ(before, list_dir(dir.path));
    EXPECT_EQ(site_before, list_dir(dir / "site"));
  }
}

TEST(OutputReplaced, LinkAndPermissionsAreKept) {
  if (windows_program())
    GTEST_SKIP() << "Windows keeps no permission bits: Windows.OutputThroughALinkReplacesTheTarget checks the link";
  scratch_dir dir;
  write_file(dir / "a.bin", "ab");
  make_dirs(dir / "gen");
  write_file(dir / "gen/real.c", "old");
  ASSERT_EQ(0, chmod((dir / "gen/real.c").c_str(), 0600));
  ASSERT_EQ(0, symlink("gen/real.c", (dir / "out.c").c_str()));
  write_file(dir / "plain.c", "old");
  ASSERT_EQ(0, chmod((dir / "plain.c").c_str(), 0640));
  const std::string generated = expected_block("file0", "a.bin", "s", "0", "0", "ab");

  ASSERT_EQ(0, run_pagestow(dir.path, {"a.bin,s"}).status);
  ASSERT_EQ(0, run_pagestow(dir.path, {"-o", "plain.c", "a.bin,s"}).status);
  ASSERT_EQ(0, run_pagestow(dir.path, {"-o", "new.c", "a.bin,s"}).status);

  struct stat st;
  ASSERT_EQ(0, lstat((dir / "out.c").c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  char target[64] = {};
  ASSERT_GT(readlink((dir / "out.c").c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ("gen/real.c", std::string(target));
  EXPECT_EQ(show(generated), show(read_file(dir / "gen/real.c")));
  ASSERT_EQ(0, stat((dir / "gen/real.c").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
  EXPECT_EQ(names{"real.c"}, list_dir(dir / "gen"));

  EXPECT_EQ(show(generated), show(read_file(dir / "plain.c")));
  ASSERT_EQ(0, stat((dir / "plain.c").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);

  // A new output gets the bits any newly created file gets.
  mode_t mask = umask(0);
  umask(mask);
  ASSERT_EQ(0, stat((dir / "new.c").c_str(), &st));
  EXPECT_EQ(0666u & ~mask, st.st_mode & 07777);
  EXPECT_EQ((names{"a.bin", "gen", "new.c", "out.c", "plain.c"}), list_dir(dir.path));
}

TEST(OutputReplaced, FailedRunLeavesNoOutputAndNoTemporaryFile) {
  scratch_dir dir;
  write_file(dir / "a.bin", "ab");
  make_dirs(dir / "gen");
  write_file(dir / "gen/web.c", "previous output");
  run_result r = run_pagestow(dir.path, {"-o", "gen/web.c", "a.bin,s", "missing.bin,s"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(banner + "file missing.bin not found, exit", r.out);
  EXPECT_EQ(names{}, list_dir(dir / "gen"));
  EXPECT_EQ((names{"a.bin", "gen"}), list_dir(dir.path));
}

// A run interrupted at a moment that a test can see: the output being written,
// or gzip running.
class Interrupt : public ::testing::Test {
 protected:
  void SetUp() override {
    make_dirs(work);
    make_dirs(bin);
    make_dirs(work + "/t");
    install_stand_in_gzip(bin, "slow-gzip");
  }

  // Waits up to 20 seconds for ready(); false when it never came.
  template <typename F>
  static bool wait_for(F ready) {
    auto end = clock_type::now() + std::chrono::seconds(20);
    while (!ready()) {
      if (clock_type::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // The file the output is written to until the run is complete.
  std::string temporary_output() const {
    for (const std::string& name : list_dir(work))
      if (name.rfind(".out.c.", 0) == 0) return work + "/" + name;
    return "";
  }

  // Sends the signal once ready() holds, then checks that the run ended by it
  // promptly and left the working directory as it was before the run.
  template <typename F>
  void interrupt(const std::vector<std::string>& args, int signal, F ready) {
    write_file(work + "/out.c", "previous output");
    names before = list_dir(work);
    before.erase(std::find(before.begin(), before.end(), "out.c"));
    started_run run = start_pagestow(work, args, bin);
    bool came = wait_for(ready);
    if (came) kill(run.pid, signal);
    auto sent = clock_type::now();
    run_result r = finish_run(run);
    ASSERT_TRUE(came) << "the moment to interrupt never came: " << r.out;
    EXPECT_LT(clock_type::now() - sent, std::chrono::seconds(5));
    if (windows_program()) {
      // Windows ends a console program on Ctrl-C with 0xC000013A; Wine passes on its low byte.
      EXPECT_EQ(0x3A, r.status);
    } else {
      EXPECT_EQ(signal, r.signal);
    }
    EXPECT_EQ(banner, r.out);
    EXPECT_EQ("", r.err);
    // Nothing that a process of the run could still be writing shows later.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(before, list_dir(work));
    EXPECT_EQ(names{}, list_dir(work + "/t"));
  }

  scratch_dir scratch;
  std::string work = scratch / "work";
  std::string bin = scratch / "bin";
};

TEST_F(Interrupt, WhileTheOutputIsWritten) {
  std::string big(9999999, '\0');
  for (std::size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>(i * 7 + i / 4093);
  write_file(work + "/big.bin", big);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // Wine ends a Windows program at once on SIGTERM and SIGHUP, as TerminateProcess
    // does; only SIGINT, which it turns into Ctrl-C, reaches the program.
    if (windows_program() && signal != SIGINT) continue;
    SCOPED_TRACE(strsignal(signal));
    // Several copies, so that the output is still being written when the
    // signal comes.
    interrupt({"big.bin,s", "big.bin,s", "big.bin,s", "big.bin,s", "big.bin,s"}, signal, [&] {
      std::string temp = temporary_output();
      struct stat st;
      return !temp.empty() && stat(temp.c_str(), &st) == 0 && st.st_size > (1 << 20);
    });
  }
}

TEST_F(Interrupt, WhileGzipRuns) {
  write_file(work + "/app.js", "app();\n");
  for (int signal : {SIGINT, SIGTERM}) {
    if (windows_program() && signal != SIGINT) continue;  // as above
    SCOPED_TRACE(strsignal(signal));
    std::remove((bin + "/gzip.started").c_str());
    // The stand-in takes a minute: a prompt end shows that it was stopped.
    interrupt({"-t", "t", "app.js,js,GZIP"}, signal,
              [&] { return file_exists(bin + "/gzip.started"); });
  }
}

}  // namespace
