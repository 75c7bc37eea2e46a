// Unit tests of telling that a watched file changed.
#include "pagestow-serve/watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "scratch_files.h"

namespace fs = std::filesystem;

namespace {

TEST(Watch, SeesEveryKindOfChange) {
  scratch_dir dir;
  const std::string a = dir / "a.html", gone = dir / "gone.html", later = dir / "later.html";
  write_file(a, "aaaa");
  write_file(gone, "x");
  std::vector<file_state> states = take_states({a, gone, later});
  EXPECT_FALSE(any_changed(states));

  // The same size and the same time: a recent file is compared by its bytes.
  const fs::file_time_type time = fs::last_write_time(a);
  write_file(a, "bbbb");
  fs::last_write_time(a, time);
  EXPECT_TRUE(any_changed(states));

  for (const char* what : {"removed", "created"}) {
    states = take_states({a, gone, later});
    if (std::string(what) == "removed") {
      fs::remove(gone);
    } else {
      write_file(later, "");
    }
    EXPECT_TRUE(any_changed(states)) << what;
  }
}

// An edit that keeps the size and puts the old time back, and another file
// of the same size and time renamed over the path: seen by the change time
// and by which file it is, also where the bytes are not compared (a file
// looked at more than a few seconds after its last change).
TEST(Watch, AnEditThatPutsTheOldTimeBackIsSeen) {
  scratch_dir dir;
  const std::string a = dir / "a.html", other = dir / "other.html";
  const fs::file_time_type old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const char* how : {"in place", "renamed over"}) {
    write_file(a, "aaaa");
    fs::last_write_time(a, old);
    std::vector<file_state> states = take_states({a});
    states[0].recent = false;  // as if taken seconds after the last change
    if (std::string(how) == "in place") {
      write_file(a, "bbbb");
      fs::last_write_time(a, old);
    } else {
      write_file(other, "bbbb");
      fs::last_write_time(other, old);
      fs::rename(other, a);
    }
    EXPECT_TRUE(any_changed(states)) << how;
  }
}

TEST(Watch, AnOldFileIsComparedBySizeAndTime) {
  scratch_dir dir;
  const std::string a = dir / "a.html";
  write_file(a, "aaaa");
  const fs::file_time_type old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(a, old);
  std::vector<file_state> states = take_states({a});
  states[0].recent = false;  // as if taken seconds after the last change
  write_file(a, "aaaaa");
  fs::last_write_time(a, old);
  EXPECT_TRUE(any_changed(states));  // the size
  states = take_states({a});
  fs::last_write_time(a, old + std::chrono::seconds(1));
  EXPECT_TRUE(any_changed(states));  // the time
}

}  // namespace

namespace {

// Which files find_changes names: an edited file by its path, one that came or
// went only as such, the others not at all.
TEST(Watch, NamesTheChangedFiles) {
  struct row {
    const char* what;
    std::vector<std::string> changed;
    bool appeared_or_gone;
  };
  const std::vector<row> rows = {
      {"nothing", {}, false},
      {"edited", {"a.html"}, false},
      {"two edited", {"a.html", "b.css"}, false},
      {"removed", {}, true},
      {"created", {}, true},
      {"edited and removed", {"a.html"}, true},
  };
  for (const row& r : rows) {
    scratch_dir dir;
    const std::string a = dir / "a.html", b = dir / "b.css", gone = dir / "gone.html", later = dir / "later.html";
    write_file(a, "aaaa");
    write_file(b, "bbbb");
    write_file(gone, "x");
    std::vector<file_state> states = take_states({a, b, gone, later});
    const std::string what = r.what;
    if (what.find("edited") != std::string::npos) write_file(a, "AAAA");
    if (what == "two edited") write_file(b, "bb");
    if (what.find("removed") != std::string::npos) fs::remove(gone);
    if (what == "created") write_file(later, "");
    file_changes changes = find_changes(states);
    std::vector<std::string> expected;
    for (const std::string& name : r.changed) expected.push_back(dir / name);
    EXPECT_EQ(changes.changed, expected) << what;
    EXPECT_EQ(changes.appeared_or_gone, r.appeared_or_gone) << what;
    EXPECT_EQ(changes.any(), r.appeared_or_gone || !r.changed.empty()) << what;
  }
}

}  // namespace
