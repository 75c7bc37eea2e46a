// Unit tests of the private directory of a helper program's runs: what its
// removal takes and leaves, links inside it and in its place, and the check
// before each run.
#include "helperlib/private_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "scratch_files.h"

namespace fs = std::filesystem;

namespace {

// The one private directory made in parent.
std::string only_private_dir(const std::string& parent) {
  std::string found;
  for (const std::string& name : list_dir(parent))
    if (name.compare(0, 9, "pagestow-") == 0) found = parent + "/" + name;
  return found;
}

TEST(PrivateDir, RemovesWhatItHoldsAndLinksAsLinks) {
  scratch_dir scratch;
  make_dirs(scratch / "victim/inner");
  write_file(scratch / "victim/keep", "keep");
  write_file(scratch / "victim/inner/keep", "keep");

  private_dir dir;
  ASSERT_TRUE(dir.make(scratch.path));
  ASSERT_EQ(dir.ready("tmp"), "");
  const std::string d = dir.path();
  EXPECT_EQ(d, only_private_dir(scratch.path));
  write_file(d + "/site.c", "output");
  write_file(d + "/tmp/page.html", "gzip's file");
  make_dirs(d + "/a/b/c");
  write_file(d + "/a/b/c/deep", "x");
  fs::create_directory_symlink(scratch / "victim", d + "/linked-dir");
  fs::create_directory_symlink(scratch / "victim/inner", d + "/tmp/linked-inner");
  fs::create_symlink(scratch / "victim/keep", d + "/linked-file");

  dir.remove();
  EXPECT_EQ(list_dir(scratch.path), std::vector<std::string>{"victim"});
  EXPECT_EQ(list_dir(scratch / "victim"), (std::vector<std::string>{"inner", "keep"}));
  EXPECT_EQ(read_file(scratch / "victim/keep"), "keep");
  EXPECT_EQ(read_file(scratch / "victim/inner/keep"), "keep");
  // Once removed, no run is ready, and a second removal does nothing.
  EXPECT_EQ(dir.ready("tmp"), "the program is stopping");
  dir.remove();
}

TEST(PrivateDir, ItsPathTakenOverOrEmptied) {
  enum class change { removed, linked, other_dir, tmp_linked };
  const struct {
    const char* what;
    change how;
    bool refused;  // ready() refuses every later run
  } cases[] = {
      {"the directory removed: made again", change::removed, false},
      {"a link to another directory in its place", change::linked, true},
      {"another directory in its place", change::other_dir, true},
      {"its tmp replaced by a link: a directory again", change::tmp_linked, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_dir scratch;
    make_dirs(scratch / "victim");
    write_file(scratch / "victim/site.c", "keep");
    private_dir dir;
    ASSERT_TRUE(dir.make(scratch.path));
    ASSERT_EQ(dir.ready("tmp"), "");
    const std::string d = dir.path();
    write_file(d + "/site.c", "output");
    switch (c.how) {
      case change::removed:
        // What it holds, by name: the output and the temporary folder.
        fs::remove(d + "/site.c");
        fs::remove(d + "/tmp");
        fs::remove(d);
        ASSERT_FALSE(fs::exists(d));
        break;
      case change::linked:
        fs::rename(d, scratch / "moved");
        fs::create_directory_symlink(scratch / "victim", d);
        break;
      case change::other_dir:
        fs::rename(d, scratch / "moved");
        make_dirs(d);
        write_file(d + "/theirs", "theirs");
        break;
      case change::tmp_linked:
        fs::remove(d + "/tmp");
        fs::create_directory_symlink(scratch / "victim", d + "/tmp");
        break;
    }
    const std::string message = dir.ready("tmp");
    if (c.refused) {
      EXPECT_EQ(message, "the temporary directory " + d + " was replaced; nothing is written there");
    } else {
      EXPECT_EQ(message, "");
      EXPECT_TRUE(fs::is_directory(fs::symlink_status(d + "/tmp")));
    }
    dir.remove();
    EXPECT_EQ(list_dir(scratch / "victim"), std::vector<std::string>{"site.c"});
    EXPECT_EQ(read_file(scratch / "victim/site.c"), "keep");
    if (c.how == change::other_dir) {
      // Not its own: left as it is.
      EXPECT_EQ(read_file(d + "/theirs"), "theirs");
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(d)));
    }
    // The directory moved away was emptied through what the object held.
    if (c.how == change::linked || c.how == change::other_dir) {
      EXPECT_EQ(list_dir(scratch / "moved"), std::vector<std::string>{});
    }
  }
}

}  // namespace
