// Unit tests of reading pagestow's progress lines.
#include "run_log.h"

#include <gtest/gtest.h>

namespace {

using groups = std::vector<std::vector<std::string>>;

// A directive is printed before the "read" line of its resource, so that line closes a group. Each
// case therefore expects one group more than it has such lines: the last holds directives with no
// finished read after them, as when b.html fails.
TEST(RunLog, GroupsTheIncludeFilesOfEachResource) {
  const struct {
    const char* what;
    std::string output;
    // Only the p1 names are kept. A name ends at the first " p2=": from "p1= a b  p2=x p2=y" comes
    // " a b ", with its own blanks.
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
  for (const auto& c : cases) EXPECT_EQ(includes_by_resource(c.output), c.expected) << c.what;
}

}  // namespace
