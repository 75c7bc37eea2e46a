/*
 * Decides from names and flags alone how a resource is treated and under which URL it is
 * registered. Nothing here opens a file or keeps state, so equal arguments give equal answers.
 */
#include "pagestow/rules.h"

#include "pagestow/chars.h"

bool is_expandable(std::string_view name) {
  // A plain search that respects case: "page.html.bak" is expandable, "page.HTML" is not.
  for (std::string_view ext : {".xml", ".xsl", ".html", ".htm", ".txt"})
    if (name.find(ext) != std::string_view::npos) return true;
  return false;
}

bool is_markup(std::string_view path) {
  std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return false;
  // The text from the last dot on, dot included. For "dir.html/page" it is ".html/page", which
  // equals no extension.
  std::string_view ext = path.substr(dot);
  for (std::string_view m : {".xml", ".xsl", ".htm", ".html"})
    if (equal_ignoring_case(ext, m)) return true;
  return false;
}

bool is_framed(std::string_view output_path) {
  return output_path.find(".cpp") != std::string_view::npos;
}

bool has_gzip_flag(text file_flags, text servlet_flags) {
  for (text t : {file_flags, servlet_flags})
    if (t && t->find("GZIP") != std::string_view::npos) return true;
  return false;
}

std::string joined_path(text input_dir, std::string_view name) {
  if (!input_dir) return std::string(name);
  return std::string(*input_dir) + "/" + std::string(name);
}

std::string resource_name(std::string_view name, bool keep_path) {
  if (keep_path) {
    std::string s(name);
    for (char& c : s)
      if (c == '\\') c = '/';
    return s;
  }
  // Either separator counts, so "a\b/c.html" gives "c.html"; a name that ends in one gives the
  // empty text.
  std::size_t cut = name.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

std::string resource_url(std::string_view name, const run_settings& s) {
  std::string r = resource_name(name, s.keep_path);
  // An empty root is still a root: "c.html" becomes "/c.html".
  if (!s.url_root) return r;
  return std::string(*s.url_root) + "/" + r;
}
