// The expanding read: include directives in a resource replaced by the sections
// of other files, every other byte passed on unchanged.
#include "pagestow/include_expand.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pagestow/command_line.h"
#include "pagestow/failure.h"
#include "pagestow/run_state.h"
#include "test_support.h"

using namespace std::string_literals;

namespace {

// Either spelling opens a directive when "(" follows it. As strings of their own they are joined
// with +, which keeps a following hex digit out of the escape: written as one literal, "\xAC5"
// would take the 5 as part of the escape.
const std::string euro1252 = "\x80";
const std::string euro_utf8 = "\xE2\x82\xAC";


// What one read left behind. When fatal is set, result is still 0 and the bytes of destination
// that were not reached hold the filler 0xEE.
struct expansion {
  std::size_t result = 0;
  std::string destination;  // the first result bytes; after a failure, the whole capacity
  bool fatal = false;
  std::string out;  // standard output during the read
};

// Roomy enough that the bound plays no part; cases about the bound give a capacity of their own.
constexpr std::size_t large = 4096;
constexpr std::size_t guard = 16;

// Runs the expanding read over input with a destination of the given capacity,
// followed by guard bytes that must stay untouched.
expansion expand_in(run_state& run, const std::string& input, std::size_t capacity) {
  std::FILE* stream = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), stream);
  // A stream open for update must be repositioned between writing and reading, and the read has to
  // begin at the first byte.
  std::rewind(stream);
  // The filler serves two checks: a changed guard byte betrays a write past the capacity, and
  // after a failure it marks the bytes that were not reached.
  std::vector<unsigned char> dest(capacity + guard, 0xEE);
  expansion e;
  {
    stdout_capture capture;
    try {
      e.result = read_expanded(run, dest.data(), 1, capacity, stream);
    } catch (const fatal_called&) {
      // fatal_exit calls the hook before it closes or removes anything, so the throw arrives here
      // with the text written so far still in the destination.
      e.fatal = true;
    }
    // Placed after the catch, so that a message printed just before the throw is collected too.
    e.out = capture.finish();
  }
  std::fclose(stream);
  for (std::size_t i = capacity; i < dest.size(); i++)
    if (dest[i] != 0xEE) ADD_FAILURE() << "byte written past the destination at " << i;
  // A failed read returns no count, so the whole capacity is kept for the test to look into.
  // Otherwise the minimum keeps guard bytes out of the text even if the result were too large.
  std::size_t kept = e.fatal ? capacity : std::min(e.result, capacity);
  e.destination.assign(reinterpret_cast<const char*>(dest.data()), kept);
  return e;
}

class ReadExpanded : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_temp_dir("pagestow-expand");
    // A fatal assertion leaves SetUp at once, and googletest then skips the test's body.
    ASSERT_FALSE(dir.empty());
    // The settings are given a view of dir's characters, so dir gets its final value first and is
    // not assigned again.
    run.settings.input_dir = std::string_view(dir);
    run.current.current_path = "page.html";
    // Without the hook, a directive that fails would reach std::_Exit in fatal_exit and end the
    // whole test program.
    run.failure.fatal_hook = throw_fatal;

    // A section's text starts right after its name and runs up to "-->", so foot yields " Bottom"
    // with its blank, and top yields "\nTop bar\n" with both line feeds.
    write("parts.html", "<!-- top\nTop bar\n-->\n<!-- foot Bottom-->");
    // The section is a blank and 36 characters, 37 bytes in all, which overfills the capacity of
    // 20 used with it.
    write("a", "<!-- foot 0123456789abcdefghijklmnopqrstuvwxyz-->");
    write("b", "<!-- s 12345678901-->");
    write("p(1).html", "<!-- top paren file-->");
    write(":parts.html", "<!-- top colon-->");
    write("parts2.html", "<!-- ) paren-->");
    // The section itself holds a complete directive. read_expanded looks for directives in its
    // copy of the input, not in the destination, so this one must come out as plain text.
    write("esc.html", "<!-- esc " + euro1252 + "(g:parts.html:top)-->");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  expansion expand(const std::string& input, std::size_t capacity = large) {
    return expand_in(run, input, capacity);
  }
  // Binary mode keeps line feeds as given, and the temporary stream closes at the end of the
  // statement, so the file is complete before a directive opens it.
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }
  // The command and section appear as the directive spells them, while the file appears with the
  // input directory in front.
  std::string cannot_open(const std::string& command, const std::string& file,
                          const std::string& section) const {
    return "pagestow: page.html: cannot open file for <include>(" + command + ":" + dir + "/" +
           file + ":" + section + ")\n";
  }

  // Declared before run and therefore destroyed after it, since the settings were given a view of
  // this string.
  std::string dir;
  run_state run;
};

struct expand_case {
  const char* label;
  std::string input;
  std::string expected;  // the destination's bytes; the result is their count
  std::size_t capacity = large;
};

TEST_F(ReadExpanded, ReplacesDirectivesAndCopiesEverythingElse) {
  const std::string e1 = euro1252, e3 = euro_utf8;
  // Literals containing NUL carry the s suffix, because a plain literal would end at the first
  // NUL. The bounded cases count bytes on both sides. With capacity 13, the input has 12 bytes and
  // passes the length check; the section places 12, leaving room for one byte of the three-byte
  // euro. With capacity 20, "Z" after the overfilling section no longer fits, so the read returns
  // before it reaches "(x:y:z)", whose command would otherwise be fatal.
  const std::vector<expand_case> cases = {
      {"utf-8 euro", "A" + e3 + "(g:parts.html:top)B", "A\nTop bar\nB"},
      {"single-byte euro, GREP", "A" + e1 + "(GREP:parts.html:foot)B", "A BottomB"},
      {"command G", e1 + "(G:parts.html:foot)", " Bottom"},
      {"command grep", e3 + "(grep:parts.html:foot)", " Bottom"},
      {"command Grep", e1 + "(Grep:parts.html:foot)", " Bottom"},
      {"command gReP", e1 + "(gReP:parts.html:foot)", " Bottom"},
      {"no euro: NUL, CR LF and high bytes unchanged", "a\0b\r\nc\rd\xff\xE2"s,
       "a\0b\r\nc\rd\xff\xE2"s},
      {"empty stream", "", ""},
      {"utf-8 euro not before '(' written back", "Price " + e3 + "5", "Price " + e3 + "5"},
      {"euro before euro", e1 + e1 + "(g:parts.html:foot)", e1 + " Bottom"},
      {"utf-8 euro before utf-8 euro", e3 + e3 + "(g:parts.html:foot)", e3 + " Bottom"},
      {"the byte after a euro examined afresh", e1 + e3 + "x" + e3 + e1 + "y" + e1,
       e1 + e3 + "x" + e3 + e1 + "y"},
      {"0x80 ending a two-byte character", "\xC4" + e1 + "(g:parts.html:foot)", "\xC4 Bottom"},
      {"part of a utf-8 euro is ordinary", "\xE2\x82x\xE2(\xE2\x82", "\xE2\x82x\xE2(\xE2\x82"},
      {"euro as the last byte", "ab" + e1, "ab"},
      {"utf-8 euro as the last bytes", "ab" + e3, "ab"},
      {"cut off after '('", "ab" + e1 + "(", "ab"},
      {"cut off in the command", "ab" + e1 + "(g", "ab"},
      {"cut off after the first ':'", "ab" + e1 + "(g:", "ab"},
      {"cut off in the file", "ab" + e1 + "(g:parts.html", "ab"},
      {"cut off after the second ':'", "ab" + e1 + "(g:parts.html:", "ab"},
      {"cut off in the section", "ab" + e3 + "(g:parts.html:top", "ab"},
      {"')' inside the command", e1 + "(g) hello", ""},
      {"':' inside the section", e1 + "(g:parts.html:top:x)", "\nTop bar\n"},
      {"line break inside the section", e1 + "(g:parts.html:top\nmore)", "\nTop bar\n"},
      {"the first ')' ends the directive", e1 + "(g:parts.html:top)x)", "\nTop bar\nx)"},
      {"two directives", e1 + "(g:parts.html:foot)" + e1 + "(g:parts.html:top)",
       " Bottom\nTop bar\n"},
      {"a euro inside the section does not nest",
       e1 + "(g:parts.html:" + e1 + "(g:parts.html:top))", ")"},
      {"parentheses inside the file", e1 + "(g:p(1).html:top)", " paren file"},
      {"':' as the file's first byte", e1 + "(g::parts.html:top)", " colon"},
      {"')' as the section's first byte", e1 + "(g:parts2.html:)x)", " paren"},
      {"command ends at a NUL byte", e1 + "(g\0x:parts.html:foot)"s, " Bottom"},
      {"file ends at a NUL byte", e1 + "(g:parts.html\0x:foot)"s, " Bottom"},
      {"included bytes are not scanned again", e1 + "(g:esc.html:esc)",
       " " + e1 + "(g:parts.html:top)"},
      {"capacity 10, 9 bytes", "012345678", "012345678", 10},
      {"capacity 10, 10 bytes", "0123456789", "0123456789", 10},
      {"capacity 12, euro written back up to the bound", "01234567" + e3 + "x",
       "01234567" + e3 + "x", 12},
      {"capacity 20, section cut at the bound", "01234" + e1 + "(g:a:foot)",
       "01234 0123456789abcd", 20},
      {"capacity 20, the first later byte ends the read", "01234" + e1 + "(g:a:foot)ZZ",
       "01234 0123456789abcd", 20},
      {"capacity 20, no directive after the read has ended",
       e1 + "(g:a:foot)Z" + e1 + "(x:y:z)", " 0123456789abcdefghi", 20},
      {"capacity 20, a stream of exactly 20 bytes", "x" + e1 + "(g:parts.html:top)",
       "x\nTop bar\n", 20},
      {"capacity 13, written-back euro cut at the bound", e1 + "(g:b:s)" + e3 + "z",
       " 12345678901\xE2", 13},
  };
  for (const expand_case& c : cases) {
    SCOPED_TRACE(c.label);
    expansion e = expand(c.input, c.capacity);
    EXPECT_FALSE(e.fatal);
    // Expected holds just the bytes placed, so its size is also the return value, even where that
    // equals the capacity.
    EXPECT_EQ(e.result, c.expected.size());
    EXPECT_EQ(show(e.destination), show(c.expected));
    EXPECT_EQ(show(e.out), "");
  }
}

struct failure_case {
  const char* label;
  std::string input;
  std::string command;  // as named in the message
};

TEST_F(ReadExpanded, UnknownCommandEndsTheRun) {
  const std::string e1 = euro1252, e3 = euro_utf8;
  // The command runs to the first ':' after its first byte, whatever lies between: "(g) a: b: c)"
  // gives the command "g) a". Each directive here is closed, since one cut off by the end of input
  // is dropped before its command is checked.
  const std::vector<failure_case> cases = {
      {"'(' begins the command", e1 + "((g:parts.html:top)", "(g"},
      {"blanks belong to the command", e3 + "( g : parts.html : top )", " g "},
      {"')' inside the command", e1 + "(g) a: b: c)", "g) a"},
      {"':' as the command's first byte", e1 + "(:g:parts.html:top)", ":g"},
      {"prefix of grep", e1 + "(gr:parts.html:top)", "gr"},
      {"longer than grep", e1 + "(greps:parts.html:top)", "greps"},
      {"g followed by more", e1 + "(go:parts.html:top)", "go"},
      {"other word", e1 + "(x:y:z)", "x"},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.label);
    expansion e = expand(c.input);
    EXPECT_TRUE(e.fatal);
    EXPECT_EQ(show(e.out), show("pagestow: page.html: unknown <include> cmd: " + c.command + "\n"));
  }
}

TEST_F(ReadExpanded, LaterDirectiveFailsAfterEarlierOneWasCarriedOut) {
  expansion e = expand(euro1252 + "(g:parts.html:foot)" + euro_utf8 + "(x:y:z)");
  EXPECT_TRUE(e.fatal);
  // After a failure destination spans all 4096 bytes, so only the seven that the first directive
  // placed are compared.
  EXPECT_EQ(show(e.destination.substr(0, 7)), " Bottom");
  EXPECT_EQ(show(e.out), show("pagestow: page.html: unknown <include> cmd: x\n"));
}

// Directives that touch have no bytes between them, and copying zero bytes succeeds even with no
// room left. The loop therefore goes on to the next directive, where a single byte in between
// would have ended the read.
TEST_F(ReadExpanded, DirectivesAfterAFilledDestinationAreStillCarriedOut) {
  // The section fills all 20 bytes; the next directive still opens its file.
  expansion missing = expand(euro1252 + "(g:a:foot)" + euro1252 + "(g:m:x)", 20);
  EXPECT_TRUE(missing.fatal);
  EXPECT_EQ(show(missing.destination), " 0123456789abcdefghi");
  EXPECT_EQ(show(missing.out), show(cannot_open("g", "m", "x")));

  expansion unknown = expand(euro1252 + "(g:a:foot)" + euro1252 + "(x:y:z)", 20);
  EXPECT_TRUE(unknown.fatal);
  EXPECT_EQ(show(unknown.out), show("pagestow: page.html: unknown <include> cmd: x\n"));

  // Without a later byte of its own the read ends normally at the bound.
  expansion full = expand(euro1252 + "(g:a:foot)" + euro1252 + "(g:a:n)", 20);
  EXPECT_FALSE(full.fatal);
  // The last copy is empty too, so this 20 is the distance from destination to cursor, not the
  // early return of the capacity.
  EXPECT_EQ(full.result, 20u);
  EXPECT_EQ(show(full.destination), " 0123456789abcdefghi");
}

TEST_F(ReadExpanded, FieldsAreNotTrimmed) {
  expansion e = expand(euro1252 + "(g: parts.html:top )");
  EXPECT_TRUE(e.fatal);
  // The blank stays in the file name, so a file called " parts.html" is looked for, and none
  // exists.
  EXPECT_EQ(show(e.out), show(cannot_open("g", " parts.html", "top ")));
}

TEST_F(ReadExpanded, VerboseLineComesBeforeTheDirectiveIsCarriedOut) {
  run.settings.verbose_level = 1;
  expansion ok = expand("A" + euro_utf8 + "(g:parts.html:top)B");
  EXPECT_FALSE(ok.fatal);
  EXPECT_EQ(show(ok.destination), show("A\nTop bar\nB"));
  EXPECT_EQ(show(ok.out), show("\n\rfunction 'g' p1=parts.html p2=top\n\r"));

  expansion missing = expand(euro1252 + "(Grep:missing.html:top)");
  EXPECT_TRUE(missing.fatal);
  EXPECT_EQ(show(missing.out), show("\n\rfunction 'Grep' p1=missing.html p2=top\n\r" +
                                    cannot_open("Grep", "missing.html", "top")));

  expansion unknown = expand(euro1252 + "( g :y:z)");
  EXPECT_TRUE(unknown.fatal);
  // The verbose line is printed before the command is checked, so even an unknown command leaves
  // one, with its blanks kept.
  EXPECT_EQ(show(unknown.out), show("\n\rfunction ' g ' p1=y p2=z\n\r"
                                    "pagestow: page.html: unknown <include> cmd:  g \n"));
}

TEST_F(ReadExpanded, StreamLongerThanTheCapacityIsRefusedWithoutExpansion) {
  // With verbose on, a directive carried out would print its line, so empty output shows that none
  // was.
  run.settings.verbose_level = 1;
  // The check needs one byte beyond the capacity: the euro, "(x:y:z)" and "ABC" make 11 bytes,
  // fread takes 10, and fgetc still finds the "C".
  const std::vector<expand_case> cases = {
      {"plain bytes", "0123456789AB", "", 10},
      {"directive with a wrong command", euro1252 + "(x:y:z)ABC", "", 10},
      {"directive with a missing file", euro1252 + "(g:m:x)ABC", "", 10},
      // Cut off at the capacity, its expansion would be empty.
      {"directive cut off by the capacity", euro1252 + "(g:parts.html:top)", "", 10},
  };
  // The destination is not compared, as it holds the raw start of the stream; the capacity as
  // result is what reports the refusal.
  for (const expand_case& c : cases) {
    SCOPED_TRACE(c.label);
    expansion e = expand(c.input, c.capacity);
    EXPECT_FALSE(e.fatal);
    EXPECT_EQ(e.result, c.capacity);
    EXPECT_EQ(show(e.out), "");
  }
}

}  // namespace
