// Unit tests of the reasons added to a failed run's fixed messages, on a small
// tree in a directory of the test's own: the output file's path, which the
// helper programs' runs never fail on, and the kinds the end-to-end tests
// leave out.
#include "helperlib/failure_reason.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "test_support.h"

namespace {

TEST(FailureReason, PathsOfTheOutputAndOfResources) {
  const std::string dir = make_temp_dir("failure-reason");
  ASSERT_FALSE(dir.empty());
  namespace fs = std::filesystem;
  fs::create_directory(dir + "/web");
  std::FILE* f = std::fopen((dir + "/web/Index.html").c_str(), "wb");
  EXPECT_NE(f, nullptr);
  if (f) std::fclose(f);

  const struct {
    failure_kind kind;
    std::string file;    // the resource, or the output of "outfile ... not open, exit"
    std::string reason;  // the directory's path written as <d>
  } cases[] = {
      {failure_kind::unknown, "<d>/nodir/web.c", "the folder <d>/nodir does not exist"},
      {failure_kind::unknown, "<d>/web", "<d>/web is a folder, and pagestow embeds files: give the folder as DIR "
                                       "(pagestow-serve DIR, pagestow-check DIR) or as DIRECTORY of the CMake "
                                       "function to embed every file in it"},
      {failure_kind::unknown, "<d>/web/Index.html/web.c", "<d>/web/Index.html is a file, not a folder"},
      {failure_kind::unknown, "<d>/WEB/web.c", "<d>/WEB is not there, but <d>/web is: the names differ only in case, and "
                                             "names are compared with their case"},
      {failure_kind::unknown, "<d>/web/web.c", ""},  // nothing in the way: not a reason the file system shows
      {failure_kind::missing_resource, "<d>/web/index.html", "<d>/web/index.html is not there, but <d>/web/Index.html is: "
                                                           "the names differ only in case, and names are compared "
                                                           "with their case"},
      {failure_kind::missing_resource, "<d>/web/Index.html", ""},
      {failure_kind::too_large, "<d>/web/index.html",
       "pagestow takes at most 9,999,999 bytes of one resource, and <d>/web/index.html comes to more than that once "
       "its include directives are expanded or it is compressed: leave it out with --exclude GLOB or a rules line "
       "\"GLOB -\" (EXCLUDE in CMake)"},
  };
  auto with_dir = [&](std::string text) {
    for (std::size_t at; (at = text.find("<d>")) != std::string::npos;) text.replace(at, 3, dir);
    return text;
  };
  for (const auto& c : cases) {
    failure_place place;
    place.kind = c.kind;
    std::string output = "pagestow 1.12\n";
    if (c.kind == failure_kind::unknown)
      output += "outfile " + with_dir(c.file) + " not open, exit";
    else
      place.file = with_dir(c.file);
    EXPECT_EQ(failure_reason(place, invocation{}, output), with_dir(c.reason)) << c.file;
  }
  fs::remove(dir + "/web/Index.html");
  fs::remove(dir + "/web");
  fs::remove(dir);
}

}  // namespace
