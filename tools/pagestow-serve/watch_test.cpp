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

TEST(Watch, AnOldFileIsComparedBySizeAndTime) {
  scratch_dir dir;
  const std::string a = dir / "a.html";
  write_file(a, "aaaa");
  const fs::file_time_type old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(a, old);
  std::vector<file_state> states = take_states({a});
  ASSERT_FALSE(states[0].recent);
  write_file(a, "aaaaa");
  fs::last_write_time(a, old);
  EXPECT_TRUE(any_changed(states));  // the size
  states = take_states({a});
  fs::last_write_time(a, old + std::chrono::seconds(1));
  EXPECT_TRUE(any_changed(states));  // the time
}

}  // namespace
