// Unit tests of the metadata comment parser and its word scanner.
#include "pagestow/metadata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "test_support.h"

using namespace std::string_literals;

namespace {

// The quotes keep an empty text, shown as '', apart from one that is absent.
std::string describe(text t) { return t ? "'" + show(*t) + "'" : "absent"; }

constexpr auto absent = std::nullopt;

// Everything parse_metadata can change, in a form that compares and prints easily.
struct result {
  bool found;
  std::string content;  // the whole buffer after the call
  std::string servlet;  // described
  std::string flags;
};

// parse_metadata on a copy of the bytes, of which the first length form the content.
result parse(const std::string& bytes, std::size_t length) {
  std::vector<unsigned char> buffer(bytes.begin(), bytes.end());
  text servlet = std::string_view("old servlet");
  text flags = std::string_view("old flags");
  std::deque<std::string> texts;
  bool found = parse_metadata(buffer.data(), length, servlet, flags, texts);
  return {found, std::string(buffer.begin(), buffer.end()), describe(servlet), describe(flags)};
}

// Contents go through show because they may hold NUL and high bytes.
void expect_result(const result& actual, const result& expected) {
  EXPECT_EQ(actual.found, expected.found);
  EXPECT_EQ(show(actual.content), show(expected.content));
  EXPECT_EQ(actual.servlet, expected.servlet);
  EXPECT_EQ(actual.flags, expected.flags);
}

// A resource made of the bytes before a comment, the comment (the bytes that are
// blanked when it is found) and the bytes after it.
struct comment_case {
  const char* what;
  std::string before;
  // Includes the white space after the closing word, which is blanked along with the comment.
  std::string comment;
  std::string after;
  bool found;
  // Used only when found is true; otherwise check expects the old texts.
  text servlet = absent;
  text flags = absent;
};

void check(const comment_case& c) {
  const std::string content = c.before + c.comment + c.after;
  SCOPED_TRACE(std::string(c.what) + ": " + show(content));
  // The expectation for a failed search: content and both texts as they were.
  result expected{false, content, "'old servlet'", "'old flags'"};
  if (c.found)
    expected = {true, c.before + std::string(c.comment.size(), '\0') + c.after, describe(c.servlet),
                describe(c.flags)};
  expect_result(parse(content, content.size()), expected);
}

// Each pair sits on both sides of a limit: 60 bytes for the servlet word, 120 for the flags word.
const std::string s60(60, 's'), s61(61, 's');
const std::string f120(120, 'F'), f121(121, 'F');

TEST(Metadata, CommentsThatAreFound) {
  // A keyword or closing mark counts only in its place, so "servlet --> -->" has the servlet
  // "-->". A failed candidate does not end the search: in "<!-- servlet <!-- servlet in -->" the
  // first one takes "<!--" as its servlet and then meets "servlet" where flags or the closing
  // should be, and the scan goes on to find the second. The 60-byte word with a NUL byte is within
  // the limit, though its text is only "ab".
  const comment_case cases[] = {
      {"servlet only, then markup", "", "<!-- servlet pages -->\n", "<html>", true, "pages"},
      {"with flags, the whole whitespace run after it blanked", "",
       "<!-- servlet pages flags GZIP -->\r\n\r\n  ", "<html>", true, "pages", "GZIP"},
      {"every kind of whitespace between the words", "",
       "<!--\tservlet\nS\vflags\fF\r-->\n\t\v\f\r ", "x", true, "S", "F"},
      {"longer whitespace runs", "", "<!--   \n servlet  \t a \r\n -->  ", "b", true, "a"},
      {"the shortest comment is the whole content", "", "<!-- servlet a -->\n", "", true, "a"},
      {"a servlet of 60 characters", "", "<!-- servlet " + s60 + " -->\n", "", true, s60},
      {"flags of 120 characters", "", "<!-- servlet a flags " + f120 + " -->\n", "", true, "a", f120},
      {"a byte-order mark before it stays", "\xEF\xBB\xBF", "<!-- servlet a -->\n", "<p/>", true,
       "a"},
      {"blank lines before it stay", "\r\n\r\n", "<!-- servlet a -->\r\n", "<p/>", true, "a"},
      {"markup before it stays", "<?xml version=\"1.0\"?>\n", "<!-- servlet x flags y -->\n",
       "<r/>", true, "x", "y"},
      {"a '<' directly before it stays", "<", "<!-- servlet a -->\n", "", true, "a"},
      {"only the first of two comments is used", "", "<!-- servlet a -->\n",
       "<!-- servlet b -->\n", true, "a"},
      {"a comment inside a failed candidate", "<!-- servlet ", "<!-- servlet in -->\n", "x", true,
       "in"},
      {"a comment inside a failed candidate's flags", "<!-- servlet a flags ",
       "<!-- servlet b -->\n", "x", true, "b"},
      {"flags followed by --> take it as the flags text", "",
       "<!-- servlet a flags --> -->\n", "", true, "a", "-->"},
      {"the servlet word may be flags", "", "<!-- servlet flags -->\n", "", true, "flags"},
      {"the servlet word may be -->", "", "<!-- servlet --> -->\n", "", true, "-->"},
      {"the servlet word may end in -->", "", "<!-- servlet a--> -->\n", "", true, "a-->"},
      {"a vertical tab after -->", "", "<!-- servlet a -->\v", "z", true, "a"},
      {"high bytes are word characters, copied as they are", "",
       "<!-- servlet \xC3\xA9t\xC3\xA9 flags \x80\xFF -->\n", "", true, "\xC3\xA9t\xC3\xA9",
       "\x80\xFF"},
      {"a NUL byte inside the servlet word ends the text handed on", "",
       "<!-- servlet ab\0cd -->\n"s, "", true, "ab"},
      {"a NUL byte first in the servlet word gives the empty text", "",
       "<!-- servlet \0x -->\n"s, "", true, ""},
      {"a NUL byte inside the flags word", "", "<!-- servlet a flags F\0G -->\n"s, "", true, "a",
       "F"},
      {"a 60-byte servlet word with a NUL byte", "", "<!-- servlet ab\0"s + std::string(57, 'c') +
       " -->\n", "", true, "ab"},
      {"NUL bytes before the comment stay", "\0\0"s, "<!-- servlet a -->\n", "", true, "a"},
  };
  for (const comment_case& c : cases) check(c);
}

TEST(Metadata, CommentsThatAreNotFound) {
  // The closing word must itself end at white space: "<!-- servlet a -->" is 18 bytes long and
  // fails for want of a 19th. Glued to a word, the mark becomes part of it, so "a-->" is the
  // servlet and "<p>" then stands where the closing should be. In "flags -->" the mark is taken as
  // the flags text, which leaves "<p>" in the same place. The 61-byte word fails although its text
  // before the NUL byte would be short.
  const comment_case cases[] = {
      {"empty content", "", "", "", false},
      {"one byte", "<", "", "", false},
      {"content shorter than 19 bytes", "<!-- servlet a -->", "", "", false},
      {"cut in the servlet word", "<!-- servlet a", "", "", false},
      {"only the opening", "<!-- ", "", "", false},
      {"keyword servlet in another case", "<!-- Servlet a -->\n", "", "", false},
      {"keyword servlet in capitals", "<!-- SERVLET a -->\n", "", "", false},
      {"keyword flags in another case", "<!-- servlet a Flags b -->\n", "", "", false},
      {"keyword flags in capitals", "<!-- servlet a FLAGS b -->\n", "", "", false},
      {"no whitespace after the opening", "<!--servlet a -->\n", "", "", false},
      {"0x85 is no whitespace after the opening", "<!--\x85servlet a -->\n", "", "", false},
      {"0xA0 is no whitespace after -->", "<!-- servlet a -->\xA0 x", "", "", false},
      {"a longer keyword", "<!-- servlets a -->\n", "", "", false},
      {"a NUL byte glued to the keyword", "<!-- \0servlet a -->\n"s, "", "", false},
      {"no servlet word", "<!-- servlet -->\n", "", "", false},
      {"--> at the very end", "x <!-- servlet a flags b -->", "", "", false},
      {"--> glued to the servlet word", "<!-- servlet a-->\n<p>\n", "", "", false},
      {"--> glued to the flags word", "<!-- servlet a flags b-->\n<p>\n", "", "", false},
      {"a servlet of 61 characters", "<!-- servlet " + s61 + " -->\n", "", "", false},
      {"a 61-byte servlet word with a NUL byte",
       "<!-- servlet ab\0"s + std::string(58, 'c') + " -->\n", "", "", false},
      {"flags of 121 characters", "<!-- servlet a flags " + f121 + " -->\n", "", "", false},
      {"a five-character word that is not flags", "<!-- servlet a flag! -->\n", "", "", false},
      {"a word that is neither five characters nor -->", "<!-- servlet a xx -->\n", "", "", false},
      {"four dashes and a '>'", "<!-- servlet a --->\n", "", "", false},
      {"one dash less", "<!-- servlet a ->\n", "", "", false},
      {"flags followed by --> and then no closing", "<!-- servlet a flags -->\n<p>\n", "", "",
       false},
      {"flags without a flags text", "<!-- servlet a flags", "", "", false},
      {"no servlet keyword", "<!-- a -->\n<!-- b -->\n", "", "", false},
  };
  for (const comment_case& c : cases) check(c);
}

TEST(Metadata, SearchWindowIsTheFirst1000Bytes) {
  // From position 981 it ends exactly with the window, as 981 + 19 = 1000.
  const std::string comment = "<!-- servlet a -->\n";  // 19 bytes
  // A 2000-byte resource with the comment at the given position.
  auto resource_with_comment_at = [&](std::size_t at) {
    // The filler has no white space, so it can neither end a word nor lengthen the run after the
    // comment.
    std::string r(2000, 'x');
    r.replace(at, comment.size(), comment);
    return r;
  };
  // Expects NUL bytes from position from up to, but not including, to.
  auto blanked = [](std::string r, std::size_t from, std::size_t to) {
    r.replace(from, to - from, std::string(to - from, '\0'));
    return r;
  };

  {
    SCOPED_TRACE("comment in bytes 981 to 999");
    const std::string r = resource_with_comment_at(981);
    expect_result(parse(r, r.size()), {true, blanked(r, 981, 1000), "'a'", "absent"});
  }
  {
    SCOPED_TRACE("comment in bytes 982 to 1000");
    // One byte later the line feed lies at 1000, outside the window, so the closing word no longer
    // ends inside it.
    const std::string r = resource_with_comment_at(982);
    expect_result(parse(r, r.size()), {false, r, "'old servlet'", "'old flags'"});
  }
  {
    SCOPED_TRACE("content of exactly 1000 bytes");
    // Here the content and the window end together, with nothing after the comment.
    const std::string r = std::string(981, 'x') + comment;
    expect_result(parse(r, r.size()), {true, blanked(r, 981, 1000), "'a'", "absent"});
  }
  {
    SCOPED_TRACE("whitespace run after --> that goes on past byte 999");
    std::string r(2000, 'x');
    // The comment's 18 bytes end at 992, and the blanks that follow run on beyond the window.
    r.replace(975, 18, "<!-- servlet a -->");
    r.replace(993, 17, std::string(17, ' '));  // bytes 993 to 1009
    // Blanking stops at the window's end: 993 to 999 become NUL, while the blanks from 1000 to
    // 1009 stay.
    expect_result(parse(r, r.size()), {true, blanked(r, 975, 1000), "'a'", "absent"});
  }
  {
    SCOPED_TRACE("the content's length bounds the window");
    const std::string r = comment + "more";
    // With 18 bytes the line feed is in the buffer but not in the content, so the closing word has
    // no end.
    expect_result(parse(r, comment.size() - 1), {false, r, "'old servlet'", "'old flags'"});
    expect_result(parse(r, comment.size()), {true, blanked(r, 0, comment.size()), "'a'", "absent"});
  }
}

TEST(Metadata, TextsStayValidAcrossResources) {
  std::vector<text> servlets;
  std::deque<std::string> texts;
  for (int i = 0; i < 200; i++) {
    std::string r = "<!-- servlet s" + std::to_string(i) + " flags f" + std::to_string(i) + " -->\n";
    std::vector<unsigned char> buffer(r.begin(), r.end());
    text servlet, flags;
    ASSERT_TRUE(parse_metadata(buffer.data(), buffer.size(), servlet, flags, texts));
    servlets.push_back(servlet);
    servlets.push_back(flags);
  }
  for (int i = 0; i < 200; i++) {
    EXPECT_EQ(describe(servlets[2 * i]), "'s" + std::to_string(i) + "'");
    EXPECT_EQ(describe(servlets[2 * i + 1]), "'f" + std::to_string(i) + "'");
  }
}

TEST(Metadata, NextWord) {
  // No row has a next position of 777, so finding it afterwards means that next_word did not write
  // one.
  constexpr std::size_t untouched = 777;
  struct row {
    std::string content;
    // May be smaller than the content, which shows that bytes beyond it do not count: in "abc def"
    // a window of 3 finds no word, while a window of 4 takes in the blank and finds "abc" with
    // next position 4.
    std::size_t window_end;
    std::size_t start;
    std::size_t length;      // 0: no word
    std::size_t word_start;  // when a word was found
    std::size_t next;        // when a word was found
  } rows[] = {
      {"  abc  d", 8, 0, 3, 2, 7},
      {"abc def", 4, 0, 3, 0, 4},
      {"abc def", 5, 0, 3, 0, 4},
      {"abc   ", 6, 0, 3, 0, 6},  // the next position may be the window end
      {"ab cd ", 6, 2, 2, 3, 6},
      {"\t\n\v\f\r x\n", 8, 0, 1, 6, 8},
      {"a\0\xFF\x85 b"s, 6, 0, 4, 0, 5},  // NUL and high bytes are word characters
      {"abc", 3, 0, 0, 0, 0},             // the word reaches the window end
      {"abc def", 3, 0, 0, 0, 0},         // whitespace at the window end does not count
      {"   ", 3, 0, 0, 0, 0},
      {"abc ", 4, 4, 0, 0, 0},            // starting at the window end
      {"", 0, 0, 0, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(show(r.content) + " window " + std::to_string(r.window_end) + " from " +
                 std::to_string(r.start));
    std::size_t word_start = r.start, next = untouched;
    std::size_t length = next_word(reinterpret_cast<const unsigned char*>(r.content.data()),
                                   r.window_end, word_start, next);
    // The length alone tells success from failure.
    EXPECT_EQ(length, r.length);
    if (r.length) {
      EXPECT_EQ(word_start, r.word_start);
      EXPECT_EQ(next, r.next);
    } else {
      // Only next is checked after a failure. The start is left out because next_word may already
      // have moved it past leading white space before finding that the word has no end.
      EXPECT_EQ(next, untouched);
    }
  }
}

}  // namespace
