// Unit tests of reading a manifest back: both formats, and every way a file
// can fail to be one, with the message that names the place.
#include "pagestow-check/manifest.h"

#include <gtest/gtest.h>

namespace {

const std::string digest(64, 'a');

std::string resource(const std::string& url, const std::string& embedded, const std::string& extra = "") {
  return "{\"url\": \"" + url + "\", \"original_size\": 10, \"embedded_size\": " + embedded + ", \"sha256\": \"" +
         digest + "\"" + extra + "}";
}

TEST(Manifest, ReadsTheFormatWithoutTheFieldAndThisOne) {
  const struct {
    const char* what;
    std::string text;
    int format;
  } cases[] = {
      {"no format field", "{\"resources\": [" + resource("/a", "3") + "], \"totals\": {}}", 1},
      {"format 1", "{\"format\": 1, \"resources\": [" + resource("/a", "3") + "]}", 1},
      {"format 2", "{\"format\": 2, \"resources\": [" + resource("/a", "3", ", \"content_type\": \"text/html\"") + "]}", 2},
  };
  for (const auto& c : cases) {
    manifest m;
    EXPECT_EQ("", parse_manifest(c.text, "base.json", m)) << c.what;
    EXPECT_EQ(c.format, m.format) << c.what;
    ASSERT_EQ(1u, m.resources.size()) << c.what;
    EXPECT_EQ("/a", m.resources[0].url);
    EXPECT_EQ(3u, m.resources[0].embedded_size);
    EXPECT_EQ(std::optional<std::uintmax_t>(10), m.resources[0].original_size);
  }
  manifest m;
  EXPECT_EQ("", parse_manifest("{\"resources\": [{\"url\": \"/u\", \"original_size\": null, \"embedded_size\": 0, "
                               "\"sha256\": \"" + digest + "\"}]}", "b", m));
  EXPECT_FALSE(m.resources[0].original_size);
}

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
      {"a newer format", "{\"format\": 3, \"resources\": []}",
       "base.json is a manifest of format 3, newer than this pagestow-check reads (1 to 2)"},
      {"format not a number", "{\"format\": \"2\", \"resources\": []}", no + "format is not a whole number"},
  };
  for (const auto& c : cases) {
    manifest m;
    EXPECT_EQ(c.message, parse_manifest(c.text, "base.json", m)) << c.what;
  }
}

}  // namespace
