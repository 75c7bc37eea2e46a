#include "helperlib/markup_hazards.h"

#include <string>

#include "helperlib/hazard_scan.h"
#include "pagestow/chars.h"

namespace {

bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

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
    if (starts_with_ignoring_case(bytes.substr(i + 2), name)) return i;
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

// Attributes whose values are lists of tokens or style rules: compaction keeps
// a line break or a blank between any two tokens, so their meaning stays.
bool is_list_attribute(std::string_view attribute) {
  const std::string name = lower_cased(attribute);
  for (std::string_view list : {"class", "style", "d", "points", "viewbox", "transform", "srcset", "sizes", "rel",
                                "values", "keytimes", "keysplines", "path"})
    if (name == list) return true;
  return false;
}

// The part of the markup a scan warns about.
enum class markup_part { text, attributes, script_comments };

void scan_markup(std::string_view bytes, const std::string& file, const locator& where, markup_part part,
                 std::vector<hazard>& out) {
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
    const std::string name = lower_cased(bytes.substr(i + 1, j - i - 1));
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
        if (part == markup_part::attributes && at != std::string_view::npos && !is_list_attribute(attribute))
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
      if (part == markup_part::text && at != std::string_view::npos)
        out.push_back(where.at(file, at,
                               "in the text of <" + name + "> (" + where.place(tag) + "), " + change_text(bytes, at, count) +
                                   "; keep such text in a .txt resource"));
      if (name == "textarea") j = close;  // its text holds no elements
    } else if ((name == "script" || name == "style") && !empty_element) {
      // Their contents are not markup.
      std::size_t close = find_close(bytes, j + 1, name);
      if (part == markup_part::script_comments && name == "script") scan_script(bytes, j + 1, close, file, where, out);
      j = close;
    }
    i = j;
  }
}

}  // namespace

void scan_compacted_text(const scanned_file& in, site_scan&, std::vector<hazard>& out) {
  if (in.compacted) scan_markup(in.bytes, in.file, *in.where, markup_part::text, out);
}

void scan_compacted_attributes(const scanned_file& in, site_scan&, std::vector<hazard>& out) {
  if (in.compacted) scan_markup(in.bytes, in.file, *in.where, markup_part::attributes, out);
}

void scan_joined_script_comments(const scanned_file& in, site_scan&, std::vector<hazard>& out) {
  if (in.compacted) scan_markup(in.bytes, in.file, *in.where, markup_part::script_comments, out);
}
