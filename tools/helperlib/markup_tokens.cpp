#include "helperlib/markup_tokens.h"

#include "pagestow/chars.h"

namespace {

// Elements whose text holds no markup.
bool is_raw_text(std::string_view name) { return name == "script" || name == "style" || name == "textarea"; }

// The states of the tokenizer:
//   text             outside tags, up to the next '<'
//   tag_open         after '<': a letter starts a tag, "!--" a comment
//   comment          inside <!-- ... -->
//   tag_name         the name of a start tag
//   before_attribute blanks before an attribute's name, or '/'
//   attribute_name   an attribute's name
//   after_name       blanks after a name: '=' or the next attribute
//   before_value     after '=': a quote or an unquoted value
//   quoted_value     inside '...' or "..." (a '>' there ends nothing)
//   unquoted_value   up to a blank or '>'
enum class tag_state {
  text, tag_open, comment, tag_name, before_attribute, attribute_name, after_name, before_value, quoted_value,
  unquoted_value
};

}  // namespace

std::size_t find_closing_tag(std::string_view bytes, std::size_t from, std::string_view name) {
  for (std::size_t i = bytes.find("</", from); i != std::string_view::npos; i = bytes.find("</", i + 1))
    if (starts_with_ignoring_case(bytes.substr(i + 2), name)) return i;
  return bytes.size();
}

markup_tokens tokenize_markup(std::string_view bytes) {
  markup_tokens out;
  // About one tag in 32 bytes of a page, one attribute in 64: few moves.
  out.tags.reserve(bytes.size() / 32);
  out.attributes.reserve(bytes.size() / 64);
  tag_state state = tag_state::text;
  markup_tag tag;
  markup_attribute attribute;
  const std::size_t n = bytes.size();
  // An attribute is kept when its name ends, or its value.
  auto keep_attribute = [&] {
    out.attributes.push_back(attribute);
    ++tag.attribute_count;
    attribute = markup_attribute();
  };
  for (std::size_t k = 0; k < n; ++k) {
    const unsigned char c = static_cast<unsigned char>(bytes[k]);
    switch (state) {
      case tag_state::text:  // straight to the next '<'
        k = bytes.find('<', k);
        if (k == std::string_view::npos) return out;
        state = tag_state::tag_open;
        break;
      case tag_state::tag_open:
        if (is_letter(c)) {
          tag = markup_tag();
          tag.start = k - 1;
          tag.first_attribute = out.attributes.size();
          state = tag_state::tag_name;
        } else if (bytes.compare(k, 3, "!--") == 0) {
          k += 2;
          state = tag_state::comment;
        } else {
          state = tag_state::text;
          --k;  // this byte may be the next '<'
        }
        break;
      case tag_state::comment: {  // its text is never shown
        std::size_t close = bytes.find("-->", k);
        if (close == std::string_view::npos) return out;
        k = close + 2;
        state = tag_state::text;
        break;
      }
      case tag_state::tag_name:
        if (is_space(c) || c == '/' || c == '>') {
          tag.name = lower_cased(bytes.substr(tag.start + 1, k - tag.start - 1));
          state = tag_state::before_attribute;
          --k;
        }
        break;
      case tag_state::before_attribute:
        if (c == '>') {
          tag.self_closing = bytes[k - 1] == '/';
          tag.end = tag.text_end = k + 1;
          if (is_raw_text(tag.name) && !tag.self_closing) tag.text_end = find_closing_tag(bytes, tag.end, tag.name);
          k = tag.text_end - 1;
          out.tags.push_back(std::move(tag));
          state = tag_state::text;
        } else if (!is_space(c) && c != '/') {
          attribute.name_at = k;
          state = tag_state::attribute_name;
        }
        break;
      case tag_state::attribute_name:
        if (is_space(c) || c == '/' || c == '>' || c == '=') {
          attribute.name = bytes.substr(attribute.name_at, k - attribute.name_at);
          state = tag_state::after_name;
          --k;
        }
        break;
      case tag_state::after_name:
        if (c == '=') {
          state = tag_state::before_value;
        } else if (!is_space(c)) {  // an attribute without a value
          keep_attribute();
          state = tag_state::before_attribute;
          --k;
        }
        break;
      case tag_state::before_value:
        if (c == '"' || c == '\'') {
          attribute.quote = static_cast<char>(c);
          attribute.value_at = k + 1;
          state = tag_state::quoted_value;
        } else if (c == '>') {  // "name=>": no value
          keep_attribute();
          state = tag_state::before_attribute;
          --k;
        } else if (!is_space(c)) {
          attribute.value_at = k;
          state = tag_state::unquoted_value;
        }
        break;
      case tag_state::quoted_value: {
        std::size_t close = bytes.find(attribute.quote, k);
        if (close == std::string_view::npos) return out;
        attribute.value = bytes.substr(attribute.value_at, close - attribute.value_at);
        keep_attribute();
        k = close;
        state = tag_state::before_attribute;
        break;
      }
      case tag_state::unquoted_value:
        if (is_space(c) || c == '>') {
          attribute.value = bytes.substr(attribute.value_at, k - attribute.value_at);
          keep_attribute();
          state = tag_state::before_attribute;
          --k;
        }
        break;
    }
  }
  return out;
}
