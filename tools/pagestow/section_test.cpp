// Section extraction: the bodies of the named comments of an include file
// copied to the expanding read's destination.
#include "pagestow/section.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pagestow/include_file.h"
#include "pagestow/run_state.h"
#include "pagestow/text_stream.h"
#include "test_support.h"

using namespace std::string_literals;

namespace {


// Spare bytes that follow the usable range and are filled with 0xEE, so an overrun lands in owned
// memory and shows as a changed byte. Test inputs must not contain 0xEE, since a stray copy of it
// would go unnoticed.
constexpr std::size_t guard = 16;

// The bytes that one scan of include copies for section into a destination
// with room bytes before its bound; the guard bytes after it must stay untouched.
std::string scan(const std::string& include, const std::string& section, std::size_t room = 256) {
  std::vector<unsigned char> dest(room + guard, 0xEE);
  unsigned char* cursor = dest.data();
  unsigned char* const bound = dest.data() + room;
  // The cursor is passed by reference and moved past the copied bytes, so its final distance from
  // the start is the length of the result.
  scan_sections(reinterpret_cast<const unsigned char*>(include.data()), include.size(), section,
                cursor, bound);
  // This check comes before the subtraction below: a cursor in front of the buffer would turn into
  // a huge length when cast to size_t.
  if (cursor < dest.data() || cursor > bound) {
    ADD_FAILURE() << "cursor outside the destination";
    return "";
  }
  // With room 0 the whole buffer is guard, and the loop starts at its first byte.
  for (std::size_t i = room; i < dest.size(); i++)
    if (dest[i] != 0xEE) ADD_FAILURE() << "byte written past the bound at " << i;
  return std::string(reinterpret_cast<const char*>(dest.data()),
                     static_cast<std::size_t>(cursor - dest.data()));
}

struct scan_case {
  std::string include;
  std::string section;
  std::string copied;
};

TEST(ScanSections, CopiesTheBodiesOfMatchingComments) {
  // A comment's whole name must be a prefix of the section: head matches header, but headers does
  // not match head. Byte 0xC3 ends the name in the caf rows, so the name is caf and both sections
  // match. Of five dashes before '>', three belong to the body and the last two close the comment.
  // In a comment that does not match, dashes need not be adjacent: a-b-c has two, so the next '>'
  // closes it, while a-b has one, so the head comment behind it is swallowed.
  const std::vector<scan_case> cases = {
      // Name match: the section begins with the name, letters in any case.
      {"<!-- head\n  Hi there\n-->", "head", "\nHi there\n"},
      {"<!-- head\n  Hi there\n-->", "HEAD", "\nHi there\n"},
      {"<!-- head\n  Hi there\n-->", "header", "\nHi there\n"},
      {"<!-- head\n  Hi there\n-->", "head:x", "\nHi there\n"},
      {"<!-- head\n  Hi there\n-->", "hea", ""},
      {"<!-- HeAd x-->", "hEaD", " x"},
      {"<!-- headers x-->", "head", ""},
      {"<!-- h1 a--> <!-- h2 b-->", "h2", " b"},
      {"<!-- h1 a--> <!-- h2 b-->", "h", ""},
      {"<!-- h1 a--> <!-- h2 b-->", "h12", " a"},
      {"<!-- h1 a--> <!-- h2 b-->", "H1", " a"},
      // Only A-Z and a-z are folded.
      {"<!-- @ x-->", "`", ""},
      {"<!-- [ x-->", "{", ""},
      {"<!-- \xC0 x-->", "\xE0", ""},
      {"<!-- \xC0 x-->", "\xC0", " x"},
      // Several matches, in order, nothing between them.
      {"<!-- head one--><!-- head two-->", "head", " one two"},
      {"<!-- head one--><!-- other x--><!-- head two-->", "head", " one two"},
      // Blanks before the name are skipped, before the body dropped; the
      // terminator is copied.
      {"<!--head x-->", "head", " x"},
      {"<!--\n\thead:x y-->", "head", ":x y"},
      {"<!--\t\n\v\f\r head\t\n\v\f\r x-->", "head", "\tx"},
      {"<!-- head\n\n   body\n-->", "head", "\nbody\n"},
      {"<!-- head \xA0x-->", "head", " \xA0x"},
      {"<!-- head\xA0 x-->", "head", "\xA0x"},
      {"<!-- .x y-->", ".x", " y"},
      {"<!-- .x y-->", ".", ""},
      {"<!-- caf\xC3\xA9 x-->", "caf", "\xC3\xA9 x"},
      {"<!-- caf\xC3\xA9 x-->", "caf\xC3\xA9", "\xC3\xA9 x"},
      // Inside the body every byte is copied.
      {"<!-- head x -> y -> z -->", "head", " x -> y -> z "},
      {"<!-- head a--b-c-->", "head", " a--b-c"},
      // Dash runs before '>': 2, 5, 8 end the comment.
      {"<!-- head a--->b-->", "head", " a--->b"},
      {"<!-- head a---->b-->", "head", " a---->b"},
      {"<!-- head a----->b-->", "head", " a---"},
      {"<!-- head a------>b-->", "head", " a------>b"},
      {"<!-- head a------->b-->", "head", " a------->b"},
      {"<!-- head a-------->b-->", "head", " a------"},
      // Terminator and first body byte are never taken as dashes.
      {"<!-- head -->after-->", "head", " -->after"},
      {"<!-- head-->tail<!-- head x-->", "head", "-->tail<!-- head x"},
      // Unclosed comments.
      {"<!-- head never closed\nrest", "head", " never closed\nrest"},
      {"<!-- head", "head", ""},
      {"<!-- head\n", "head", "\n"},
      {"<!-- head x-", "head", " x"},
      {"<!-- head x--", "head", " x"},
      // A comment that does not match ends at the first '>' after its second '-'.
      {"<!-- nav x -> y -> z --><!-- head X-->", "head", " X"},
      {"<!-- other a-b-c > <!-- head X-->", "head", " X"},
      {"<!-- other a-b > <!-- head X-->", "head", ""},
      {"<!-- -->\n<!-- head\nHello\n-->", "head", ""},
      // Broken openings: the breaking byte does not begin a comment.
      {"<<!-- head X-->", "head", ""},
      {"<!<!-- head X-->", "head", ""},
      {"<!-<!-- head X-->", "head", ""},
      {"<x <!x <!-x <!-- head X-->", "head", " X"},
      // A NUL byte ends the scan.
      {"<!-- head x\0<!-- head y-->"s, "head", " x"},
      {"", "head", ""},
  };
  for (const scan_case& c : cases) {
    // Names the failing row, since all rows share the one expectation below.
    SCOPED_TRACE(show(c.include) + " / section " + show(c.section));
    EXPECT_EQ(show(scan(c.include, c.section)), show(c.copied));
  }
}

// The body is " abcdef", so room 4 keeps the blank and abc. Running out of room is not an error
// here: the scan returns with the cursor at the bound.
TEST(ScanSections, BytesPastTheBoundAreDropped) {
  EXPECT_EQ(show(scan("<!-- head abcdef-->", "head", 4)), " abc");
  // Later matches are dropped as well; the cursor stays at the bound.
  EXPECT_EQ(show(scan("<!-- head abcdef--><!-- head x-->", "head", 4)), " abc");
  // Cursor and bound are equal from the start, so not even the terminator may be written.
  EXPECT_EQ(show(scan("<!-- head abcdef-->", "head", 0)), "");
}

TEST(ScanSections, AppendsAtTheCursor) {
  unsigned char dest[16] = {'A', 'B'};
  unsigned char* cursor = dest + 2;
  const std::string include = "<!-- head xy-->";
  scan_sections(reinterpret_cast<const unsigned char*>(include.data()), include.size(), "head",
                cursor, dest + sizeof dest);
  // The body " xy" has three bytes, so a cursor that starts at 2 must end at 5. The two bytes
  // before it stay as they were.
  ASSERT_EQ(cursor, dest + 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(dest), 5), "AB xy");
}

// The text of a stream as read_text_stream gives it, with its capacity test.
struct text_read {
  std::string bytes;
  bool too_large = false;
};

text_read read_text(const std::string& stored, std::size_t capacity) {
  std::FILE* f = std::tmpfile();
  std::fwrite(stored.data(), 1, stored.size(), f);
  // A stream open for update needs a reposition between writing and reading, and the read has to
  // start at the first byte.
  std::rewind(f);
  std::vector<unsigned char> dest(capacity + guard, 0xEE);
  text_read r;
  std::size_t n = read_text_stream(f, dest.data(), capacity, r.too_large);
  std::fclose(f);
  for (std::size_t i = capacity; i < dest.size(); i++)
    if (dest[i] != 0xEE) ADD_FAILURE() << "byte written past the capacity at " << i;
  // Clamped after the failure is reported, so that the assign below stays inside the buffer.
  if (n > capacity) {
    ADD_FAILURE() << "count " << n << " exceeds the capacity";
    n = capacity;
  }
  r.bytes.assign(reinterpret_cast<const char*>(dest.data()), n);
  return r;
}

struct text_case {
  std::string stored;
  std::size_t capacity;
  std::string text;  // when it fits
  bool too_large;
};

// In "\r\r\n\n\r" the first CR is held, then emitted because another CR follows; the second joins
// its LF; the last is emitted when the stream ends. That late CR counts too, which is why "abcd\r"
// exceeds capacity 4. Bytes behind 0x1A do not count, so "abcd\x1Aefg" fits.
TEST(ReadTextStream, TranslatesLineEndsAndStopsAtEndOfText) {
  const std::vector<text_case> cases = {
      {"", 16, "", false},
      {"a\r\nb\r\n", 16, "a\nb\n", false},
      {"a\rb\r", 16, "a\rb\r", false},
      {"\r\r\n\n\r", 16, "\r\n\n\r", false},
      {"x\x1Ay", 16, "x", false},
      {"\x1A\r\n", 16, "", false},
      {"a\r\x1A\n", 16, "a\r", false},
      {"a\0b\r\n"s, 16, "a\0b\n"s, false},
      // Capacity 4: the text after translation is measured.
      {"abcd", 4, "abcd", false},
      {"abc\r\n", 4, "abc\n", false},
      {"ab\r\n\r\n", 4, "ab\n\n", false},
      {"abcd\x1A" "efg", 4, "abcd", false},
      {"abcde", 4, "", true},
      {"abcd\r", 4, "", true},
      {"abcd\r\n", 4, "", true},
      {"abc\r\nd", 4, "", true},
  };
  for (const text_case& c : cases) {
    SCOPED_TRACE(show(c.stored) + " / capacity " + std::to_string(c.capacity));
    text_read r = read_text(c.stored, c.capacity);
    EXPECT_EQ(r.too_large, c.too_large);
    // On overflow the reader may already have placed a prefix, so the bytes are compared just for
    // texts that fit.
    if (!c.too_large) {
      EXPECT_EQ(show(r.bytes), show(c.text));
    }
  }
}

// With x at offset 0 each CR has an odd offset. The reader takes blocks of 65536 bytes, so offset
// 65535, the last of the first block, is a CR whose LF opens the second. The held CR must survive
// from one block to the next, or this pair would come out as CR LF.
TEST(ReadTextStream, LongStreamsKeepPairsAcrossEveryBoundary) {
  // An odd offset puts CR LF pairs across any block boundary of the reads.
  std::string stored = "x", text = "x";
  for (int i = 0; i < 100000; i++) {
    stored += "\r\n";
    text += "\n";
  }
  // The long run without a CR spans several blocks and tests the bulk copy; zzz lies behind the
  // end of text and must not appear.
  stored += std::string(300000, 'y') + "\x1A" + "zzz";
  text += std::string(300000, 'y');
  text_read r = read_text(stored, 1000000);
  EXPECT_FALSE(r.too_large);
  EXPECT_EQ(r.bytes.size(), text.size());
  // A plain truth check keeps a failure from printing two strings of 400001 bytes.
  EXPECT_TRUE(r.bytes == text);
}

// Gives each test its own directory and run state, and puts back the working directory, which
// belongs to the whole process and is changed by some tests.
class ExtractSection : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_temp_dir("pagestow-section");
    ASSERT_FALSE(dir.empty());
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    // Saved before a test body can call chdir, for TearDown to return to.
    saved_cwd = buf;
    run.settings.input_dir = std::string_view(dir);
    run.current.current_path = "page.html";
    // A fatal error surfaces as the fatal_called exception that extract catches, so the test goes
    // on and can check the message.
    run.failure.fatal_hook = throw_fatal;
  }
  void TearDown() override {
    // Leaves the temporary directory before it is deleted; later tests would otherwise start in a
    // directory that no longer exists.
    EXPECT_EQ(chdir(saved_cwd.c_str()), 0);
    std::filesystem::remove_all(dir);
  }
  void write(const std::string& name, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before extract reads it. Binary mode keeps CR LF as given.
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }

  struct outcome {
    std::string copied;
    bool fatal = false;
    std::string out;
  };
  // Runs one extraction against a fresh 256-byte destination and gathers what was copied, whether
  // the run ended fatally and what was printed.
  outcome extract(const std::string& file, const std::string& section,
                  const std::string& command = "g") {
    std::vector<unsigned char> dest(256, 0xEE);
    unsigned char* cursor = dest.data();
    outcome o;
    // Must start before the call and be finished on both paths, as the fatal message is read from
    // standard output.
    stdout_capture capture;
    try {
      extract_section(run, cursor, dest.data() + dest.size(), command, file, section);
    } catch (const fatal_called&) {
      o.fatal = true;
    }
    o.out = capture.finish();
    o.copied.assign(reinterpret_cast<const char*>(dest.data()),
                    static_cast<std::size_t>(cursor - dest.data()));
    return o;
  }

  std::string dir, saved_cwd;
  // Shared by all extract calls of one test, so state left by one call is seen by the next.
  run_state run;
};

// Covers reading and scanning together. The 0x1A cuts the text before the closing dashes, and the
// unclosed body is still copied. The NUL passes the reader and ends the scan instead.
TEST_F(ExtractSection, IncludeFileIsReadAsText) {
  write("crlf.html", "<!-- head\r\nHi\r\n-->");
  write("eot.html", "<!-- head x\x1Ay-->");
  write("nul.html", "<!-- head x\0<!-- head y-->"s);
  // The doubled backslashes are needed because show writes a line feed as a backslash and an n.
  EXPECT_EQ(show(extract("crlf.html", "head").copied), "\\nHi\\n");
  EXPECT_EQ(show(extract("eot.html", "head").copied), " x");
  EXPECT_EQ(show(extract("nul.html", "head").copied), " x");
}

TEST_F(ExtractSection, ShorterFileReadAfterALongerOneSeesOnlyItsOwnBytes) {
  // The top comment starts at byte 11, exactly where the 11 bytes of short.html end. Leftover
  // bytes from this file would therefore form a complete match and yield " LEFT" in the second
  // read.
  write("long.html", "<!-- q A--><!-- top LEFT-->");
  write("short.html", "<!-- q B-->");
  EXPECT_EQ(show(extract("long.html", "top").copied), " LEFT");
  outcome o = extract("short.html", "top");
  EXPECT_FALSE(o.fatal);
  EXPECT_EQ(show(o.copied), "");
  EXPECT_EQ(show(extract("short.html", "q").copied), " B");
}

TEST_F(ExtractSection, IncludePathJoinsInputDirWhenPresent) {
  // The relative paths below, web/parts.html and parts.html, resolve against this directory.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::filesystem::create_directory(dir + "/web");
  write("parts.html", "<!-- top root-->");
  write("web/parts.html", "<!-- top web-->");

  run.settings.input_dir = std::string_view("web");
  EXPECT_EQ(show(extract("parts.html", "top").copied), " web");

  // With no input_dir the name is opened as it stands, without a '/' in front.
  run.settings.input_dir.reset();
  EXPECT_EQ(show(extract("parts.html", "top").copied), " root");

  // An empty input_dir still puts a '/' before the file.
  run.settings.input_dir = std::string_view("");
  // Drops the leading '/' of the absolute temporary path; the joining '/' restores it, so the file
  // is found from the root.
  const std::string below_root = dir.substr(1) + "/parts.html";
  EXPECT_EQ(show(extract(below_root, "top").copied), " root");
  outcome o = extract("pagestow-no-such-include-3b9d.html", "top");
  EXPECT_TRUE(o.fatal);
  EXPECT_EQ(show(o.out), show("pagestow: page.html: cannot open file for "
                              "<include>(g:/pagestow-no-such-include-3b9d.html:top)\n"));
}

TEST_F(ExtractSection, FileThatCannotBeOpenedEndsTheRun) {
  ASSERT_EQ(chdir(dir.c_str()), 0);
  run.settings.input_dir = std::string_view("web");
  run.current.current_path = "web/index.html";
  // The web directory does not exist yet, so the open fails. The message shows the joined path,
  // not the bare file name.
  outcome o = extract("parts.html", "top");
  EXPECT_TRUE(o.fatal);
  EXPECT_EQ(show(o.out),
            show("pagestow: web/index.html: cannot open file for <include>(g:web/parts.html:top)\n"));

  // The command as read, and a directory named as the file.
  ASSERT_EQ(mkdir((dir + "/web").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir + "/web/sub.html").c_str(), 0700), 0);
  // The directory must give the same message as a missing file. GREP and "a b" must appear in it
  // unchanged, with neither case folded nor blank removed.
  o = extract("sub.html", "a b", "GREP");
  EXPECT_TRUE(o.fatal);
  EXPECT_EQ(show(o.out),
            show("pagestow: web/index.html: cannot open file for <include>(GREP:web/sub.html:a b)\n"));
}

}  // namespace
