// Unit tests of finding where a failed run failed, on messages and pages made here.
#include "helperlib/failure_place.h"

#include <gtest/gtest.h>

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a kind is added.
const char* kind_name(failure_kind k) {
  switch (k) {
    case failure_kind::unknown: return "unknown";
    case failure_kind::missing_resource: return "missing_resource";
    case failure_kind::too_large: return "too_large";
    case failure_kind::compression: return "compression";
    case failure_kind::unknown_command: return "unknown_command";
    case failure_kind::include_failure: return "include_failure";
  }
  // Reached only by a value that is none of the enumerators.
  return "?";
}

// kind, entry and file in one comparable line.
std::string shown(const failure_place& p) {
  // Entry and file keep their defaults for this kind, and an entry of 0 would read as the first
  // argument.
  if (p.kind == failure_kind::unknown) return "unknown";
  return std::string(kind_name(p.kind)) + " " + std::to_string(p.entry) + " " + p.file;
}

TEST(FailurePlace, TheMessageNamesKindAndArgument) {
  // The file arguments get the indexes 0 to 3 in this order, with index.html at both 0 and 2. A
  // failure of that page must report 0, since find_failure stops at the first entry that fits. The
  // directory web is part of an entry's path but not of its name, so the "too large" and
  // "compress" rows say big.bin and app.js while the expected file has web/ in front.
  const invocation call = make_invocation({"-d", "web", "index.html", "app.js,file,GZIP", "index.html", "big.bin"}, "/w");
  const std::string banner = "pagestow 1.12\n";
  const struct {
    const char* what;
    std::string output;
    const char* expected;
  } cases[] = {
      {"missing resource", banner + "file web/app.js not found, exit", "missing_resource 1 web/app.js"},
      {"missing resource after progress lines",
       banner + "read  index.html (9 bytes)\nindex.html servlet='p' flags='(0)|(0)' from args\nfile web/app.js not found, exit",
       "missing_resource 1 web/app.js"},
      {"too large, by name", banner + "file big.bin too large, exit", "too_large 3 web/big.bin"},
      {"compression", banner + "sh: 1: gzip: not found\nFailed to open compress file app.js\n",
       "compression 1 web/app.js"},
      {"unknown command after its progress line",
       banner + "\n\rfunction 'x' p1=parts.html p2=top\n\rpagestow: web/index.html: unknown <include> cmd: x\n",
       "unknown_command 0 web/index.html"},
      {"missing include file",
       banner + "pagestow: web/index.html: cannot open file for <include>(g:web/parts.html:top)\n",
       "include_failure 0 web/index.html"},
      {"include file too large",
       banner + "pagestow: web/index.html: include file too large for <include>(g:web/big.html:top)\n",
       "include_failure 0 web/index.html"},
      {"the output file", banner + "outfile /w/site.c not open, exit", "unknown"},
      {"a message inside a line is none", banner + "xfile web/app.js not found, exit", "unknown"},
      {"a message not at the end is none", banner + "file web/app.js not found, exit\nmore", "unknown"},
      {"another path", banner + "file web/other.js not found, exit", "unknown"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(find_failure(c.output, call)), c.expected) << c.what;
  // The message comes back without the banner, and with no line end because this kind of message
  // has none.
  EXPECT_EQ(find_failure(banner + "file web/app.js not found, exit", call).message, "file web/app.js not found, exit");
}

// Each message goes through find_failure first, because place_directive relies on the kind, file
// and message set there.
TEST(FailurePlace, TheDirectiveThatGivesTheMessage) {
  const invocation call = make_invocation({"-d", "web", "index.html"}, "/w");
  const std::string page =
      "<html>\r\n"
      "\xE2\x82\xAC(g:parts.html:head)\r\n"
      "  <p>\xE2\x82\xAC(g:gone.html:top) \xE2\x82\xAC(x:parts.html:top)</p>\r\n"
      "\x80( g :parts.html:top)\r\n";
  const struct {
    const char* what;
    std::string message;
    // Both stay 0 when no directive of the page gives the message.
    int line, column;
    const char* include_file;
  } cases[] = {
      {"unknown command", "pagestow: web/index.html: unknown <include> cmd: x\n", 3, 27, ""},
      {"a command with blanks", "pagestow: web/index.html: unknown <include> cmd:  g \n", 4, 1, ""},
      {"missing include file", "pagestow: web/index.html: cannot open file for <include>(g:web/gone.html:top)\n", 3, 6,
       "web/gone.html"},
      {"no directive gives it any more", "pagestow: web/index.html: unknown <include> cmd: y\n", 0, 0, ""},
      {"another page's message", "pagestow: web/other.html: cannot open file for <include>(g:web/gone.html:top)\n", 0,
       0, ""},
  };
  for (const auto& c : cases) {
    failure_place p = find_failure("pagestow 1.12\n" + c.message, call);
    if (p.kind == failure_kind::unknown) {  // another page: nothing to place
      EXPECT_EQ(c.line, 0) << c.what;
      continue;
    }
    place_directive(p, page, call);
    // Line, column and include file are compared as one string, so a mismatch shows all three. The
    // include file stays empty for an unknown command, as place_directive sets it only for an
    // include failure.
    EXPECT_EQ(std::to_string(p.line) + ":" + std::to_string(p.column) + " " + p.include_file,
              std::to_string(c.line) + ":" + std::to_string(c.column) + " " + c.include_file)
        << c.what;
  }
}

TEST(FailurePlace, LinesAroundStopAtTheEnds) {
  auto shown_lines = [](std::string_view bytes, int line, int around) {
    std::string text;
    for (const numbered_line& l : lines_around(bytes, line, around)) text += std::to_string(l.number) + "|" + l.text + ";";
    return text;
  };
  EXPECT_EQ(shown_lines("a\nb\r\nc\nd\ne\n", 3, 1), "2|b;3|c;4|d;");
  EXPECT_EQ(shown_lines("a\nb\nc\n", 1, 2), "1|a;2|b;3|c;");
  EXPECT_EQ(shown_lines("a\nb\nc", 3, 5), "1|a;2|b;3|c;");
  // Empty input still has one line, which is empty.
  EXPECT_EQ(shown_lines("", 1, 2), "1|;");
}

}  // namespace
