// What a page or a style sheet makes a browser load to show it: the URLs of
// scripts, pictures, frames, media, style sheets, icons, manifests and
// preloads, of CSS url() and @import, and where they lead on the site.
// Navigation (a href, form action) is no load.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helperlib/markup_tokens.h"

// How a file says what it loads.
enum class load_language { none, markup, css };

// The language of a resource from its name: markup for the pages of the table
// of resource kinds (HTML, XML, XSL), CSS for style sheets, none for the rest.
load_language load_language_of(std::string_view path);

// One URL that a file loads, as written.
struct page_load {
  std::size_t at = 0;    // the URL's first byte in the file
  std::string_view url;  // as written, blanks around it included
  const char* by = "";   // what loads it: "<img src>", "url()", "@import"
};

// The loads of a page's start tags, and of the CSS in its <style> elements and
// style attributes; base gets the href of its first <base> element (empty
// when there is none).
void markup_loads(std::string_view bytes, const markup_tokens& tokens, std::vector<page_load>& out,
                  std::string& base);

// The loads of CSS in bytes from..to: url(...) and @import "..." outside
// comments and strings.
void css_loads(std::string_view bytes, std::size_t from, std::size_t to, std::vector<page_load>& out);

// The path on the site that url reaches when written in a file served at
// the path from (as "/css/site.css"), as a browser resolves it: "../" and
// "./" taken, the query and the fragment dropped. None for what leaves the
// site or is no file: an absolute or protocol-relative URL, data:, a
// fragment or query alone, an empty URL, a template's placeholder ("{{x}}",
// "{@href}").
std::optional<std::string> site_path_of(std::string_view from, std::string_view url);
