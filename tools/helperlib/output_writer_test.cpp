// The writer of a helper's output file, on regular files: the text in place,
// the permission bits kept, nothing left beside it, a link kept and its target
// written, the same text left untouched when asked, the reason of a failure,
// and a stop (the stop tests stop the check in the middle of a write).
#include "helperlib/output_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "scratch_files.h"

namespace fs = std::filesystem;

TEST(WriteOutput, ARegularFileIsReplacedWhole) {
  scratch_dir scratch;
  writes_in_flight writes;
  const std::string out = scratch / "out.json";
  EXPECT_EQ("", write_output(writes, out, "new\n"));
  EXPECT_EQ("new\n", read_file(out));
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ("", write_output(writes, out, "newer\n"));
  EXPECT_EQ("newer\n", read_file(out));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
            fs::status(out).permissions() & fs::perms::all);
  EXPECT_EQ(std::vector<std::string>{"out.json"}, list_dir(scratch.path));  // no temporary file left

  // The same text, when asked, leaves the file itself alone.
  fs::last_write_time(out, fs::file_time_type());
  EXPECT_EQ("", write_output(writes, out, "newer\n", true));
  EXPECT_EQ(fs::file_time_type(), fs::last_write_time(out));
  EXPECT_EQ("", write_output(writes, out, "newer\n"));
  EXPECT_NE(fs::file_time_type(), fs::last_write_time(out));

  EXPECT_EQ(scratch / "none/x.json" + ": No such file or directory", write_output(writes, scratch / "none/x.json", "x"));
}

TEST(WriteOutput, ThroughALinkItsTargetIsWritten) {
  scratch_dir scratch;
  writes_in_flight writes;
  make_dirs(scratch / "real");
  write_file(scratch / "real/out.md", "old\n");
  std::error_code ec;
  fs::create_symlink("real/out.md", scratch / "link.md", ec);
  if (ec) GTEST_SKIP() << "no symbolic link can be made here: " << ec.message();
  EXPECT_EQ("", write_output(writes, scratch / "link.md", "new\n"));
  EXPECT_TRUE(fs::is_symlink(scratch / "link.md"));
  EXPECT_EQ("new\n", read_file(scratch / "real/out.md"));
  EXPECT_EQ(std::vector<std::string>{"out.md"}, list_dir(scratch / "real"));
}

TEST(WriteOutput, AStopRemovesTheFileInFlightAndWritesNoMore) {
  scratch_dir scratch;
  writes_in_flight writes;
  write_file(scratch / "out.json", "old\n");
  write_file(scratch / ".pagestow-inflight", "half");
  writes.temporaries.push_back(scratch / ".pagestow-inflight");
  writes.stop();
  EXPECT_EQ(scratch / "out.json" + ": the program is stopping", write_output(writes, scratch / "out.json", "new\n"));
  EXPECT_EQ("old\n", read_file(scratch / "out.json"));
  EXPECT_EQ(std::vector<std::string>{"out.json"}, list_dir(scratch.path));
}
