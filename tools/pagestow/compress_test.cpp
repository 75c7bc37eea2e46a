// Unit tests of the names of the compression stage: the temporary name, and
// which two temporary names must never be in flight at once.
#include "compress.h"

#include <gtest/gtest.h>

namespace {

TEST(TemporaryName, SlashesAndBackslashesBecomeUnderscores) {
  EXPECT_EQ("css_site.css", temporary_name("css/site.css"));
  EXPECT_EQ("dir_b.js", temporary_name("dir\\b.js"));
  EXPECT_EQ("_a__b_", temporary_name("/a/\\b\\"));
  EXPECT_EQ("a b:c.d", temporary_name("a b:c.d"));
  EXPECT_EQ("", temporary_name(""));
}

TEST(MayShareFiles, SameNameCompressedNameCaseAndBytesBeyondAscii) {
  struct row {
    const char* a;
    const char* b;
    bool shared;
  };
  const row rows[] = {
      {"a.js", "a.js", true},
      {"a.js", "a.js.gz", true},        // b is a's compressed file
      {"a.js.gz", "a.js", true},
      {"A.JS", "a.js", true},           // one file where case is ignored
      {"a.js.GZ", "A.js", true},
      {"\xC3\xA9.js", "e\xCC\x81.js", true},  // one file where names are normalised
      {"\xC3\xA9.js", "\xC3\xA8.css", true},
      {"a.js", "b.js", false},
      {"a.js", "a.js.gz.gz", false},
      {"a.js", "a.jsx", false},
      {"a.js", "a_js", false},
      {"\xC3\xA9.js", "e.js", false},
      {"", "", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.a) + " | " + r.b);
    EXPECT_EQ(r.shared, may_share_files(r.a, r.b));
    EXPECT_EQ(r.shared, may_share_files(r.b, r.a));
  }
}

}  // namespace
