// End-to-end tests of what a run may touch: parallel runs that share a
// temporary directory, an output that is also an include file, the link and
// permissions of an output that is replaced, and runs that end by a failure,
// an interrupt or SIGKILL, which must leave nothing of theirs at the output
// path and remove only the output that they replaced.
#include <fcntl.h>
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

const std::string euro = "\x80";

using names = std::vector<std::string>;
using clock_type = std::chrono::steady_clock;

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

// Waits up to 20 seconds for ready(); false when it never came.
template <typename F>
bool wait_until(F ready) {
  auto end = clock_type::now() + std::chrono::seconds(20);
  while (!ready()) {
    if (clock_type::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The temporary output of a run in dir, or the empty text.
std::string temporary_output_in(const std::string& dir) {
  for (const std::string& name : list_dir(dir))
    if (name.rfind(".pagestow-", 0) == 0) return dir + "/" + name;
  return "";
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

  // Sends the signal once ready() holds, then checks that the run ended by it
  // promptly and left the working directory as it was before the run.
  template <typename F>
  void interrupt(const std::vector<std::string>& args, int signal, F ready) {
    write_file(work + "/out.c", "previous output");
    names before = list_dir(work);
    before.erase(std::find(before.begin(), before.end(), "out.c"));
    started_run run = start_pagestow(work, args, bin);
    bool came = wait_until(ready);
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
      std::string temp = temporary_output_in(work);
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

// Several commands in flight at once: the interrupt ends every one of them
// and everything they started, and leaves none of their files.
TEST_F(Interrupt, WhileSeveralGzipsRun) {
  if (windows_program()) GTEST_SKIP() << "on Windows the commands run one at a time (doc/windows.md)";
  std::vector<std::string> args = {"-t", "t"};
  for (int i = 0; i < 8; i++) {
    std::string name = "a" + std::to_string(i) + ".js";
    write_file(work + "/" + name, "app" + std::to_string(i) + "();\n");
    args.push_back(name + ",js,GZIP");
  }
  std::size_t at_once = static_cast<std::size_t>(std::min(processors_available(), 3));
  std::string started = bin + "/gzip.started";
  auto pids = [&] {
    std::vector<int> all;
    if (!file_exists(started)) return all;
    std::string log = read_file(started);
    for (std::size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
      all.push_back(std::stoi(log.substr(at, end - at)));
    return all;
  };
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    std::remove(started.c_str());
    interrupt(args, signal, [&] { return pids().size() >= at_once; });
    // None of the stand-ins is still running (a zombie waits only for its reaper).
    for (int pid : pids()) {
      std::string stat_path = "/proc/" + std::to_string(pid) + "/stat";
      if (!file_exists(stat_path)) continue;
      std::string stat = read_file(stat_path);
      std::size_t paren = stat.rfind(')');
      ASSERT_NE(std::string::npos, paren);
      EXPECT_EQ('Z', stat[paren + 2]) << "process " << pid << " still runs";
    }
  }
}

// A run started with hangups ignored, as under nohup, keeps ignoring them: a
// SIGHUP while its gzip runs changes nothing, and the run ends as one that got
// none.
TEST_F(Interrupt, HangupIgnoredAtTheStartStaysIgnored) {
  if (windows_program()) GTEST_SKIP() << "hangups are POSIX signals";
  install_stand_in_gzip(bin, "gated-gzip");
  write_file(work + "/app.js", "app();\n");
  started_run run = start_pagestow_hangup_ignored(work, {"-t", "t", "-o", "out.c", "app.js,js,GZIP"}, bin);
  bool came = wait_until([&] { return file_exists(bin + "/gzip.started"); });
  if (came) kill(run.pid, SIGHUP);
  write_file(bin + "/open", "");
  run_result r = finish_run(run);
  ASSERT_TRUE(came) << "gzip never started: " << r.out;
  EXPECT_EQ(0, r.signal);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(banner, r.out);
  EXPECT_EQ((names{}), list_dir(work + "/t"));
  // The output of the same run without a hangup.
  run_result again = run_pagestow(work, {"-t", "t", "-o", "again.c", "app.js,js,GZIP"}, bin);
  ASSERT_EQ(0, again.status) << again.out;
  EXPECT_EQ(show(read_file(work + "/again.c")), show(read_file(work + "/out.c")));
}

// ---- The output path: nothing there before the final move, and a failure
// removes only the output the run began with.

// A resource that holds a run at its open until the test writes it: a FIFO.
void make_fifo(const std::string& path) { ASSERT_EQ(0, mkfifo(path.c_str(), 0644)) << path; }

// Lets a run that waits at the FIFO go on: the FIFO gives it the bytes.
void feed_fifo(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(fd, bytes.data(), bytes.size()));
  close(fd);
}

std::string link_text(const std::string& path) {
  char target[256] = {};
  ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
  return n < 0 ? "(not a link)" : std::string(target, static_cast<std::size_t>(n));
}

// Every path under dir, directories with a trailing '/', sorted.
names tree(const std::string& dir, const std::string& prefix = "") {
  names all;
  for (const std::string& name : list_dir(dir + "/" + prefix)) {
    std::string rel = prefix + name;
    struct stat st;
    if (lstat((dir + "/" + rel).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      all.push_back(rel + "/");
      for (const std::string& below : tree(dir, rel + "/")) all.push_back(below);
    } else {
      all.push_back(rel);
    }
  }
  std::sort(all.begin(), all.end());
  return all;
}

const std::string previous = "previous output\n";

TEST(Kill, OutputPathIsNeverPartial) {
  if (windows_program()) GTEST_SKIP() << "a FIFO input and SIGKILL are POSIX cases";
  const std::string small_block = expected_block("file0", "a.bin", "s", "0", "0", "ab");
  struct kill_case {
    const char* moment;
    std::vector<std::string> args;
    bool complete;  // the output is in place when the kill comes
  };
  const std::vector<kill_case> cases = {
      {"before the output's write: a resource is being opened", {"slow.bin,s", "a.bin,s"}, false},
      // Several copies, so that the output is still being written when the kill comes.
      {"during the output's write", {"big.bin,s", "big.bin,s", "big.bin,s", "big.bin,s", "big.bin,s"}, false},
      {"after the output's write", {"a.bin,s"}, true},
  };
  std::string big(9999999, '\0');
  for (std::size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>(i * 7 + i / 4093);
  for (const kill_case& c : cases) {
    for (bool with_previous : {false, true}) {
      SCOPED_TRACE(std::string(c.moment) + (with_previous ? ", with a previous output" : ", without one"));
      scratch_dir dir;
      write_file(dir / "a.bin", "ab");
      write_file(dir / "big.bin", big);
      make_fifo(dir / "slow.bin");
      if (with_previous) write_file(dir / "out.c", previous);
      started_run run = start_pagestow(dir.path, c.args);
      bool came = wait_until([&] {
        if (c.complete) return file_exists(dir / "out.c") && read_file(dir / "out.c") != previous;
        std::string temp = temporary_output_in(dir.path);
        struct stat st;
        if (temp.empty() || stat(temp.c_str(), &st) != 0) return false;
        return c.args[0] == "slow.bin,s" || st.st_size > (1 << 20);
      });
      kill(run.pid, SIGKILL);
      run_result r = finish_run(run);
      ASSERT_TRUE(came) << "the moment to kill never came: " << r.out;
      if (c.complete) {
        EXPECT_EQ(show(small_block), show(read_file(dir / "out.c")));
      } else if (with_previous) {
        EXPECT_EQ(previous, read_file(dir / "out.c"));
      } else {
        EXPECT_FALSE(file_exists(dir / "out.c"));
      }
      // At most the temporary output is left, beside the output.
      names left = list_dir(dir.path);
      std::string temp = temporary_output_in(dir.path);
      if (!temp.empty()) left.erase(std::find(left.begin(), left.end(), temp.substr(dir.path.size() + 1)));
      names expected = {"a.bin", "big.bin", "slow.bin"};
      if (with_previous || c.complete) expected.push_back("out.c");
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(expected, left);
    }
  }
}

TEST(TwoRuns, EarlierRunThatFailsLeavesTheLaterRunsOutput) {
  if (windows_program()) GTEST_SKIP() << "a FIFO input holds a POSIX run only";
  const std::string complete = expected_block("file0", "a.bin", "s", "0", "0", "ab");
  struct end_case {
    const char* how;
    std::vector<std::string> args;  // of the run that starts first and waits at slow.bin
    int signal;                     // sent while it waits, or 0: it is let go and fails
    std::string out;
  };
  const std::vector<end_case> cases = {
      {"by a failure", {"slow.bin,s", "missing.bin,s"}, 0, banner + "file missing.bin not found, exit"},
      {"by SIGTERM", {"slow.bin,s"}, SIGTERM, banner},
  };
  for (const end_case& c : cases) {
    for (bool with_previous : {false, true}) {
      SCOPED_TRACE(std::string(c.how) + (with_previous ? ", with a previous output" : ", without one"));
      scratch_dir dir;
      write_file(dir / "a.bin", "ab");
      make_fifo(dir / "slow.bin");
      if (with_previous) write_file(dir / "out.c", previous);
      started_run first = start_pagestow(dir.path, c.args);
      // Its temporary output shows before the run has registered it for removal
      // and before the banner leaves its buffer; the banner on its way out is
      // what shows that the run has come to the resources, to wait at slow.bin.
      ASSERT_TRUE(wait_for_output(first, banner)) << first.out;
      ASSERT_NE("", temporary_output_in(dir.path));
      // While it runs, nothing of it is at the output path.
      if (with_previous)
        EXPECT_EQ(previous, read_file(dir / "out.c"));
      else
        EXPECT_FALSE(file_exists(dir / "out.c"));

      run_result second = run_pagestow(dir.path, {"a.bin,s"});
      ASSERT_EQ(0, second.status) << second.out;
      if (c.signal)
        kill(first.pid, c.signal);
      else
        feed_fifo(dir / "slow.bin", "xy");
      run_result r = finish_run(first);

      if (c.signal) {
        EXPECT_EQ(c.signal, r.signal);
      } else {
        EXPECT_EQ(1, r.status);
      }
      EXPECT_EQ(c.out, r.out);
      EXPECT_EQ(show(complete), show(read_file(dir / "out.c")));
      EXPECT_EQ((names{"a.bin", "out.c", "slow.bin"}), list_dir(dir.path));
    }
  }
}

// The same on both systems, with the slow stand-in gzip in place of a FIFO:
// the earlier run is interrupted while its gzip runs.
TEST(TwoRuns, EarlierRunInterruptedWhileGzipRunsLeavesTheLaterRunsOutput) {
  const std::string complete = expected_block("file0", "a.bin", "s", "0", "0", "ab");
  for (bool with_previous : {false, true}) {
    SCOPED_TRACE(with_previous ? "with a previous output" : "without one");
    scratch_dir dir;
    std::string work = dir / "work", bin = dir / "bin";
    make_dirs(work + "/t");
    make_dirs(bin);
    install_stand_in_gzip(bin, "slow-gzip");
    write_file(work + "/a.bin", "ab");
    write_file(work + "/app.js", "app();\n");
    if (with_previous) write_file(work + "/out.c", previous);
    started_run first = start_pagestow(work, {"-t", "t", "app.js,js,GZIP"}, bin);
    bool came = wait_until([&] { return file_exists(bin + "/gzip.started"); });
    run_result second = run_pagestow(work, {"a.bin,s"});
    if (came) kill(first.pid, SIGINT);
    run_result r = finish_run(first);
    ASSERT_TRUE(came) << "gzip never started: " << r.out;
    ASSERT_EQ(0, second.status) << second.out;
    if (windows_program())
      EXPECT_EQ(0x3A, r.status);  // Ctrl-C's status, whose low byte Wine passes on
    else
      EXPECT_EQ(SIGINT, r.signal);
    EXPECT_EQ(banner, r.out);
    EXPECT_EQ(show(complete), show(read_file(work + "/out.c")));
    EXPECT_EQ((names{"a.bin", "app.js", "out.c", "t"}), list_dir(work));
  }
}

TEST(OutputPath, ThatCannotBeMadeFailsAtTheStartAndMakesNothing) {
  scratch_dir dir;
  write_file(dir / "a.bin", "ab");
  make_dirs(dir / "sub");
  struct path_case {
    const char* what;
    std::string output;
  };
  std::vector<path_case> cases = {
      {"an empty path", ""},
      {"a directory", "sub"},
      {"a missing directory", "nodir/out.c"},
      {"a missing directory named with a slash at the end", "new/"},
      {"a file on the way", "a.bin/out.c"},
  };
  if (!windows_program()) cases.push_back({"a name too long for the file system", std::string(256, 'n')});
  const names before = tree(dir.path);
  for (const path_case& c : cases) {
    SCOPED_TRACE(c.what);
    run_result r = run_pagestow(dir.path, {"-o", c.output, "a.bin,s"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(banner + "outfile " + c.output + " not open, exit", r.out);
    EXPECT_EQ(before, tree(dir.path));
  }
}

TEST(FinalMove, FailingMoveIsAWriteErrorAndLeavesNoTemporaryOutput) {
  if (windows_program()) GTEST_SKIP() << "a FIFO input holds a POSIX run only";
  for (bool with_previous : {false, true}) {
    SCOPED_TRACE(with_previous ? "with a previous output" : "without one");
    scratch_dir dir;
    make_fifo(dir / "slow.bin");
    if (with_previous) write_file(dir / "out.c", previous);
    started_run run = start_pagestow(dir.path, {"slow.bin,s"});
    ASSERT_TRUE(wait_until([&] { return !temporary_output_in(dir.path).empty(); }));
    // A directory that is not empty takes the output's place: no file can be
    // moved onto it. It is not the file the run began with, so it stays.
    std::remove((dir / "out.c").c_str());
    make_dirs(dir / "out.c");
    write_file(dir / "out.c/keep.txt", "keep");
    feed_fifo(dir / "slow.bin", "xy");
    run_result r = finish_run(run);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(banner + "outfile out.c write error, exit", r.out);
    EXPECT_EQ((names{"out.c/", "out.c/keep.txt", "slow.bin"}), tree(dir.path));
    EXPECT_EQ("keep", read_file(dir / "out.c/keep.txt"));
  }
}

TEST(OutputThroughLinks, TargetIsReplacedOrRemovedAndTheLinksStay) {
  if (windows_program())
    GTEST_SKIP() << "links are made here as POSIX links: Windows.OutputThroughALinkReplacesTheTarget covers Windows";
  struct link_case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // path, text of the link
    std::string output;                                        // -o
    std::string target;                                        // the file it replaces
  };
  const std::vector<link_case> cases = {
      {"a link to another folder", {{"out.c", "real/out.c"}}, "out.c", "real/out.c"},
      {"a relative link in another folder", {{"sub/link.c", "target.c"}}, "sub/link.c", "sub/target.c"},
      {"a chain of links", {{"sub/a.c", "b.c"}, {"sub/b.c", "../real/c.c"}}, "sub/a.c", "real/c.c"},
  };
  const std::string generated = expected_block("file0", "a.bin", "s", "0", "0", "ab");
  for (const link_case& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_dir dir;
    write_file(dir / "a.bin", "ab");
    make_dirs(dir / "sub");
    make_dirs(dir / "real");
    for (const auto& l : c.links) ASSERT_EQ(0, symlink(l.second.c_str(), (dir / l.first).c_str()));
    write_file(dir / c.target, previous);
    const names before = tree(dir.path);

    run_result ok = run_pagestow(dir.path, {"-o", c.output, "a.bin,s"});
    EXPECT_EQ(0, ok.status) << ok.out;
    EXPECT_EQ(show(generated), show(read_file(dir / c.target)));
    EXPECT_EQ(before, tree(dir.path));

    run_result failed = run_pagestow(dir.path, {"-o", c.output, "a.bin,s", "missing.bin,s"});
    EXPECT_EQ(1, failed.status);
    EXPECT_EQ(banner + "file missing.bin not found, exit", failed.out);
    EXPECT_FALSE(file_exists(dir / c.target));
    for (const auto& l : c.links) EXPECT_EQ(l.second, link_text(dir / l.first)) << l.first;
    names after = before;
    after.erase(std::find(after.begin(), after.end(), c.target));
    EXPECT_EQ(after, tree(dir.path));
  }
}

TEST(OutputIsInput, LinkToAResourceIsRefusedAndKept) {
  scratch_dir dir;
  const std::string page = "<p>page</p>";
  make_dirs(dir / "site");
  make_dirs(dir / "sub");
  write_file(dir / "site/index.html", page);
  ASSERT_EQ(0, symlink("site/index.html", (dir / "res.c").c_str()));
  ASSERT_EQ(0, symlink("../site/index.html", (dir / "sub/rel.c").c_str()));
  ASSERT_EQ(0, symlink("rel.c", (dir / "sub/chain.c").c_str()));
  const names before = tree(dir.path);
  for (const std::string output : {"res.c", "sub/rel.c", "sub/chain.c"}) {
    SCOPED_TRACE(output);
    run_result r = run_pagestow(dir.path, {"-d", "site", "-o", output, "index.html,page"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(banner + "outfile " + output + " is also an input file, exit", r.out);
    EXPECT_EQ(page, read_file(dir / "site/index.html"));
    EXPECT_EQ(before, tree(dir.path));
  }
}

TEST(OutputPath, LongNameWorks) {
  if (windows_program()) GTEST_SKIP() << "a Windows path holds at most 260 characters in all";
  scratch_dir dir;
  write_file(dir / "a.bin", "ab");
  const std::string name = std::string(248, 'o') + ".c";
  run_result r = run_pagestow(dir.path, {"-o", name, "a.bin,s"});
  EXPECT_EQ(0, r.status) << r.out;
  EXPECT_EQ(show(expected_block("file0", "a.bin", "s", "0", "0", "ab")), show(read_file(dir / name)));
  EXPECT_EQ((names{"a.bin", name}), list_dir(dir.path));
  r = run_pagestow(dir.path, {"-o", name, "a.bin,s", "missing.bin,s"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(banner + "file missing.bin not found, exit", r.out);
  EXPECT_EQ(names{"a.bin"}, list_dir(dir.path));
}

// Runs the program as a user who may not write where the test says: nobody
// when the suite runs as root, else the suite's own user. skip is set, with
// the reason, when no such run can be made.
class OtherUser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (windows_program()) GTEST_SKIP() << "Windows keeps no permission bits";
    // Every directory on the way must be open to the other user.
    ASSERT_EQ(0, chmod(scratch.path.c_str(), 0755));
    make_dirs(work);
    if (getuid() != 0) return;
    if (run_shell("/", "command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "no setpriv to run as nobody";
    ASSERT_EQ(0, run_shell("/", "chown 65534:65534 '" + work + "'"));
    if (run_shell(work, as_other_user() + " test -x '" + pagestow_path() + "' -a -w .") != 0)
      GTEST_SKIP() << "nobody cannot run " << pagestow_path() << " in " << work;
  }

  static std::string as_other_user() {
    return getuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups --" : "";
  }

  // Files the other user owns.
  void give(const std::string& path) {
    if (getuid() != 0) return;
    ASSERT_EQ(0, run_shell("/", "chown -h 65534:65534 '" + path + "'"));
  }

  run_result run(const std::vector<std::string>& args) {
    std::string line = as_other_user() + " '" + pagestow_path() + "'";
    for (const std::string& a : args) line += " '" + a + "'";
    run_result r;
    r.status = run_shell(work, line + " >'" + scratch.path + "/run.out' 2>'" + scratch.path + "/run.err'");
    r.out = read_file(scratch / "run.out");
    r.err = read_file(scratch / "run.err");
    return r;
  }

  scratch_dir scratch;
  std::string work = scratch / "work";
};

TEST_F(OtherUser, WritableOutputInAReadOnlyDirectory) {
  const std::string page = "<p>page</p>";
  const std::string generated = expected_block("file0", "a.html", "p", "0", "0", page);
  struct ro_case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string left;  // in rodir/o.c afterwards
  };
  const std::vector<ro_case> cases = {
      {"a failure keeps the output and says so",
       {"-o", "rodir/o.c", "a.html,p", "missing.html,p"},
       1,
       banner + "file missing.html not found, exit\noutfile rodir/o.c not removed",
       previous},
      {"a success writes it in place", {"-o", "rodir/o.c", "a.html,p"}, 0, banner, generated},
      {"a success through -t", {"-t", "t", "-o", "rodir/o.c", "a.html,p"}, 0, banner, generated},
      {"nowhere to write first", {"-t", "rodir", "-o", "rodir/o.c", "a.html,p"}, 1,
       banner + "outfile rodir/o.c not open, exit", previous},
  };
  for (const ro_case& c : cases) {
    SCOPED_TRACE(c.what);
    run_shell(work, "chmod -R u+w . && rm -rf ./*");
    write_file(work + "/a.html", page);
    make_dirs(work + "/rodir");
    make_dirs(work + "/t");
    give(work + "/t");
    write_file(work + "/rodir/o.c", previous);
    ASSERT_EQ(0, chmod((work + "/rodir/o.c").c_str(), 0666));
    ASSERT_EQ(0, chmod((work + "/rodir").c_str(), 0555));
    const names before = tree(work);
    run_result r = run(c.args);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(show(c.left), show(read_file(work + "/rodir/o.c")));
    EXPECT_EQ(before, tree(work));
    struct stat st;
    ASSERT_EQ(0, stat((work + "/rodir/o.c").c_str(), &st));
    EXPECT_EQ(0666u, st.st_mode & 07777);
  }
}

TEST_F(OtherUser, ReplacedOutputKeepsItsSpecialBits) {
  write_file(work + "/a.bin", "ab");
  give(work + "/a.bin");
  const std::string generated = expected_block("file0", "a.bin", "s", "0", "0", "ab");
  for (mode_t mode : {04755, 02755, 01644, 06711, 07777}) {
    SCOPED_TRACE(mode);
    std::string out = work + "/out.c";
    write_file(out, previous);
    give(out);
    ASSERT_EQ(0, chmod(out.c_str(), mode));
    run_result r = run({"a.bin,s"});
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ(show(generated), show(read_file(out)));
    struct stat st;
    ASSERT_EQ(0, stat(out.c_str(), &st));
    EXPECT_EQ(mode, st.st_mode & 07777);
    EXPECT_EQ((names{"a.bin", "out.c"}), list_dir(work));
  }
}

}  // namespace
