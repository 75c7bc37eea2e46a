// Unit tests of telling a request that no file changed without looking at each.
#include "pagestow-serve/change_notice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "scratch_files.h"

namespace fs = std::filesystem;

namespace {

// Every kind of edit ends the quiet at once, for one look; a folder that
// goes and comes back is watched again.
TEST(ChangeNotice, QuietUntilAnyEdit) {
  scratch_dir dir;
  make_dirs(dir / "sub");
  make_dirs(dir / "walked");
  const std::string a = dir / "a.html", b = dir / "sub/b.html", missing = dir / "missing.html";
  write_file(a, "aaaa");
  write_file(b, "bbbb");
  const std::vector<file_state> states = take_states({a, b, missing});
  change_notice notice;
  EXPECT_FALSE(notice.quiet(states, 1, {})) << "covered only now";
  if (!notice.quiet(states, 1, {})) GTEST_SKIP() << "this system tells of changes late or not at all";
  const fs::file_time_type old = fs::last_write_time(a);
  const struct {
    const char* what;
    std::function<void()> edit;
  } edits[] = {
      {"appended", [&] { write_file(a, "aaaaa"); }},
      {"the same size, the old time put back", [&] { write_file(a, "AAAAA"); fs::last_write_time(a, old); }},
      {"a file that was missing made", [&] { write_file(missing, ""); }},
      {"another file renamed over", [&] { write_file(dir / "other", "x"); fs::rename(dir / "other", b); }},
      {"removed", [&] { fs::remove(missing); }},
      {"its folder removed and made again", [&] {
         fs::remove_all(dir / "sub");
         make_dirs(dir / "sub");
         write_file(b, "b");
       }},
      {"written in the folder made again", [&] { write_file(b, "bb"); }},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.what);
    e.edit();
    EXPECT_FALSE(notice.quiet(states, 1, {}));
    EXPECT_TRUE(notice.quiet(states, 1, {}));
  }
  // A folder asked for besides the files' own.
  EXPECT_FALSE(notice.quiet(states, 1, {dir / "walked"}));
  EXPECT_TRUE(notice.quiet(states, 1, {dir / "walked"}));
  write_file(dir / "walked/new.html", "");
  EXPECT_FALSE(notice.quiet(states, 1, {dir / "walked"}));
}

// A file whose bytes can change without a notice in its folder is never
// taken as quiet: a link (its target is elsewhere), a file with a second name,
// a folder reached through a link (the link may be pointed elsewhere).
TEST(ChangeNotice, NeverQuietForWhatItCannotCover) {
  scratch_dir dir;
  make_dirs(dir / "real");
  write_file(dir / "real/a.html", "a");
  write_file(dir / "real/b.html", "b");
  write_file(dir / "plain.html", "p");
  fs::create_symlink(dir / "real/a.html", dir / "link.html");
  fs::create_hard_link(dir / "real/b.html", dir / "second.html");
  fs::create_directory_symlink(dir / "real", dir / "linked");
  {
    change_notice notice;
    const std::vector<file_state> plain = take_states({dir / "plain.html"});
    notice.quiet(plain, 1, {});
    if (!notice.quiet(plain, 1, {})) GTEST_SKIP() << "this system tells of changes late or not at all";
  }
  for (const char* name : {"link.html", "second.html", "linked/a.html"}) {
    SCOPED_TRACE(name);
    change_notice notice;
    const std::vector<file_state> states = take_states({dir / "plain.html", dir / name});
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(notice.quiet(states, 1, {}));
  }
}

}  // namespace
