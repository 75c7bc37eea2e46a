#include "helperlib/content_type.h"

#include "pagestow/chars.h"

namespace {

struct content_type_entry {
  std::string_view extension;
  const char* type;
};

// No charset is sent: a page names its own (a <meta> element, an XML declaration).
constexpr content_type_entry content_types[] = {
    {"html", "text/html"},        {"htm", "text/html"},        {"css", "text/css"},
    {"js", "text/javascript"},    {"mjs", "text/javascript"},  {"json", "application/json"},
    {"xml", "application/xml"},   {"xsl", "text/xsl"},         {"xslt", "text/xsl"},
    {"txt", "text/plain"},        {"svg", "image/svg+xml"},    {"png", "image/png"},
    {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},      {"gif", "image/gif"},
    {"ico", "image/x-icon"},      {"webp", "image/webp"},      {"woff", "font/woff"},
    {"woff2", "font/woff2"},      {"wasm", "application/wasm"},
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
