#include "helperlib/markup_hazards.h"

#include <string>

#include "helperlib/hazard_scan.h"
#include "pagestow/chars.h"

namespace {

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

// Attributes whose values are lists of tokens or style rules: compaction keeps
// a line break or a blank between any two tokens, so their meaning stays.
bool is_list_attribute(std::string_view attribute) {
  for (std::string_view list : {"class", "style", "d", "points", "viewbox", "transform", "srcset", "sizes", "rel",
                                "values", "keytimes", "keysplines", "path"})
    if (equal_ignoring_case(attribute, list)) return true;
  return false;
}

}  // namespace

void scan_compacted_text(const scanned_file& in, site_scan&, std::vector<hazard>& out) {
  if (!in.compacted) return;
  for (const markup_tag& t : in.tags.tags) {
    if ((t.name != "pre" && t.name != "textarea") || t.self_closing) continue;
    const std::size_t close = t.name == "textarea" ? t.text_end : find_closing_tag(in.bytes, t.end, t.name);
    if (only_space(in.bytes, t.end, close)) continue;
    std::size_t count = 0;
    const std::size_t at = first_change(in.bytes, t.end, close, count);
    if (at != std::string_view::npos)
      out.push_back(in.where->at(in.file, at,
                                 "in the text of <" + t.name + "> (" + in.where->place(t.start) + "), " +
                                     change_text(in.bytes, at, count) + "; keep such text in a .txt resource"));
  }
}

void scan_compacted_attributes(const scanned_file& in, site_scan&, std::vector<hazard>& out) {
  if (!in.compacted) return;
  for (const markup_tag& t : in.tags.tags)
    for (const markup_attribute* a = in.tags.attribute_begin(t); a != in.tags.attribute_end(t); ++a) {
      if (!a->quote || is_list_attribute(a->name)) continue;
      std::size_t count = 0;
      const std::size_t at = first_change(in.bytes, a->value_at, a->value_at + a->value.size(), count);
      if (at != std::string_view::npos)
        out.push_back(in.where->at(in.file, at,
                                   "in the value of the attribute " + std::string(a->name) + " of <" + t.name +
                                       "> (" + in.where->place(t.start) + "), " + change_text(in.bytes, at, count)));
    }
}

void scan_joined_script_comments(const scanned_file& in, site_scan&, std::vector<hazard>& out) {
  if (!in.compacted) return;
  for (const markup_tag& t : in.tags.tags)
    if (t.name == "script" && !t.self_closing) scan_script(in.bytes, t.end, t.text_end, in.file, *in.where, out);
}
