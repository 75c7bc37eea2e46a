// End-to-end tests of compression on several processors: the gzip commands of
// several resources run at once, and everything a user or a build tool sees is
// what the run on one processor, which takes one resource at a time, shows:
// standard output, exit status, the output and every file left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace {

const char* const real_gzip = "/usr/bin/gzip";
const std::string euro = "\xE2\x82\xAC";

using names = std::vector<std::string>;
using files = std::vector<std::pair<std::string, std::string>>;  // name under work/, bytes

// Every path under dir with its bytes ("<dir>" for a directory), so that two
// directories left by two runs can be compared whole.
std::map<std::string, std::string> snapshot(const std::string& dir, const std::string& prefix = "") {
  std::map<std::string, std::string> all;
  for (const std::string& name : list_dir(dir)) {
    std::string path = dir + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      all[prefix + name] = "<dir>";
      for (auto& entry : snapshot(path, prefix + name + "/")) all.insert(entry);
    } else {
      all[prefix + name] = read_file(path);
    }
  }
  return all;
}

// The same bytes, for a failure message that shows where two snapshots differ.
std::string listing(const std::map<std::string, std::string>& all) {
  std::string s;
  for (const auto& entry : all) s += entry.first + " (" + std::to_string(entry.second.size()) + " bytes)\n";
  return s;
}

struct outcome {
  run_result result;
  std::map<std::string, std::string> work;
  std::string gzip_events;
};

// Runs in work/ on fresh copies of the inputs, with a gzip from bin/ first on PATH.
class GzipQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    if (windows_program()) GTEST_SKIP() << "on Windows the commands run one at a time (doc/windows.md)";
    run_shell("/", "mkdir -p '" + work + "' '" + bin + "'");
  }

  void put_all(const files& inputs) {
    run_shell(work, "rm -rf ./* ./.[!.]*");
    std::remove((bin + "/gzip.log").c_str());
    std::remove((bin + "/gzip.events").c_str());
    for (const auto& f : inputs) {
      std::string path = work + "/" + f.first;
      run_shell("/", "mkdir -p \"$(dirname '" + path + "')\"");
      write_file(path, f.second);
    }
  }

  outcome run_on(bool one_processor, const files& inputs, const std::vector<std::string>& args) {
    put_all(inputs);
    outcome o;
    o.result = one_processor ? run_pagestow_on_one_processor(work, args, bin) : run_pagestow(work, args, bin);
    o.work = snapshot(work);
    std::string events = bin + "/gzip.events";
    if (file_exists(events)) o.gzip_events = read_file(events);
    return o;
  }

  // The run on every processor, after checking that it shows exactly what the
  // run on one shows.
  outcome run_both(const files& inputs, const std::vector<std::string>& args) {
    outcome one = run_on(true, inputs, args);
    outcome many = run_on(false, inputs, args);
    EXPECT_EQ(one.result.status, many.result.status);
    EXPECT_EQ(show(one.result.out), show(many.result.out));
    EXPECT_EQ("", many.result.err);
    EXPECT_EQ(listing(one.work), listing(many.work));
    EXPECT_TRUE(one.work == many.work) << "the files left differ in their bytes";
    return many;
  }

  scratch_dir scratch;
  std::string work = scratch / "work";
  std::string bin = scratch / "bin";
};

// Many resources, compressed or not, through the names, the flags, -s and
// metadata comments, small and large, and the include expansion's -v line.
files mixed_site() {
  files f;
  for (int i = 0; i < 40; i++) {
    std::string n = std::to_string(i);
    std::string text = "function f" + n + "() { return " + std::string(static_cast<std::size_t>(i * 97), 'x') + "; }\n";
    f.push_back({"web/js/s" + n + ".js", text});
    f.push_back({"web/img/i" + n + ".png", std::string(static_cast<std::size_t>(i + 1), static_cast<char>(i))});
  }
  f.push_back({"web/parts.html", "<!--top-->\n  <nav>parts</nav>\n<!--/top-->\n"});
  f.push_back({"web/index.html", "<!-- servlet page flags GZIP -->\n<body>\n    " + euro + "(g:parts.html:top)\n</body>\n"});
  f.push_back({"web/plain.html", "<p>\n    not compressed\n</p>\n"});
  f.push_back({"web/empty.txt", ""});
  f.push_back({"web/only.js", "<!-- servlet js flags GZIP -->\n"});
  std::string big;
  for (std::size_t i = 0; i < 3000000; i++) big += static_cast<char>((i * 131 + i / 7919) % 251);
  f.push_back({"web/big.bin", big});
  f.push_back({"web/large.bin", std::string(9000000, 'L')});
  return f;
}

std::vector<std::string> mixed_args() {
  std::vector<std::string> args = {"-v", "-o", "site.cpp", "-d", "web", "-t", "tmp"};
  for (int i = 0; i < 40; i++) {
    std::string n = std::to_string(i);
    args.push_back(i % 3 == 0 ? "js/s" + n + ".js,js" : "js/s" + n + ".js,js,GZIP");
    args.push_back("img/i" + n + ".png,img");
    if (i == 20) args.insert(args.end(), {"big.bin,bin,GZIP", "large.bin,bin", "index.html", "plain.html,page", "empty.txt,t", "only.js"});
  }
  args.insert(args.end(), {"-s", "more,GZIP", "js/s1.js", "js/s2.js", "img/i3.png"});
  return args;
}

TEST_F(GzipQueue, RealGzipGivesTheOneAtATimeOutput) {
  if (!file_exists(real_gzip)) GTEST_SKIP() << "no " << real_gzip;
  install_real_gzip(bin, real_gzip);
  files inputs = mixed_site();
  inputs.push_back({"tmp/.keep", ""});

  outcome many = run_both(inputs, mixed_args());

  EXPECT_EQ(0, many.result.status) << many.result.out;
  EXPECT_EQ((names{".keep"}), list_dir(work + "/tmp"));
  // The same bytes again, whatever finishes first this time.
  std::string first = many.work["site.cpp"];
  EXPECT_TRUE(first == run_on(false, inputs, mixed_args()).work["site.cpp"]) << "two runs differ";
}

// A stand-in that fails for one resource, chosen by its contents: the run
// stops there, with that resource's message last, nothing of the resources
// after it, and the files the run of one resource at a time leaves.
TEST_F(GzipQueue, OneFailingCommandAmongManyShowsAsTheRunThatStoppedThere) {
  install_stand_in_gzip(bin, "content-gzip");
  struct failing_case {
    const char* what;
    int failing;              // the resource whose command fails
    std::string temp_dir;     // -t
    std::string in_dir;       // where the resources lie, under work/
    std::string left;         // the file the failure leaves, under work/
  };
  const std::vector<failing_case> cases = {
      {"in the middle", 13, "t", "web", "t/s13.js"},
      {"the first", 0, "t", "web", "t/s0.js"},
      {"the last", 23, "t", "web", "t/s23.js"},
      // Each resource is at its own temporary path: every stage works in a
      // private directory, which a failure removes.
      {"in private directories", 13, ".", ".", ""},
  };
  for (const failing_case& c : cases) {
    SCOPED_TRACE(c.what);
    files inputs = {{"t/.keep", ""}};
    std::vector<std::string> args = {"-v", "-t", c.temp_dir, "-d", c.in_dir};
    for (int i = 0; i < 24; i++) {
      std::string n = std::to_string(i);
      // The first two are slow, so that later ones end first.
      std::string bytes = "v" + n + (i < 2 ? " SLOW" : "") + (i == c.failing ? " FAIL" : "");
      inputs.push_back({c.in_dir + "/s" + n + ".js", bytes});
      inputs.push_back({c.in_dir + "/p" + n + ".png", "png" + n});
      args.push_back("s" + n + ".js,js,GZIP");
      args.push_back("p" + n + ".png,img");
    }

    outcome many = run_both(inputs, args);

    EXPECT_EQ(1, many.result.status);
    std::string message = "Failed to open compress file s" + std::to_string(c.failing) + ".js\n";
    const std::string& out = many.result.out;
    ASSERT_GE(out.size(), message.size());
    EXPECT_EQ(message, out.substr(out.size() - message.size()));
    EXPECT_EQ(std::string::npos, out.find("s" + std::to_string(c.failing + 1) + ".js"));
    EXPECT_EQ(0u, many.work.count("out.c"));
    names expected_left = {".keep"};
    if (!c.left.empty()) {
      expected_left.push_back(c.left.substr(2));
      // The failing resource's own bytes, as gzip was given them.
      std::string n = std::to_string(c.failing);
      EXPECT_EQ("v" + n + (c.failing < 2 ? " SLOW" : "") + " FAIL", many.work[c.left]);
    }
    EXPECT_EQ(expected_left, list_dir(work + "/t"));
  }
}

// Early commands that are slow: the later ones end first, and yet every line
// comes in command-line order.
TEST_F(GzipQueue, SlowEarlyCommandsDoNotReorderTheLines) {
  install_stand_in_gzip(bin, "content-gzip");
  files inputs = {{"t/.keep", ""}};
  std::vector<std::string> args = {"-v", "-t", "t"};
  for (int i = 0; i < 20; i++) {
    std::string n = std::to_string(i);
    inputs.push_back({"a" + n + ".js", "<!-- servlet js flags GZIP -->\nv" + n + (i < 3 ? " SLOW" : "")});
    inputs.push_back({"b" + n + ".css", "c" + n});
    args.push_back("a" + n + ".js");
    args.push_back("b" + n + ".css,css");
  }

  outcome many = run_both(inputs, args);

  EXPECT_EQ(0, many.result.status) << many.result.out;
  EXPECT_NE(std::string::npos, many.result.out.find("a0.js servlet='js' flags='(GZIP)|()' from file\nread  b0.css"));
  if (processors_available() >= 2) {
    // Fast later commands ended before the slow first one.
    std::size_t first_done = many.gzip_events.find("done t/a0.js\n");
    ASSERT_NE(std::string::npos, first_done) << many.gzip_events;
    std::size_t later_done = std::string::npos;
    for (int i = 3; i < 20; i++)
      later_done = std::min(later_done, many.gzip_events.find("done t/a" + std::to_string(i) + ".js\n"));
    EXPECT_LT(later_done, first_done) << many.gzip_events;
  }
}

// A resource that cannot be read after compressed ones in flight: its failure
// is shown only when theirs have ended, and only when none of them failed.
TEST_F(GzipQueue, ReadingFailureAfterCommandsInFlight) {
  install_stand_in_gzip(bin, "content-gzip");
  struct reading_case {
    const char* what;
    std::string failing_content;  // the content of s3.js
    files extra;
    std::vector<std::string> extra_args;
    std::string message;
  };
  const std::string include_failure =
      "pagestow: page.html: cannot open file for <include>(g:missing.html:top)\n";
  const std::vector<reading_case> cases = {
      {"a missing include file, the commands before succeed", "v3",
       {{"page.html", "<p>" + euro + "(g:missing.html:top)</p>"}}, {"page.html,page"}, include_failure},
      {"a missing include file, a command before fails", "v3 FAIL",
       {{"page.html", "<p>" + euro + "(g:missing.html:top)</p>"}}, {"page.html,page"},
       "Failed to open compress file s3.js\n"},
      {"a missing resource, the commands before succeed", "v3", {}, {"missing.js,js"},
       "file missing.js not found, exit"},
      {"a missing resource, a command before fails", "v3 FAIL", {}, {"missing.js,js,GZIP"},
       "Failed to open compress file s3.js\n"},
      // The temporary file of a resource still in flight is not yet there for
      // a later resource or include file that names it: they find nothing, as
      // when each resource is finished before the next is read.
      {"a resource that names a temporary file in flight", "v3", {}, {"t/s0.js,js"},
       "file t/s0.js not found, exit"},
      {"an include file that is a temporary file in flight", "v3",
       {{"page.html", "<p>" + euro + "(g:t/s1.js:top)</p>"}}, {"page.html,page"},
       "pagestow: page.html: cannot open file for <include>(g:t/s1.js:top)\n"},
  };
  for (const reading_case& c : cases) {
    SCOPED_TRACE(c.what);
    files inputs = {{"t/.keep", ""}};
    std::vector<std::string> args = {"-v", "-t", "t"};
    for (int i = 0; i < 6; i++) {
      std::string n = std::to_string(i);
      inputs.push_back({"s" + n + ".js", i == 3 ? c.failing_content : "v" + n + (i < 2 ? " SLOW" : "")});
      args.push_back("s" + n + ".js,js,GZIP");
    }
    inputs.insert(inputs.end(), c.extra.begin(), c.extra.end());
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    args.push_back("s5.js,js,GZIP");

    outcome many = run_both(inputs, args);

    EXPECT_EQ(1, many.result.status);
    const std::string& out = many.result.out;
    ASSERT_GE(out.size(), c.message.size()) << out;
    EXPECT_EQ(show(c.message), show(out.substr(out.size() - c.message.size())));
    EXPECT_EQ(0u, many.work.count("out.c"));
  }
}

// Never more gzip commands at once than the processors the run may use. The
// stand-in's "start" and "done" lines lie inside the time each command holds
// its place, so the most between them is never above the number run at once.
TEST_F(GzipQueue, NoMoreCommandsAtOnceThanProcessors) {
  install_stand_in_gzip(bin, "content-gzip");
  for (int processors : {1, 2, 3}) {
    if (processors > processors_available()) break;
    SCOPED_TRACE(std::to_string(processors) + " processors");
    files inputs = {{"t/.keep", ""}};
    std::vector<std::string> args = {"-t", "t"};
    for (int i = 0; i < 2 * processors + 1; i++) {
      std::string n = std::to_string(i);
      inputs.push_back({"s" + n + ".js", "v" + n + " SLOW"});
      args.push_back("s" + n + ".js,js,GZIP");
    }
    put_all(inputs);
    run_result r = run_pagestow_on_processors(work, args, processors, bin);
    ASSERT_EQ(0, r.status) << r.out;
    const std::string events = read_file(bin + "/gzip.events");
    int running = 0, most = 0;
    for (std::size_t at = 0, end; (end = events.find('\n', at)) != std::string::npos; at = end + 1) {
      running += events.compare(at, 6, "start ") == 0 ? 1 : -1;
      most = std::max(most, running);
    }
    EXPECT_LE(most, processors) << events;
  }
}

// Two resources whose temporary files may be the same file: the second
// command starts only after the first one's file has been read back.
TEST_F(GzipQueue, ResourcesWithOneTemporaryPathTakeTurns) {
  install_stand_in_gzip(bin, "content-gzip");
  struct pair_case {
    const char* what;
    files inputs;
    std::vector<std::string> args;
    names temp_paths;  // as the stand-in sees them, in the order of the resources
  };
  const std::vector<pair_case> cases = {
      {"two names with one temporary name",
       {{"x/a.js", "first SLOW"}, {"x_a.js", "second"}},
       {"-t", "t", "x/a.js,js,GZIP", "x_a.js,js,GZIP"},
       {"t/x_a.js", "t/x_a.js"}},
      {"one file listed twice", {{"a.js", "twice SLOW"}}, {"-t", "t", "a.js,js,GZIP", "a.js,js,GZIP"},
       {"t/a.js", "t/a.js"}},
      {"a temporary name that is another's compressed name",
       {{"a.js", "plain SLOW"}, {"a.js.gz", "named .gz"}},
       {"-t", "t", "a.js,js,GZIP", "a.js.gz,gz,GZIP"},
       {"t/a.js", "t/a.js.gz"}},
      {"names that differ in case only",
       {{"A.js", "upper SLOW"}, {"a.js", "lower"}},
       {"-t", "t", "A.js,js,GZIP", "a.js,js,GZIP"},
       {"t/A.js", "t/a.js"}},
  };
  for (const pair_case& c : cases) {
    SCOPED_TRACE(c.what);
    files inputs = c.inputs;
    inputs.push_back({"t/.keep", ""});
    // Others between them run at once.
    std::vector<std::string> args = c.args;
    for (int i = 0; i < 4; i++) {
      inputs.push_back({"o" + std::to_string(i) + ".js", "other"});
      args.insert(args.begin() + 3, "o" + std::to_string(i) + ".js,js,GZIP");
    }

    outcome many = run_both(inputs, args);

    EXPECT_EQ(0, many.result.status) << many.result.out;
    EXPECT_EQ((names{".keep"}), list_dir(work + "/t"));
    const std::string& log = many.gzip_events;
    std::size_t first_done = log.find("done " + c.temp_paths[0] + "\n");
    std::size_t second_start = log.rfind("start " + c.temp_paths[1] + "\n");
    ASSERT_NE(std::string::npos, first_done) << log;
    ASSERT_NE(std::string::npos, second_start) << log;
    EXPECT_LT(first_done, second_start) << log;
  }
}

}  // namespace
