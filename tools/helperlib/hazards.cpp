#include "helperlib/hazards.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "pagestow/chars.h"
#include "helperlib/file_bytes.h"
#include "helperlib/invocation.h"
#include "helperlib/lines.h"
#include "helperlib/wording.h"
#include "pagestow/rules.h"
#include "pagestow/section.h"

namespace {

bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
unsigned char byte_at(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

// Whether bytes at i begin with word, letters compared without case.
bool starts_with_word(std::string_view bytes, std::size_t i, std::string_view word) {
  return i <= bytes.size() && bytes.size() - i >= word.size() &&
         equal_ignoring_case(bytes.substr(i, word.size()), word);
}

// The start of the UTF-8 character of two to four bytes that ends at i, or i
// itself when the bytes before i do not lead up to it.
std::size_t utf8_start(std::string_view bytes, std::size_t i) {
  for (std::size_t length = 2; length <= 4 && length <= i + 1; ++length) {
    std::size_t start = i + 1 - length;
    unsigned char lead = byte_at(bytes, start);
    bool continuation = true;
    for (std::size_t k = start + 1; k < i; ++k) continuation = continuation && (byte_at(bytes, k) & 0xC0) == 0x80;
    if (!continuation) return i;
    std::size_t expected = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
    if (expected == length) return start;
    if (expected != 0) return i;
  }
  return i;
}

// Line, column and text of a byte position, as warnings name them.
class locator {
 public:
  explicit locator(std::string_view bytes) : lines_(bytes) {}
  hazard at(const std::string& file, std::size_t pos, std::string what) const {
    hazard h;
    h.file = file;
    h.line = lines_.line_of(pos);
    h.column = lines_.column_of(pos);
    h.what = std::move(what);
    h.source_line = std::string(lines_.line_text(h.line));
    return h;
  }
  std::string place(std::size_t pos) const {
    return "line " + std::to_string(lines_.line_of(pos)) + ", column " + std::to_string(lines_.column_of(pos));
  }

 private:
  line_index lines_;
};

// Reads an include file as the expanding read does (CR LF as LF, 0x1A ends it).
bool read_include(const std::string& path, std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  if (size < 0) size = 0;
  text.resize(static_cast<std::size_t>(size) + 1);
  bool too_large = false;
  std::size_t n = read_text_stream(f, reinterpret_cast<unsigned char*>(&text[0]), text.size(), too_large);
  std::fclose(f);
  text.resize(n);
  return true;
}

// The include files a scan has read, by path (none when one cannot be read), and
// the sections looked up in them.
struct include_cache {
  std::map<std::string, std::optional<std::string>> texts;
  std::map<std::pair<std::string, std::string>, bool> sections;
};

// Whether the include text holds a comment that the section names.
bool has_section(const std::string& text, const std::string& section) {
  std::unique_ptr<unsigned char[]> copied(new unsigned char[text.size() + 1]);
  unsigned char* cursor = copied.get();
  scan_sections(reinterpret_cast<const unsigned char*>(text.data()), text.size(), section, cursor,
                copied.get() + text.size() + 1);
  return cursor != copied.get();
}

// The first byte in from..to that compaction drops, where a line break meets a
// blank, or npos; count gets the number of whitespace runs it changes.
std::size_t first_change(std::string_view bytes, std::size_t from, std::size_t to, std::size_t& count) {
  std::size_t first = std::string_view::npos;
  count = 0;
  for (std::size_t k = from; k + 1 < to; ++k) {
    unsigned char a = byte_at(bytes, k), b = byte_at(bytes, k + 1);
    if ((is_line_break(a) && is_blank(b)) || (is_blank(a) && is_line_break(b))) {
      if (first == std::string_view::npos) first = k + 1;
      ++count;
      while (k + 1 < to && is_space(byte_at(bytes, k + 1))) ++k;
    }
  }
  return first;
}

// What compaction does at a byte found by first_change.
std::string change_text(std::string_view bytes, std::size_t at, std::size_t count) {
  std::string what = is_blank(byte_at(bytes, at)) ? "compaction drops the indentation of this line"
                                                  : "compaction drops this line break after blanks and "
                                                    "joins the next line to this one";
  if (count > 1) what += " (" + std::to_string(count) + " places)";
  return what;
}

bool only_space(std::string_view bytes, std::size_t from, std::size_t to) {
  for (std::size_t k = from; k < to; ++k)
    if (!is_space(byte_at(bytes, k))) return false;
  return true;
}

// The position of the closing tag "</name" at or after i, or the end.
std::size_t find_close(std::string_view bytes, std::size_t i, std::string_view name) {
  for (i = bytes.find("</", i); i != std::string_view::npos; i = bytes.find("</", i + 1))
    if (starts_with_word(bytes, i + 2, name)) return i;
  return bytes.size();
}

// The states of the inline script scanner:
//   code           script text
//   quoted         inside a '...' or "..." string, which a line break ends
//   template_text  inside a `...` string
//   block_comment  inside /* ... */
//   line_comment   after "//", up to the line break
//   regex          inside a regular expression literal
//   regex_class    inside [...] of a regular expression
enum class script_state { code, quoted, template_text, block_comment, line_comment, regex, regex_class };

// Whether a '/' after this text in code begins a regular expression.
bool regex_may_follow(std::string_view script, std::size_t slash) {
  std::size_t k = slash;
  while (k > 0 && is_space(byte_at(script, k - 1))) --k;
  if (k == 0) return true;
  unsigned char c = byte_at(script, k - 1);
  if (std::string_view("(,=:[!&|?{};+-*%<>~^").find(static_cast<char>(c)) != std::string_view::npos) return true;
  if (!is_alnum(c) && c != '_' && c != '$') return false;
  std::size_t end = k;
  while (k > 0 && (is_alnum(byte_at(script, k - 1)) || script[k - 1] == '_' || script[k - 1] == '$')) --k;
  std::string_view word = script.substr(k, end - k);
  for (std::string_view keyword : {"return", "typeof", "case", "do", "else", "in", "of", "void", "yield",
                                   "await", "delete", "instanceof", "new", "throw"})
    if (word == keyword) return true;
  return false;
}

// The "//" comments of a script in from..to whose line ends in blanks with more
// script after it: compaction joins that script into the comment.
void scan_script(std::string_view bytes, std::size_t from, std::size_t to, const std::string& file,
                 const locator& where, std::vector<hazard>& out) {
  script_state state = script_state::code;
  char quote = 0;
  std::size_t comment = 0;
  for (std::size_t k = from; k < to; ++k) {
    const char c = bytes[k];
    switch (state) {
      case script_state::code:
        if (c == '\'' || c == '"') {
          quote = c;
          state = script_state::quoted;
        } else if (c == '`') {
          state = script_state::template_text;
        } else if (c == '/' && k + 1 < to && bytes[k + 1] == '/') {
          comment = k;
          state = script_state::line_comment;
          ++k;
        } else if (c == '/' && k + 1 < to && bytes[k + 1] == '*') {
          state = script_state::block_comment;
          ++k;
        } else if (c == '/' && regex_may_follow(bytes.substr(0, to), k)) {
          state = script_state::regex;
        }
        break;
      case script_state::quoted:  // a line break ends a string left open
        if (c == '\\') ++k;
        else if (c == quote || is_line_break(static_cast<unsigned char>(c))) state = script_state::code;
        break;
      case script_state::template_text:
        if (c == '\\') ++k;
        else if (c == '`') state = script_state::code;
        break;
      case script_state::block_comment:
        if (c == '*' && k + 1 < to && bytes[k + 1] == '/') {
          state = script_state::code;
          ++k;
        }
        break;
      case script_state::line_comment:
        if (is_line_break(static_cast<unsigned char>(c))) {
          if (is_blank(byte_at(bytes, k - 1)) && !only_space(bytes, k, to))
            out.push_back(where.at(file, comment,
                                   "a \"//\" comment in an inline script ends in blanks: compaction joins the "
                                   "next line into the comment"));
          state = script_state::code;
        }
        break;
      case script_state::regex:
        if (c == '\\') ++k;
        else if (c == '[') state = script_state::regex_class;
        else if (c == '/' || is_line_break(static_cast<unsigned char>(c))) state = script_state::code;
        break;
      case script_state::regex_class:
        if (c == '\\') ++k;
        else if (c == ']') state = script_state::regex;
        else if (is_line_break(static_cast<unsigned char>(c))) state = script_state::code;
        break;
    }
  }
}

// The name of the attribute whose value opens with the quote at q.
std::string attribute_name(std::string_view bytes, std::size_t tag, std::size_t q) {
  std::size_t k = q;
  while (k > tag && (is_space(byte_at(bytes, k - 1)) || bytes[k - 1] == '=')) --k;
  std::size_t end = k;
  while (k > tag && !is_space(byte_at(bytes, k - 1)) && bytes[k - 1] != '"' && bytes[k - 1] != '\'') --k;
  return std::string(bytes.substr(k, end - k));
}

hazard whole_file(const std::string& file, std::string what) {
  hazard h;
  h.file = file;
  h.what = std::move(what);
  return h;
}

// Attributes whose values are lists of tokens or style rules: compaction keeps
// a line break or a blank between any two tokens, so their meaning stays.
bool is_list_attribute(std::string name) {
  for (char& c : name) c = static_cast<char>(to_lower(static_cast<unsigned char>(c)));
  for (std::string_view list : {"class", "style", "d", "points", "viewbox", "transform", "srcset", "sizes", "rel",
                                "values", "keytimes", "keysplines", "path"})
    if (name == list) return true;
  return false;
}


// The directive hazards of a page whose directives are found already.
void scan_directives(std::string_view bytes, const std::string& file, const std::optional<std::string>& input_dir,
                     const std::vector<directive_span>& directives, include_cache& cache, std::vector<hazard>& out) {
  locator where(bytes);
  for (const directive_span& d : directives) {
    const std::string length = plural(d.end - d.start, "byte");
    const std::string extent = d.closed ? "it takes the " + length + " up to the ')' at " + where.place(d.end - 1)
                                        : "it is never closed, so the rest of the file (" + length + ") is dropped";
    std::size_t character = utf8_start(bytes, d.start);
    if (byte_at(bytes, d.start) == 0x80 && character != d.start) {
      out.push_back(where.at(file, character,
                             "the character \"" + std::string(bytes.substr(character, d.start + 1 - character)) +
                                 "(\" starts an include directive: its last byte, 0x80, reads as a euro sign; " +
                                 extent));
      continue;
    }
    if (!d.closed) {
      out.push_back(where.at(file, d.start, "include directive without its ')': " + extent));
      continue;
    }
    std::string_view inside = bytes.substr(d.start, d.end - d.start);
    std::size_t odd = inside.find_first_of("\r\n<");
    if (odd != std::string_view::npos) {
      out.push_back(where.at(file, d.start,
                             std::string("include directive ") +
                                 (inside[odd] == '<' ? "holding '<'" : "running over a line break") +
                                 ", as when its ')' is forgotten: " + extent));
      continue;
    }
    const std::string path = include_path(input_dir, d.file);
    auto it = cache.texts.find(path);
    if (it == cache.texts.end()) {
      std::string text;
      it = cache.texts.emplace(path, read_include(path, text) ? std::optional<std::string>(text) : std::nullopt).first;
    }
    // An include file that cannot be opened fails the run itself.
    if (!it->second) continue;
    auto known = cache.sections.find({path, d.section});
    if (known == cache.sections.end())
      known = cache.sections.emplace(std::make_pair(path, d.section), has_section(*it->second, d.section)).first;
    if (!known->second)
      out.push_back(where.at(file, d.start,
                             "the section \"" + d.section + "\" is not in " + d.file +
                                 ": the include directive expands to nothing"));
  }
}

}  // namespace

void scan_directive_hazards(std::string_view bytes, const std::string& file,
                            const std::optional<std::string>& input_dir, std::vector<hazard>& out) {
  include_cache cache;
  scan_directives(bytes, file, input_dir, find_directives(bytes), cache, out);
}

void scan_markup_hazards(std::string_view bytes, const std::string& file, std::vector<hazard>& out) {
  locator where(bytes);
  const std::size_t n = bytes.size();
  for (std::size_t i = bytes.find('<'); i < n; i = bytes.find('<', i + 1)) {
    if (bytes.compare(i, 4, "<!--") == 0) {  // a comment's text is never shown
      std::size_t close = bytes.find("-->", i + 4);
      if (close == std::string_view::npos) break;
      i = close + 2;
      continue;
    }
    if (i + 1 >= n || !is_letter(byte_at(bytes, i + 1))) continue;
    // A start tag: its name, then attributes up to a '>' outside quotes.
    const std::size_t tag = i;
    std::size_t j = i + 1;
    while (j < n && !is_space(byte_at(bytes, j)) && bytes[j] != '>' && bytes[j] != '/') ++j;
    std::string name;
    for (std::size_t k = i + 1; k < j; ++k) name += static_cast<char>(to_lower(byte_at(bytes, k)));
    char quote = 0;
    std::size_t value_start = 0;
    for (; j < n; ++j) {
      char c = bytes[j];
      if (quote) {
        if (c != quote) continue;
        quote = 0;
        std::size_t count = 0;
        std::size_t at = first_change(bytes, value_start, j, count);
        const std::string attribute = attribute_name(bytes, tag, value_start - 1);
        if (at != std::string_view::npos && !is_list_attribute(attribute))
          out.push_back(where.at(file, at,
                                 "in the value of the attribute " + attribute + " of <" + name + "> (" +
                                     where.place(tag) + "), " + change_text(bytes, at, count)));
      } else if (c == '"' || c == '\'') {
        quote = c;
        value_start = j + 1;
      } else if (c == '>') {
        break;
      }
    }
    if (j >= n) break;
    const bool empty_element = bytes[j - 1] == '/';
    if ((name == "pre" || name == "textarea") && !empty_element) {
      std::size_t close = find_close(bytes, j + 1, name);
      std::size_t count = 0;
      std::size_t at = only_space(bytes, j + 1, close) ? std::string_view::npos : first_change(bytes, j + 1, close, count);
      if (at != std::string_view::npos)
        out.push_back(where.at(file, at,
                               "in the text of <" + name + "> (" + where.place(tag) + "), " + change_text(bytes, at, count) +
                                   "; keep such text in a .txt resource"));
      if (name == "textarea") j = close;  // its text holds no elements
    } else if ((name == "script" || name == "style") && !empty_element) {
      // Their contents are not markup.
      std::size_t close = find_close(bytes, j + 1, name);
      if (name == "script") scan_script(bytes, j + 1, close, file, where, out);
      j = close;
    }
    i = j;
  }
}

std::string section_bodies(std::string_view bytes, const std::vector<std::string>& sections) {
  std::string out(bytes.size(), '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (is_line_break(byte_at(bytes, i))) out[i] = bytes[i];
  const std::size_t n = bytes.size();
  std::size_t i = bytes.find("<!--");
  while (i != std::string_view::npos && i + 4 < n) {
    std::size_t name = i + 4;
    while (name < n && is_space(byte_at(bytes, name))) ++name;
    std::size_t terminator = name + 1;
    while (terminator < n && is_alnum(byte_at(bytes, terminator))) ++terminator;
    if (terminator >= n) break;
    std::size_t body = terminator + 1;
    while (body < n && is_space(byte_at(bytes, body))) ++body;
    bool matching = false;
    for (const std::string& section : sections)
      if (section.size() >= terminator - name) {
        bool same = true;
        for (std::size_t k = 0; k < terminator - name && same; ++k)
          same = to_lower(byte_at(bytes, name + k)) == to_lower(static_cast<unsigned char>(section[k]));
        matching = matching || same;
      }
    std::size_t end = n;
    if (matching) {
      // A run of k dashes before '>' ends the comment when k divided by 3 leaves 2.
      for (std::size_t p = bytes.find("-->", body + 1); p != std::string_view::npos; p = bytes.find("-->", p + 1)) {
        std::size_t run = p + 2;
        while (run > body + 1 && bytes[run - 1] == '-') --run;
        if ((p + 2 - run) % 3 == 2) {
          end = run + ((p + 2 - run) - 2);
          break;
        }
      }
      for (std::size_t k = terminator; k < end && k < n; ++k) out[k] = bytes[k];
      i = end >= n ? std::string_view::npos : bytes.find("<!--", end);
    } else {
      // Any two dashes and then a '>' end a comment that does not match.
      std::size_t dash = bytes.find('-', body + 1);
      if (dash != std::string_view::npos) dash = bytes.find('-', dash + 1);
      std::size_t close = dash == std::string_view::npos ? std::string_view::npos : bytes.find('>', dash + 1);
      i = close == std::string_view::npos ? std::string_view::npos : bytes.find("<!--", close + 1);
    }
  }
  return out;
}

std::vector<hazard> find_hazards(const std::vector<checked_resource>& resources,
                                 const std::optional<std::string>& input_dir,
                                 std::vector<std::vector<std::string>>* includes_by_resource) {
  std::vector<hazard> out;
  include_cache cache;
  if (includes_by_resource) includes_by_resource->assign(resources.size(), {});
  std::size_t k = 0;
  std::map<std::string, std::vector<std::string>> sections_by_include;
  std::vector<std::string> includes;  // in the order first read
  std::map<std::string, std::string> first_by_url;
  for (const checked_resource& r : resources) {
    const bool gzip = has_gzip_flag(r.generated->file_flags, r.generated->servlet_flags);
    const bool compacted = !gzip && is_markup(r.source_path);
    const bool expandable = is_expandable(r.name);
    std::string bytes;
    if ((expandable || compacted) && read_file(r.source_path, bytes)) {
      std::vector<directive_span> directives;
      if (expandable) {
        directives = find_directives(bytes);
        scan_directives(bytes, r.source_path, input_dir, directives, cache, out);
      }
      if (compacted) scan_markup_hazards(bytes, r.source_path, out);
      for (const directive_span& d : directives) {
        if (!d.closed) continue;
        if (includes_by_resource) {
          auto& named = (*includes_by_resource)[k];
          if (std::find(named.begin(), named.end(), d.file) == named.end()) named.push_back(d.file);
        }
        if (!compacted) continue;
        std::string path = include_path(input_dir, d.file);
        auto& sections = sections_by_include[path];
        if (sections.empty()) includes.push_back(path);
        if (std::find(sections.begin(), sections.end(), d.section) == sections.end()) sections.push_back(d.section);
      }
    }
    ++k;
    if (r.servlet_from_file && r.generated->servlet == "0")
      out.push_back(whole_file(r.source_path, "no servlet: neither the command line nor a metadata comment names "
                                              "one, so it is registered with the servlet 0"));
    auto first = first_by_url.emplace(r.url, r.name);
    if (!first.second)
      out.push_back(whole_file(r.source_path, "the URL " + r.url + " is registered by " + first.first->second +
                                                  " already: a server that looks it up finds only the first"));
    std::error_code ec;
    std::uintmax_t original = std::filesystem::file_size(r.source_path, ec);
    if (gzip && !ec && r.generated->bytes.size() >= original) {
      hazard h = whole_file(r.source_path, "GZIP makes it no smaller: " + plural(r.generated->bytes.size(), "byte") +
                                               " embedded for " + plural(original, "byte") + " in the file");
      h.note = true;
      out.push_back(h);
    }
  }
  for (const std::string& path : includes) {
    std::string bytes;
    if (read_file(path, bytes)) scan_markup_hazards(section_bodies(bytes, sections_by_include[path]), path, out);
  }
  return out;
}

std::string hazard_text(const hazard& h) {
  std::string place = h.file + ":";
  if (h.line) place += std::to_string(h.line) + ":" + std::to_string(h.column) + ":";
  return place + (h.note ? " note: " : " warning: ") + h.what;
}

std::string hazard_listing(const hazard& h) {
  std::string listing = hazard_text(h) + "\n";
  if (!h.line) return listing;
  // A long line (a minified script) is shown around the column.
  constexpr std::size_t longest = 160, before = 60;
  std::string_view line = h.source_line;
  std::size_t column = static_cast<std::size_t>(h.column - 1);
  std::string shown, lead;
  if (line.size() > longest) {
    std::size_t from = column > before ? column - before : 0;
    if (from > 0) lead = "...";
    shown = lead + std::string(line.substr(from, longest)) + (from + longest < line.size() ? "..." : "");
    column = column - from + lead.size();
  } else {
    shown = std::string(line);
  }
  char number[16];
  std::snprintf(number, sizeof number, "%5d", h.line);
  listing += std::string(number) + " | " + shown + "\n      | ";
  for (std::size_t k = 0; k < column && k < shown.size(); ++k) {
    unsigned char c = static_cast<unsigned char>(shown[k]);
    if (c == '\t') listing += '\t';
    else if ((c & 0xC0) != 0x80) listing += ' ';  // one blank per character, not per byte
  }
  return listing + "^\n";
}

std::size_t warning_count(const std::vector<hazard>& hazards) {
  return static_cast<std::size_t>(std::count_if(hazards.begin(), hazards.end(), [](const hazard& h) { return !h.note; }));
}

std::string hazards_report(const std::vector<hazard>& hazards, std::size_t resources) {
  std::string report;
  for (const hazard& h : hazards) report += hazard_listing(h);
  std::size_t warnings = warning_count(hazards);
  report += plural(resources, "resource") + ", " + plural(warnings, "warning");
  if (hazards.size() > warnings) report += ", " + plural(hazards.size() - warnings, "note");
  return report + "\n";
}
