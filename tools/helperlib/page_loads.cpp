#include "helperlib/page_loads.h"

#include "helperlib/resource_kinds.h"
#include "pagestow/chars.h"

namespace {

// Whether a blank-separated list of tokens (a rel attribute) holds one of a
// link's loading kinds: a style sheet, an icon of any kind, a manifest, a
// preload.
bool rel_loads(std::string_view rel) {
  std::size_t k = 0;
  while (k < rel.size()) {
    while (k < rel.size() && is_space(static_cast<unsigned char>(rel[k]))) ++k;
    std::size_t end = k;
    while (end < rel.size() && !is_space(static_cast<unsigned char>(rel[end]))) ++end;
    const std::string_view token = rel.substr(k, end - k);
    for (std::string_view kind : {"stylesheet", "icon", "manifest", "preload", "modulepreload"})
      if (equal_ignoring_case(token, kind)) return true;
    // apple-touch-icon, mask-icon and the like
    if (token.size() > 5 && equal_ignoring_case(token.substr(token.size() - 5), "-icon")) return true;
    k = end;
  }
  return false;
}

// The elements whose src loads what they show.
bool src_loads(std::string_view element) {
  for (std::string_view name : {"script", "img", "iframe", "source", "video", "audio"})
    if (element == name) return true;
  return false;
}

const markup_attribute* attribute(const markup_tokens& tokens, const markup_tag& t, std::string_view name) {
  for (const markup_attribute* a = tokens.attribute_begin(t); a != tokens.attribute_end(t); ++a)
    if (equal_ignoring_case(a->name, name)) return a;
  return nullptr;
}

// The states of the CSS scanner:
//   code      rules and declarations
//   comment   inside /* ... */
//   quoted    inside '...' or "..." (a URL when it follows url( or @import)
//   url_start after "url(", before its value
//   url_bare  an unquoted url( value, up to ')' or a blank
//   import    after "@import", before its string or url(
enum class css_state { code, comment, quoted, url_start, url_bare, import };

// Removes the "." and ".." segments of a path from '/', as a browser does
// ("/a/./b/../c" is "/a/c"; "/a/.." is "/"); ".." at the top stays there.
std::string without_dot_segments(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t k = 1;
  for (;;) {
    std::size_t end = path.find('/', k);
    const bool last = end == std::string_view::npos;
    if (last) end = path.size();
    const std::string_view segment = path.substr(k, end - k);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (segment != ".") {
      segments.push_back(segment);
    }
    if (last) {
      if (segment == "." || segment == "..") segments.push_back("");  // a folder: its '/' stays
      break;
    }
    k = end + 1;
  }
  std::string out;
  for (std::string_view segment : segments) {
    out += '/';
    out += segment;
  }
  return out.empty() ? "/" : out;
}

// The path with each %XX made the byte it stands for, as a server reads a
// request's path ("%2e%2e" is a ".." segment then, as a browser takes it).
std::string percent_decoded(std::string_view path) {
  auto digit = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  std::string out;
  for (std::size_t k = 0; k < path.size(); ++k) {
    if (path[k] == '%' && k + 2 < path.size() && digit(path[k + 1]) >= 0 && digit(path[k + 2]) >= 0) {
      out += static_cast<char>(digit(path[k + 1]) * 16 + digit(path[k + 2]));
      k += 2;
    } else {
      out += path[k];
    }
  }
  return out;
}

}  // namespace

load_language load_language_of(std::string_view path) {
  const resource_kind* kind = kind_of(path);
  if (!kind) return load_language::none;
  if (kind->role == kind_role::page) return load_language::markup;
  return kind->content_type == "text/css" ? load_language::css : load_language::none;
}

void markup_loads(std::string_view bytes, const markup_tokens& tokens, std::vector<page_load>& out,
                  std::string& base) {
  base.clear();
  bool base_seen = false;
  for (const markup_tag& t : tokens.tags) {
    const markup_attribute* url = nullptr;
    const char* by = "";
    if (src_loads(t.name)) {
      url = attribute(tokens, t, "src");
      by = t.name == "script" ? "<script src>" : t.name == "img" ? "<img src>" : t.name == "iframe" ? "<iframe src>"
         : t.name == "source" ? "<source src>" : t.name == "video" ? "<video src>" : "<audio src>";
    } else if (t.name == "link") {
      const markup_attribute* rel = attribute(tokens, t, "rel");
      if (rel && rel_loads(rel->value)) {
        url = attribute(tokens, t, "href");
        by = "<link href>";
      }
    } else if (t.name == "base" && !base_seen) {
      if (const markup_attribute* href = attribute(tokens, t, "href")) {
        base = std::string(href->value);
        base_seen = true;
      }
    } else if (t.name == "style" && !t.self_closing) {
      css_loads(bytes, t.end, t.text_end, out);
    }
    if (url) out.push_back({url->value_at, url->value, by});
    if (const markup_attribute* style = attribute(tokens, t, "style"))
      css_loads(bytes, style->value_at, style->value_at + style->value.size(), out);
  }
}

void css_loads(std::string_view bytes, std::size_t from, std::size_t to, std::vector<page_load>& out) {
  css_state state = css_state::code;
  char quote = 0;
  std::size_t start = 0;
  const char* by = nullptr;  // what a string or bare value loads by, when it is a URL
  auto keep = [&](std::size_t end) {
    if (by) out.push_back({start, bytes.substr(start, end - start), by});
    by = nullptr;
  };
  for (std::size_t k = from; k < to; ++k) {
    const unsigned char c = static_cast<unsigned char>(bytes[k]);
    switch (state) {
      case css_state::code:
        if (c == '/' && k + 1 < to && bytes[k + 1] == '*') {
          state = css_state::comment;
          ++k;
        } else if (c == '"' || c == '\'') {
          quote = static_cast<char>(c);
          start = k + 1;
          state = css_state::quoted;
        } else if ((c == 'u' || c == 'U') && k + 4 <= to && starts_with_ignoring_case(bytes.substr(k), "url(") &&
                   (k == from || !(is_alnum(static_cast<unsigned char>(bytes[k - 1])) || bytes[k - 1] == '-' ||
                                   bytes[k - 1] == '_'))) {
          k += 3;
          by = "url()";
          state = css_state::url_start;
        } else if (c == '@' && k + 7 <= to && starts_with_ignoring_case(bytes.substr(k + 1), "import") &&
                   (k + 7 == to || !is_letter(static_cast<unsigned char>(bytes[k + 7])))) {
          k += 6;
          state = css_state::import;
        }
        break;
      case css_state::comment:
        if (c == '*' && k + 1 < to && bytes[k + 1] == '/') {
          state = css_state::code;
          ++k;
        }
        break;
      case css_state::quoted:  // a line break ends a string left open
        if (c == '\\') {
          ++k;
        } else if (c == static_cast<unsigned char>(quote)) {
          keep(k);
          state = css_state::code;
        } else if (is_line_break(c)) {
          by = nullptr;
          state = css_state::code;
        }
        break;
      case css_state::url_start:
        if (c == '"' || c == '\'') {
          quote = static_cast<char>(c);
          start = k + 1;
          state = css_state::quoted;
        } else if (c == ')') {
          by = nullptr;
          state = css_state::code;
        } else if (!is_space(c)) {
          start = k;
          state = css_state::url_bare;
        }
        break;
      case css_state::url_bare:
        if (c == ')' || is_space(c)) {
          keep(k);
          state = css_state::code;
        } else if (c == '(' || c == '"' || c == '\'') {  // no URL: url(var(--x)) and the like
          by = nullptr;
          state = css_state::code;
        }
        break;
      case css_state::import:
        if (c == '"' || c == '\'') {
          quote = static_cast<char>(c);
          start = k + 1;
          by = "@import";
          state = css_state::quoted;
        } else if (!is_space(c)) {
          state = css_state::code;  // url(...) or anything else: read as code
          --k;
        }
        break;
    }
  }
}

std::optional<std::string> site_path_of(std::string_view from, std::string_view url) {
  while (!url.empty() && is_space(static_cast<unsigned char>(url.front()))) url.remove_prefix(1);
  while (!url.empty() && is_space(static_cast<unsigned char>(url.back()))) url.remove_suffix(1);
  if (url.find_first_of("{}<>\\") != std::string_view::npos) return std::nullopt;
  const std::size_t rest = url.find_first_of("?#");
  if (rest != std::string_view::npos) url = url.substr(0, rest);
  if (url.empty()) return std::nullopt;
  // A scheme: a letter, then letters, digits, '+', '-' or '.' up to a ':'.
  if (is_letter(static_cast<unsigned char>(url[0]))) {
    std::size_t k = 1;
    while (k < url.size() && (is_alnum(static_cast<unsigned char>(url[k])) || url[k] == '+' || url[k] == '-' ||
                              url[k] == '.'))
      ++k;
    if (k < url.size() && url[k] == ':') return std::nullopt;
  }
  if (url.compare(0, 2, "//") == 0) return std::nullopt;
  if (url[0] == '/') return without_dot_segments(percent_decoded(url));
  // Beside the file: in the folder of its path.
  const std::size_t slash = from.rfind('/');
  std::string path = slash == std::string_view::npos ? "/" : std::string(from.substr(0, slash + 1));
  if (path[0] != '/') path.insert(0, 1, '/');
  return without_dot_segments(percent_decoded(path + std::string(url)));
}
