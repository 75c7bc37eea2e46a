// Unit tests of reading a manifest back: both formats, and every way a file
// can fail to be one, with the message that names the place.
#include "pagestow-check/manifest.h"

#include <gtest/gtest.h>

namespace {

// Right in length and alphabet, so a case built on it fails for the field it spoils and not for
// its digest.
const std::string digest(64, 'a');

// embedded is pasted in as it is, so a case can pass -1, 1.5, 1e400 or a quoted "3". extra lands
// before the closing brace and has to bring its own leading comma. original_size is fixed at 10,
// which the checks of accepted manifests rely on.
std::string resource(const std::string& url, const std::string& embedded, const std::string& extra = "") {
  return "{\"url\": \"" + url + "\", \"original_size\": 10, \"embedded_size\": " + embedded + ", \"sha256\": \"" +
         digest + "\"" + extra + "}";
}

// A warning of a manifest, with one field given its value in place of the usual.
std::string warning(const std::string& changed) {
  // Each entry starts with its quoted key, which the loop below uses to find the one to replace.
  std::string fields[] = {"\"kind\": \"compacted-text\"", "\"file\": \"a.html\"", "\"line\": 3", "\"column\": 1",
                          "\"message\": \"m\"", "\"resource\": \"/a.html\""};
  std::string text;
  for (std::string& f : fields) {
    // Both texts are cut at their first colon, so only the keys are compared: "line": 4294967296
    // takes the place of "line": 3. An empty argument matches no key and gives the usual warning;
    // so does a key that is not in the list.
    if (f.substr(0, f.find(':')) == changed.substr(0, changed.find(':'))) f = changed;
    // text is empty only for the first field, which therefore gets the opening brace, and the
    // others a comma.
    text += (text.empty() ? "{" : ", ") + f;
  }
  return text + "}";
}

// The table runs the same checks over each accepted format; a null size and a warning with all its
// fields follow, as they need checks of their own.
TEST(Manifest, ReadsTheFormatWithoutTheFieldAndThisOne) {
  // The first case also has a totals field, which the parser does not look up: unknown fields are
  // no error.
  const struct {
    const char* what;
    std::string text;
    int format;
  } cases[] = {
      {"no format field", "{\"resources\": [" + resource("/a", "3") + "], \"totals\": {}}", 1},
      {"format 1", "{\"format\": 1, \"resources\": [" + resource("/a", "3") + "]}", 1},
      {"format 2", "{\"format\": 2, \"resources\": [" + resource("/a", "3", ", \"content_type\": \"text/html\"") + "]}", 2},
      {"format 3", "{\"format\": 3, \"resources\": [" + resource("/a", "3") + "], \"warnings\": []}", 3},
  };
  for (const auto& c : cases) {
    manifest m;
    EXPECT_EQ("", parse_manifest(c.text, "base.json", m)) << c.what;
    EXPECT_EQ(c.format, m.format) << c.what;
    // ASSERT and not EXPECT, because the lines below index the list and must not run on an empty
    // one.
    ASSERT_EQ(1u, m.resources.size()) << c.what;
    EXPECT_EQ("/a", m.resources[0].url);
    EXPECT_EQ(3u, m.resources[0].embedded_size);
    // Compared as an optional, so a size that was not read fails the check instead of being
    // dereferenced.
    EXPECT_EQ(std::optional<std::uintmax_t>(10), m.resources[0].original_size);
    // Before format 3 a manifest has no warnings, which is not none.
    EXPECT_EQ(c.format >= 3, m.warnings.has_value()) << c.what;
  }
  // Serves both parses below; a successful parse replaces the resources and the warnings of the
  // one before.
  manifest m;
  // A null original_size is accepted and leaves the optional empty, and 0 is a valid
  // embedded_size.
  EXPECT_EQ("", parse_manifest("{\"resources\": [{\"url\": \"/u\", \"original_size\": null, \"embedded_size\": 0, "
                               "\"sha256\": \"" + digest + "\"}]}", "b", m));
  EXPECT_FALSE(m.resources[0].original_size);
  // Has to end the test on failure, since m.warnings is dereferenced next and has a value only
  // once a format 3 manifest was read.
  ASSERT_EQ("", parse_manifest("{\"format\": 3, \"resources\": [], \"warnings\": [" + warning("") + "]}", "b", m));
  ASSERT_EQ(1u, m.warnings->size());
  const manifest_warning& w = (*m.warnings)[0];
  // All six fields in one text, each with a different value, so two fields swapped by the reader
  // would show.
  EXPECT_EQ("compacted-text a.html 3 1 m /a.html",
            w.kind + " " + w.file + " " + std::to_string(w.line) + " " + std::to_string(w.column) + " " + w.message + " " +
                w.resource);
}

// The whole message is compared, so the cases also fix the path to the bad value, such as
// resources[0].embedded_size, and which check speaks first. What follows "is not JSON: " is the
// JSON library's own wording and may change with it.
TEST(Manifest, RefusesWhatIsNotOneAndSaysWhere) {
  const std::string no = "base.json is not a manifest of pagestow-check: ";
  const struct {
    const char* what;
    std::string text;
    std::string message;
  } cases[] = {
      {"truncated", "{\"resources\": [" + resource("/a", "3").substr(0, 20),
       "base.json is not JSON: parse error at line 1, column 36: syntax error while parsing object key - invalid "
       "string: missing closing quote; last read: '\"origi'; expected string literal"},
      {"not JSON", "<html>\n", "base.json is not JSON: parse error at line 1, column 1: syntax error while parsing value - "
                               "invalid literal; last read: '<'"},
      {"empty", "", "base.json is not JSON: parse error at line 1, column 1: syntax error while parsing value - "
                    "unexpected end of input; expected '[', '{', or a literal"},
      {"an array", "[1, 2]", no + "the top is not an object"},
      {"nested deeply", std::string(100000, '[') + std::string(100000, ']'), no + "it nests deeper than 16 levels"},
      {"too many values",
       [] {
         // A million zeros and a last one, besides the object and the list, exceed the bound. It
         // strikes during the parse, so the message is not that resources[0] is no object.
         std::string t = "{\"resources\": [";
         for (int k = 0; k < 1000000; ++k) t += "0,";
         return t + "0]}";
       }(),
       no + "it holds more than 1000000 values"},
      {"another shape", "{\"name\": \"x\"}", no + "it has no list of resources"},
      {"resources not a list", "{\"resources\": {}}", no + "it has no list of resources"},
      {"a resource not an object", "{\"resources\": [3]}", no + "resources[0] is not an object"},
      {"no URL", "{\"resources\": [{\"embedded_size\": 1}]}", no + "resources[0].url is not a text"},
      {"size missing", "{\"resources\": [{\"url\": \"/a\"}]}", no + "resources[0].embedded_size is missing"},
      {"negative size", "{\"resources\": [" + resource("/a", "-1") + "]}",
       no + "resources[0].embedded_size is not a number of bytes"},
      {"fractional size", "{\"resources\": [" + resource("/a", "1.5") + "]}",
       no + "resources[0].embedded_size is not a number of bytes"},
      {"a huge number", "{\"resources\": [" + resource("/a", "18446744073709551615") + "]}",
       no + "resources[0].embedded_size is 18446744073709551615, more than any resource can be"},
      {"beyond 64 bits", "{\"resources\": [" + resource("/a", "1e400") + "]}",
       "base.json is not JSON: number overflow parsing '1e400'"},
      {"size as a text", "{\"resources\": [" + resource("/a", "\"3\"") + "]}",
       no + "resources[0].embedded_size is not a number of bytes"},
      {"bad digest", "{\"resources\": [{\"url\": \"/a\", \"original_size\": 1, \"embedded_size\": 1, \"sha256\": \"xyz\"}]}",
       no + "resources[0].sha256 is not a SHA-256 in hex"},
      {"duplicate URLs", "{\"resources\": [" + resource("/a", "1") + ", " + resource("/b", "1") + ", " + resource("/a", "2") + "]}",
       no + "the URL /a is there twice"},
      {"a newer format", "{\"format\": 4, \"resources\": []}",
       "base.json is a manifest of format 4, newer than this pagestow-check reads (1 to 3)"},
      {"format 3 without warnings", "{\"format\": 3, \"resources\": []}", no + "it has no list of warnings"},
      {"a warning not an object", "{\"format\": 3, \"resources\": [], \"warnings\": [\"w\"]}",
       no + "warnings[0] is not an object"},
      {"a warning without its kind", "{\"format\": 3, \"resources\": [], \"warnings\": [" + warning("\"kind\": 1") + "]}",
       no + "warnings[0].kind is not a text"},
      {"a line past any file", "{\"format\": 3, \"resources\": [], \"warnings\": [" + warning("\"line\": 4294967296") + "]}",
       no + "warnings[0].line is not a line or column"},
      {"a negative column", "{\"format\": 3, \"resources\": [], \"warnings\": [" + warning("\"column\": -1") + "]}",
       no + "warnings[0].column is not a line or column"},
      {"no resource", "{\"format\": 3, \"resources\": [], \"warnings\": [" + warning("\"resource\": null") + "]}",
       no + "warnings[0].resource is not a text"},
      {"format not a number", "{\"format\": \"2\", \"resources\": []}", no + "format is not a whole number"},
  };
  // A fresh manifest for each case, as a refused one may be left partly filled. The label is
  // printed with a failure, since the texts alone can be very long.
  for (const auto& c : cases) {
    manifest m;
    EXPECT_EQ(c.message, parse_manifest(c.text, "base.json", m)) << c.what;
  }
}

}  // namespace
