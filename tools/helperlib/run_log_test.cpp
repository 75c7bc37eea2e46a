// Unit tests of reading pagestow's progress lines.
#include "helperlib/run_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace {

using groups = std::vector<std::vector<std::string>>;

// Each case pins one rule of the scan. The name " a b " ends at the first " p2=", so its own
// blanks stay and the second " p2=" is ignored. In the last case "read  " occurs three times, but
// only the one after "\n\r" opens a group: the others follow '=' and a blank.
TEST(RunLog, GroupsTheIncludeFilesOfEachResource) {
  const struct {
    const char* what;
    std::string output;
    groups expected;
  } cases[] = {
      {"no resources", "pagestow 1.12\nwrite: out.c\n", {{}}},
      {"two resources, the first with two directives",
       "pagestow 1.12\n\n\rfunction 'g' p1=parts.html p2=head\n\r\n\rfunction 'GREP' p1=sub/p q.html p2=foot\n\r"
       "read  index.html (120 bytes)\nindex.html servlet='page' flags='(0)|(0)' from args\n"
       "read  app.js (9 bytes)\napp.js servlet='js' flags='(0)|(0)' from args\nwrite: out.c\n",
       {{"parts.html", "sub/p q.html"}, {}, {}}},
      {"a file named as written, blanks and colons' neighbours included",
       "pagestow 1.12\n\n\rfunction 'g' p1= a b  p2=x p2=y\n\rread  a.html (1 bytes)\n", {{" a b "}, {}}},
      {"a failed read keeps the directives read so far",
       "pagestow 1.12\nread  a.txt (1 bytes)\na.txt servlet='s' flags='(0)|(0)' from args\n"
       "\n\rfunction 'g' p1=missing.html p2=x\n\rpagestow: b.html: cannot open file for <include>(g:missing.html:x)",
       {{}, {"missing.html"}}},
      {"\"read\" inside a line does not start a resource",
       "pagestow 1.12\n\n\rfunction 'g' p1=x.html p2=read  \n\rread  already read  .html (3 bytes)\n", {{"x.html"}, {}}},
  };
  // The groups are compared whole, so an empty group that is lacking or left over fails too; what
  // names the case.
  for (const auto& c : cases) EXPECT_EQ(includes_by_resource(c.output), c.expected) << c.what;
}

// Binary mode keeps every "\n\r" as it was written, which the scan depends on. A file that cannot
// be opened gives an empty string, not an error.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sample log that the readers of the CMake function and the Make snippet
// are held against: the same include files, each once, in order.
TEST(RunLog, ReadsTheSharedSampleLog) {
  const std::string log = file_bytes(PAGESTOW_RUN_LOG_DIR "/sample.log");
  std::istringstream expected_lines(file_bytes(PAGESTOW_RUN_LOG_DIR "/includes.txt"));
  std::vector<std::string> expected;
  // getline drops the line feed, so each line of the list is one file name, blanks included.
  for (std::string line; std::getline(expected_lines, line);) expected.push_back(line);
  // An unreadable list would be empty and could match a log in which nothing was found, so the
  // test stops here.
  ASSERT_FALSE(expected.empty());

  const groups found = includes_by_resource(log);
  std::vector<std::string> files;
  // The log may name a file for several resources. Only its first insertion succeeds, so a, b, a
  // becomes a, b and the order of first use is kept.
  std::set<std::string> seen;
  for (const auto& group : found)
    for (const std::string& file : group)
      if (seen.insert(file).second) files.push_back(file);
  EXPECT_EQ(files, expected);
  // One group per resource read, and the empty one after the last. A "read"
  // line follows a line feed, or the "\n\r" of a directive.
  std::size_t reads = 0;
  // Counts the "read" lines without the function under test, so that a fault in its grouping
  // cannot hide itself. The check of at comes first because log[at - 1] needs a byte before the
  // match.
  for (std::size_t at = log.find("read  "); at != std::string::npos; at = log.find("read  ", at + 1))
    if (at > 0 && (log[at - 1] == '\n' || log[at - 1] == '\r')) reads++;
  // The function starts with one group before any "read" line, hence the one more.
  EXPECT_EQ(found.size(), reads + 1);
}

// The number of "read" lines is the index of the entry named: none gives a.html, one gives b.css.
// The directive printed for the second resource adds to a group but opens none, so it does not
// move the index. With all three read the index equals the number of entries, and no name is
// added.
TEST(RunLog, TimeoutNamesTheResourceAfterTheLastOneRead) {
  const invocation call = make_invocation({"a.html", "b.css,file", "c.js,file"}, "work");
  const std::string banner = "pagestow 1.12\n";
  const std::string read_a = "read  a.html (3 bytes)\na.html servlet='' flags='()|()' from file\n";
  const std::string read_b = "read  b.css (1 bytes)\nb.css servlet='file' flags='(0)|(0)' from args\n";
  const struct {
    const char* what;
    std::string output;
    std::string expected;
  } cases[] = {
      {"nothing printed yet", "", "it did not finish within 7 s; it was reading a.html"},
      {"the banner only", banner, "it did not finish within 7 s; it was reading a.html"},
      {"in a directive of the second", banner + read_a + "\n\rfunction 'g' p1=p.html p2=x\n\r",
       "it did not finish within 7 s; it was reading b.css"},
      {"the third", banner + read_a + read_b, "it did not finish within 7 s; it was reading c.js"},
      {"every one read", banner + read_a + read_b + "read  c.js (1 bytes)\n", "it did not finish within 7 s"},
  };
  for (const auto& c : cases) EXPECT_EQ(timeout_text(c.output, call, 7), c.expected) << c.what;
}

}  // namespace
