// Unit tests of the Content-Type of a resource from its name.
#include "helperlib/content_type.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The table holds its own copy of the expected types instead of reading them from the resource
// kinds, so a changed or lost kind fails here.
TEST(ContentType, EveryKnownExtension) {
  const struct {
    const char* extension;
    const char* type;
  } rows[] = {
      {"html", "text/html"},         {"htm", "text/html"},
      {"shtml", "text/html"},        {"xml", "application/xml"},
      {"xsl", "text/xsl"},           {"xslt", "text/xsl"},
      {"css", "text/css"},           {"js", "text/javascript"},
      {"mjs", "text/javascript"},    {"json", "application/json"},
      {"map", "application/json"},   {"webmanifest", "application/manifest+json"},
      {"wasm", "application/wasm"},  {"txt", "text/plain"},
      {"md", "text/markdown"},       {"csv", "text/csv"},
      {"svg", "image/svg+xml"},      {"png", "image/png"},
      {"jpg", "image/jpeg"},         {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},          {"ico", "image/x-icon"},
      {"webp", "image/webp"},        {"avif", "image/avif"},
      {"ttf", "font/ttf"},           {"otf", "font/otf"},
      {"woff", "font/woff"},         {"woff2", "font/woff2"},
      {"oga", "audio/ogg"},          {"ogg", "audio/ogg"},
      {"mp3", "audio/mpeg"},         {"mp4", "video/mp4"},
      {"webm", "video/webm"},        {"pdf", "application/pdf"},
  };
  for (const auto& r : rows) {
    // The dot in the directory v1.2 must not be taken for the start of the extension: only the
    // last segment counts.
    const std::string name = std::string("/ui/v1.2/file.") + r.extension;
    EXPECT_STREQ(content_type_of(name), r.type) << name;
    std::string upper = name;
    // Only a to z move down by 32, as 'j' (106) to 'J' (74); digits, dots and slashes stay, so
    // file.woff2 becomes FILE.WOFF2.
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    EXPECT_STREQ(content_type_of(upper), r.type) << upper;
  }
}

// The near misses matter most: a known extension on a directory only (/ui.css/plain), one followed
// by a last dot (/a.html.), and one that is merely the start of a longer extension (/a.htmlx).
TEST(ContentType, NamesWithoutAKnownExtension) {
  for (const char* name : {"/firmware.bin", "/ui/v1.2/README", "/ui.css/plain", "/.", "", "/a.", "/a.html.", "/a.htmlx"})
    EXPECT_STREQ(content_type_of(name), "application/octet-stream") << name;
}

}  // namespace
