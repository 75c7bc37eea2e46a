// Fuzz target: the reader of generated sources. The first byte chooses:
//   even  the rest is read as a generated source; when it is accepted, the
//         emitter writes the same resources again and must give the same text
//         (a comma after a last value that compaction or a removed comment
//         left alone is the one form the emitter writes only then);
//   odd   the rest is cut into up to four resource contents at the byte 0xFF;
//         the emitter writes them with texts chosen by the second byte, and
//         the reader must give back every content, URL, servlet and flags.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pagestow/emit.h"
#include "pagestow/rules.h"
#include "helperlib/generated_reader.h"
#include "generated_text.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

using resource = emitted_resource;

void read_and_write_again(const std::string& text) {
  generated_source source;
  if (!read_generated(text, source).empty()) return;
  if (text.find(",\r\n};\r\n") != std::string::npos) return;
  run_settings s;
  s.output_path = source.framed ? "x.cpp" : "x.c";
  if (source.framed) s.include_header = std::string_view(source.include_header);
  s.symbol_prefix = source.prefix;
  s.keep_path = true;
  std::vector<resource> resources;
  for (const generated_resource& g : source.resources) {
    // A URL with a backslash has no name that gives it.
    if (g.url.find('\\') != std::string::npos) return;
    // The fields stand in the declaration as written, whichever split was read.
    resources.push_back({g.url, g.bytes, std::string_view(g.servlet), std::string_view(g.file_flags),
                         std::string_view(g.servlet_flags)});
  }
  check(generate(resources, s) == text);
}

const text texts[] = {text(), text(""), text("page_servlet"), text("FLAG_CACHE|GZIP"), text("f(1,2)")};
const char* const names[] = {"index.html", "a/b\\c d.css", "dir/", "", "q\"uote\".js", "x,y"};

void write_and_read_back(const unsigned char* data, std::size_t size) {
  if (size < 1) return;
  const unsigned char c = data[0];
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  run_settings s;
  s.output_path = c & 1 ? "web.cpp" : "web.c";
  s.symbol_prefix = c & 2 ? "ui_" : "";
  s.keep_path = c & 4;
  if (c & 8) s.url_root = std::string_view(c & 16 ? "/res" : "");
  std::vector<resource> resources;
  std::size_t start = 0;
  for (std::size_t k = 0; k < 4 && start <= rest.size(); ++k) {
    std::size_t end = rest.find('\xff', start);
    if (end == std::string::npos) end = rest.size();
    const unsigned char pick = static_cast<unsigned char>(c + 37 * k);
    resources.push_back({names[pick % 6], rest.substr(start, end - start), texts[pick % 5],
                         texts[(pick >> 3) % 5], texts[(pick >> 5) % 5]});
    start = end + 1;
  }
  generated_source source;
  check(read_generated(generate(resources, s), source).empty());
  check(source.resources.size() == resources.size());
  for (std::size_t k = 0; k < resources.size(); ++k) {
    const resource& r = resources[k];
    const generated_resource& g = source.resources[k];
    check(g.bytes == r.content);
    check(g.url == resource_url(r.name, s));
    check(g.servlet == std::string(r.servlet.value_or("0")));
    check(g.file_flags == std::string(r.file_flags.value_or("0")));
    check(g.servlet_flags == std::string(r.servlet_flags.value_or("0")));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  if (data[0] & 1) {
    write_and_read_back(data + 1, size - 1);
  } else {
    read_and_write_again(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  }
  return 0;
}
