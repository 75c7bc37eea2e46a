// Unit tests of which warnings are new against a base build's.
#include "pagestow-check/warnings.h"

#include <gtest/gtest.h>

namespace {

// Column 1 and a resource made from the file name are enough here, as neither takes part in a
// warning's identity.
manifest_warning w(const std::string& kind, const std::string& file, int line, const std::string& message) {
  return {kind, file, line, 1, message, "/" + file};
}

// Each case changes one thing about a base warning: place and numbers must not make it new, while
// kind, file or wording must.
TEST(Warnings, NewAgainstTheBaseByKindFileAndMessageNotItsPlace) {
  const std::vector<manifest_warning> base = {
      w("compacted-text", "a.html", 3, "in the text of <pre> (line 2, column 1), x"),
      w("runaway-directive", "a.html", 9, "it takes the 40 bytes up to the ')' at line 12, column 6"),
  };
  // The last case adds a digit where there was none: "x" against "x1" becomes "x" against "x#",
  // which differs.
  const struct {
    const char* what;
    manifest_warning now;
    bool is_new;
  } cases[] = {
      {"the same", base[0], false},
      {"moved down by lines added above it", w("compacted-text", "a.html", 30, "in the text of <pre> (line 29, column 1), x"),
       false},
      {"its numbers changed", w("runaway-directive", "a.html", 9, "it takes the 4000 bytes up to the ')' at line 80, column 1"),
       false},
      {"another kind", w("compacted-attribute", "a.html", 3, "in the text of <pre> (line 2, column 1), x"), true},
      {"another file", w("compacted-text", "b.html", 3, "in the text of <pre> (line 2, column 1), x"), true},
      {"another message", w("compacted-text", "a.html", 3, "in the text of <textarea> (line 2, column 1), x"), true},
      {"digits made a word", w("compacted-text", "a.html", 3, "in the text of <pre> (line 2, column 1), x1"), true},
  };
  // Each case is its own call, so a base warning used up by one case is there again for the next.
  for (const auto& c : cases) EXPECT_EQ(std::vector<bool>{c.is_new}, new_warnings({c.now}, base)) << c.what;
  // One of an identity in the base: of two now, the second is the new one.
  EXPECT_EQ((std::vector<bool>{false, true, false}), new_warnings({base[0], base[0], base[1]}, base));
  // With an empty base nothing can be matched, so both are new.
  EXPECT_EQ((std::vector<bool>{true, true}), new_warnings({base[0], base[1]}, {}));
}

}  // namespace
