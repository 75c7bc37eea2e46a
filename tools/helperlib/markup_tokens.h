// The start tags of markup and their attributes, as every scan that reads tags
// sees them: one tokenizer for HTML and XML pages and the sections of include
// files.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The letters A to Z and a to z.
inline bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One attribute of a start tag, as written.
struct markup_attribute {
  std::string_view name;   // compare it case-blind
  std::size_t name_at = 0;
  std::string_view value;  // without its quotes; empty when there is none
  std::size_t value_at = 0;
  char quote = 0;  // '"' or '\'' around the value, 0 when unquoted or absent
};

// A start tag "<name attributes>" or "<name attributes/>".
struct markup_tag {
  std::string name;  // lower-cased
  std::size_t start = 0;  // its '<'
  std::size_t end = 0;    // one past its '>'
  std::size_t first_attribute = 0, attribute_count = 0;  // in markup_tokens::attributes
  bool self_closing = false;  // "/>"
  // Where the text of a script, style or textarea element ends (its closing
  // tag, or the end): the tokenizer reads no tags in it. Else end.
  std::size_t text_end = 0;
};

struct markup_tokens {
  std::vector<markup_tag> tags;  // in the order of the bytes
  std::vector<markup_attribute> attributes;
  const markup_attribute* attribute_begin(const markup_tag& t) const { return attributes.data() + t.first_attribute; }
  const markup_attribute* attribute_end(const markup_tag& t) const {
    return attributes.data() + t.first_attribute + t.attribute_count;
  }
};

// Every start tag of bytes outside comments and outside the text of script,
// style and textarea elements. A '<' not followed by a letter starts no tag;
// a tag or a comment without its end ends the markup.
markup_tokens tokenize_markup(std::string_view bytes);

// The position of the closing tag "</name" at or after from (any case), or
// the end.
std::size_t find_closing_tag(std::string_view bytes, std::size_t from, std::string_view name);
