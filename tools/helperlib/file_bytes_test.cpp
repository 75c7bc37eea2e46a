// The bounded read of a path a page or a user names: the limit and what lies
// past it, whatever the file's size, and a folder refused with its reason.
#include "helperlib/file_bytes.h"

#include <gtest/gtest.h>

#include "scratch_files.h"

TEST(ReadRegularFile, KeepsAtMostTheLimitAndTellsWhetherMoreIsThere) {
  scratch_dir scratch;
  // Sizes around the block the read takes at a time.
  for (std::size_t size : {std::size_t(0), std::size_t(5), std::size_t(65536), std::size_t(65537)}) {
    const std::string bytes(size, 'x');
    write_file(scratch / "f", bytes);
    for (std::size_t limit : {std::size_t(0), size, size + 1, size ? size - 1 : 0}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, limit " + std::to_string(limit));
      std::string got;
      bool cut = true;
      EXPECT_EQ("", read_regular_file(scratch / "f", got, limit, &cut));
      EXPECT_EQ(bytes.substr(0, limit), got);
      EXPECT_EQ(size > limit, cut);
    }
  }
}

TEST(ReadRegularFile, RefusesWhatIsNoFile) {
  scratch_dir scratch;
  make_dirs(scratch / "folder");
  std::string got = "old";
  EXPECT_EQ(scratch / "folder" + ": it is a folder, not a file", read_regular_file(scratch / "folder", got));
  EXPECT_EQ("", got);
  EXPECT_FALSE(read_file(scratch / "none", got));
}
