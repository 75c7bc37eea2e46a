#include "helperlib/content_type.h"

#include "pagestow/chars.h"

namespace {

struct content_type_entry {
  std::string_view extension;
  const char* type;
};

// No charset is sent: a page names its own (a <meta> element, an XML declaration).
constexpr content_type_entry content_types[] = {
    // pages and their parts
    {"html", "text/html"}, {"htm", "text/html"}, {"shtml", "text/html"},
    {"xml", "application/xml"}, {"xsl", "text/xsl"}, {"xslt", "text/xsl"},
    {"css", "text/css"}, {"js", "text/javascript"}, {"mjs", "text/javascript"},
    {"json", "application/json"}, {"map", "application/json"},  // a source map is JSON
    {"webmanifest", "application/manifest+json"}, {"wasm", "application/wasm"},
    // texts
    {"txt", "text/plain"}, {"md", "text/markdown"}, {"csv", "text/csv"},
    // images
    {"svg", "image/svg+xml"}, {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},
    {"gif", "image/gif"}, {"ico", "image/x-icon"}, {"webp", "image/webp"}, {"avif", "image/avif"},
    // fonts
    {"ttf", "font/ttf"}, {"otf", "font/otf"}, {"woff", "font/woff"}, {"woff2", "font/woff2"},
    // sound, video, documents
    {"oga", "audio/ogg"}, {"ogg", "audio/ogg"}, {"mp3", "audio/mpeg"}, {"mp4", "video/mp4"},
    {"webm", "video/webm"}, {"pdf", "application/pdf"},
};

}  // namespace

const char* content_type_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string_view extension = path.substr(dot + 1);
    for (const content_type_entry& entry : content_types)
      if (equal_ignoring_case(extension, entry.extension)) return entry.type;
  }
  return "application/octet-stream";
}
