// Fuzz target: the hazard scans of pagestow-check and pagestow-serve over any
// page. Every directive, tag and load found lies inside the page, in order;
// the bodies of the sections they name keep the page's length and line ends;
// every warning names a line and column inside the page and a kind, and its
// listing is made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "helperlib/directive_hazards.h"
#include "helperlib/hazard_report.h"
#include "helperlib/hazards.h"
#include "helperlib/markup_tokens.h"
#include "helperlib/page_loads.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);

  std::vector<std::string> sections;
  std::size_t previous_end = 0;
  for (const directive_span& d : find_directives(page)) {
    check(d.start >= previous_end && d.start < d.end && d.end <= page.size());
    check(d.closed ? page[d.end - 1] == ')' : d.end == page.size());
    previous_end = d.end;
    if (d.closed) sections.push_back(d.section);
  }

  // Tags in order, each inside the page, its attributes inside it.
  const markup_tokens tokens = tokenize_markup(page);
  std::size_t previous_tag = 0;
  for (const markup_tag& t : tokens.tags) {
    check(t.start >= previous_tag && t.start < t.end && t.end <= t.text_end && t.text_end <= page.size());
    check(page[t.start] == '<' && page[t.end - 1] == '>');
    previous_tag = t.text_end;
    for (const markup_attribute* a = tokens.attribute_begin(t); a != tokens.attribute_end(t); ++a)
      check(a->name_at > t.start && a->value_at + a->value.size() < t.end);
  }

  // What the page loads, read as markup and as a style sheet, lies inside it;
  // a path it leads to begins with '/' and holds no "/./" or "/../".
  std::vector<page_load> loads;
  std::string base;
  markup_loads(page, tokens, loads, base);
  css_loads(page, 0, page.size(), loads);
  for (const page_load& l : loads) {
    check(l.at + l.url.size() <= page.size() && page.compare(l.at, l.url.size(), l.url) == 0);
    const std::optional<std::string> path = site_path_of("/ui/a/page.html", l.url);
    check(!path || ((*path)[0] == '/' && path->find("/./") == std::string::npos &&
                    path->find("/../") == std::string::npos));
  }

  const std::string bodies = section_bodies(page, sections);
  check(bodies.size() == page.size());
  for (std::size_t i = 0; i < page.size(); ++i)
    check(bodies[i] == page[i] || (bodies[i] == '\0' && page[i] != '\n' && page[i] != '\r'));

  // Include files are looked for in a folder that does not exist: none is read.
  const std::string nowhere = "/nonexistent/pagestow-fuzz";
  std::vector<hazard> found = scan_page(page, "p.html", nowhere);
  for (hazard& h : scan_page(bodies, "parts.html", nowhere)) found.push_back(std::move(h));
  int lines = 1;
  for (char c : page) lines += c == '\n';
  for (const hazard& h : found) {
    check(h.line >= 1 && h.line <= lines && h.column >= 1);
    check(h.source_line.size() + 1 >= static_cast<std::size_t>(h.column));
    check(!hazard_listing(h).empty() && !h.kind.empty());
  }
  return 0;
}
