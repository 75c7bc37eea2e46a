// Unit tests of the markup tokenizer: one row per text, its tags shown as
// "name(at-end)[attribute=value ...]".
#include "helperlib/markup_tokens.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// Flattens the tokenizer's result into one string, so that a row checks names, offsets, quotes and
// attribute order at once; an empty string means that no tag was found.
std::string shown(std::string_view bytes) {
  const markup_tokens tokens = tokenize_markup(bytes);
  std::string s;
  for (const markup_tag& t : tokens.tags) {
    s += t.name + "(" + std::to_string(t.start) + "-" + std::to_string(t.end) + (t.self_closing ? "/" : "") +
         (t.text_end != t.end ? " text to " + std::to_string(t.text_end) : "") + ")[";
    for (const markup_attribute* a = tokens.attribute_begin(t); a != tokens.attribute_end(t); ++a) {
      // The offset and the text must name the same bytes. An attribute without a value passes too,
      // as its value_at stays 0 and its value empty.
      EXPECT_EQ(bytes.substr(a->value_at, a->value.size()), a->value);
      // A quoted value is shown even when empty, an unquoted one only when it has text: "<a b=>"
      // gives just "b ".
      s += std::string(a->name) + (a->quote ? std::string("=") + a->quote + std::string(a->value) + a->quote
                                            : a->value.empty() ? "" : "=" + std::string(a->value)) + " ";
    }
    s += "]";
  }
  return s;
}

// In the row with title=y/ the slash counts twice: an unquoted value ends only at a blank or '>',
// so it takes the '/' at 20, and the '>' at 21 still finds a '/' before it and marks the tag
// self-closing.
TEST(MarkupTokens, StartTagsAndTheirAttributes) {
  const struct {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"<p>x</p>", "p(0-3)[]"},
      {"<IMG SRC=a.png alt='a > b' hidden>", "img(0-34)[SRC=a.png alt='a > b' hidden ]"},
      {"<a href = \"x\"title=y/>", "a(0-22/)[href=\"x\" title=y/ ]"},
      {"<br/><input disabled/>", "br(0-5/)[]input(5-22/)[disabled ]"},
      {"<a b=>", "a(0-6)[b ]"},
      {"<p class=a\"b>", "p(0-13)[class=a\"b ]"},
      {"< p><1><!DOCTYPE html></p><?xml x?>", ""},
      {"<!-- <img src=x> --><b>", "b(20-23)[]"},
      {"<!-- never closed <b>", ""},
      {"<a title=\"never closed><b>", ""},
      {"<b", ""},
      {"<script>if (a<b) x = '<img src=y>';</script><i>",
       "script(0-8 text to 35)[]i(44-47)[]"},
      {"<STYLE>a<b{}</sTyLe><TEXTAREA><pre></textarea>", "style(0-7 text to 12)[]textarea(20-30 text to 35)[]"},
      {"<script src=a.js />", "script(0-19/)[src=a.js ]"},
      {"<xsl:value-of select=\"@x\"/>", "xsl:value-of(0-27/)[select=\"@x\" ]"},
      {"<script>never closed", "script(0-8 text to 20)[]"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.bytes), c.expected) << show(c.bytes);
}

}  // namespace
