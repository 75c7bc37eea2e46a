// The reader of generated sources that pagestow-serve and pagestow-check share,
// on what the built program writes: a few resources read back as the files'
// bytes, with the URLs, servlets and flags of the command line.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "helperlib/generated_reader.h"

namespace {

TEST(ReadBack, RealRunsGiveTheFilesAndTheCommandLine) {
  scratch_dir dir;
  write_file(dir / "a.bin", every_byte_value() + std::string(5000, '\x80'));
  write_file(dir / "empty.png", "");
  write_file(dir / "c.css", "body{}\n");
  for (const char* output : {"out.c", "web.cpp"}) {
    SCOPED_TRACE(output);
    run_result r = run_pagestow(dir.path, {"-o", output, "-p", "x_", "-r", "/ui", "-s", "file,F",
                                           "a.bin", "empty.png,img", "c.css,css,A|B"});
    ASSERT_EQ(r.status, 0) << r.out;
    generated_source source;
    ASSERT_EQ(read_generated(read_file(dir / output), source), "");
    ASSERT_EQ(source.resources.size(), 3u);
    EXPECT_EQ(source.framed, std::string(output) == "web.cpp");
    EXPECT_EQ(source.prefix, "x_");
    EXPECT_EQ(source.resources[0].bytes, read_file(dir / "a.bin"));
    EXPECT_EQ(source.resources[1].bytes, "");
    EXPECT_EQ(source.resources[2].bytes, "body{}\n");
    EXPECT_EQ(source.resources[0].url, "/ui/a.bin");
    EXPECT_EQ(source.resources[1].servlet, "img");
    EXPECT_EQ(source.resources[2].file_flags, "A|B");
    EXPECT_EQ(source.resources[2].servlet_flags, "F");
    EXPECT_EQ(source.resources[2].flags, "(A|B)|(F)");
  }
}

}  // namespace
