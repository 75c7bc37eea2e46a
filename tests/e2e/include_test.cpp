// Include directives end to end: the program run on resources that name
// sections of include files, checking standard output, exit status and the
// generated file byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

// The directives in these tests open with a euro sign, either as the one byte of Windows-1252 or
// as the three bytes of UTF-8, followed by (command:include file:section).
const std::string euro1252 = "\x80";
const std::string euro_utf8 = "\xE2\x82\xAC";
// A section's text runs from just after its name to the next "-->", and the white space character
// after the name belongs to it: top gives "\nTop bar\n" and foot gives " Bottom".
const std::string parts = "<!-- top\nTop bar\n-->\n<!-- foot Bottom-->";

// The array and declaration of resource k in an output without a symbol prefix.
std::string block(int k, const std::string& bytes, const std::string& url,
                  const std::string& servlet, const std::string& file_flags = "0",
                  const std::string& servlet_flags = "0") {
  // servlet and the flags are passed on as the texts expected in the declaration, so a resource
  // given without flags keeps the "0" defaults.
  return expected_block("file" + std::to_string(k), url, servlet, file_flags, servlet_flags, bytes);
}

// A failed run: its whole standard output, status 1, nothing on standard error
// and no output file left.
void expect_failure(const scratch_dir& dir, const run_result& r, const std::string& out) {
  // These checks do not stop at the first mismatch, so one failing case shows status, output and
  // leftover file together. They look for out.c, so the run must not be given another output with
  // -o.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(show(r.out), show(out));
  EXPECT_EQ(show(r.err), "");
  EXPECT_FALSE(file_exists(dir / "out.c"));
}

// A successful run: status 0, exactly the given standard output, and out.c equal to the expected
// blocks joined in argument order. The check that out.c exists is an ASSERT, which leaves this
// helper before the file is read; the calling test still goes on.
void expect_output(const scratch_dir& dir, const run_result& r, const std::string& out,
                   const std::string& generated) {
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(show(r.out), show(out));
  EXPECT_EQ(show(r.err), "");
  ASSERT_TRUE(file_exists(dir / "out.c"));
  EXPECT_EQ(show(read_file(dir / "out.c")), show(generated));
}

TEST(Include, UnknownCommandEndsTheRun) {
  scratch_dir dir;
  write_file(dir / "a.bin", "xy");
  write_file(dir / "parts.html", parts);
  // The command is taken with its blanks, so " g " is not the known command g, and the message
  // repeats it blanks included.
  write_file(dir / "page.html", "A" + euro1252 + "( g :parts.html:top)B");
  run_result r = run_pagestow(dir.path, {"a.bin,s", "page.html,s"});
  expect_failure(dir, r, banner + "pagestow: page.html: unknown <include> cmd:  g \n");
  // The good resource a.bin comes first, yet neither an output nor a temporary file may remain
  // beside the three inputs.
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"a.bin", "page.html", "parts.html"}));
}

TEST(Include, IncludeFileThatCannotBeOpenedEndsTheRun) {
  scratch_dir dir;
  run_shell(dir.path, "mkdir web");
  // This file is looked for in the root directory itself, so the name must be one that no system
  // has there.
  const std::string absent_at_root = "pagestow-no-such-include-3b9d.html";
  write_file(dir / "page.txt", euro1252 + "(g:missing.html:top)");
  write_file(dir / "web/page.txt", euro_utf8 + "(grep:missing.html:top)");
  write_file(dir / "root.txt", euro1252 + "(g:" + absent_at_root + ":a b)");
  // A directory named as the include file.
  run_shell(dir.path, "mkdir dir.html");
  write_file(dir / "dir.txt", euro1252 + "(G:dir.html:top)");

  struct failure_case {
    std::vector<std::string> args;
    std::string message;
  };
  // The message repeats the command in its written case but gives the include path after -d was
  // joined to it: missing.html becomes web/missing.html. With an empty -d the join still adds a
  // slash, which is why substr(1) drops the leading one from dir.path.
  const std::vector<failure_case> cases = {
      {{"page.txt,s"},
       "pagestow: page.txt: cannot open file for <include>(g:missing.html:top)\n"},
      {{"-d", "web", "page.txt,s"},
       "pagestow: web/page.txt: cannot open file for <include>(grep:web/missing.html:top)\n"},
      // An empty -d puts the include file at the root.
      {{"-d", "", dir.path.substr(1) + "/root.txt,s"},
       "pagestow: " + dir.path + "/root.txt: cannot open file for <include>(g:/" +
           absent_at_root + ":a b)\n"},
      {{"dir.txt,s"}, "pagestow: dir.txt: cannot open file for <include>(G:dir.html:top)\n"},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.message);
    expect_failure(dir, run_pagestow(dir.path, c.args), banner + c.message);
  }
}

TEST(Include, IncludePathFollowsInputDir) {
  scratch_dir dir;
  run_shell(dir.path, "mkdir web");
  // The two files of the same name differ in their text, so the embedded content shows which one
  // was opened.
  write_file(dir / "parts.html", "<!-- top root-->");
  write_file(dir / "web/parts.html", "<!-- top web-->");
  const std::string resource = "[" + euro1252 + "(g:parts.html:top)]";
  write_file(dir / "page.txt", resource);
  write_file(dir / "web/page.txt", resource);
  write_file(dir / "web/abs.txt", "[" + euro1252 + "(g:" + dir.path.substr(1) + "/parts.html:top)]");

  struct path_case {
    std::vector<std::string> args;
    std::string content;
    std::string url;
  };
  // The expected url is the last part of the resource's path, as in abs.txt for the full path
  // given with an empty -d.
  const std::vector<path_case> cases = {
      {{"page.txt,s"}, "[ root]", "page.txt"},
      {{"-d", "web", "page.txt,s"}, "[ web]", "page.txt"},
      {{"-d", "", dir.path.substr(1) + "/web/abs.txt,s"}, "[ root]", "abs.txt"},
  };
  for (const path_case& c : cases) {
    SCOPED_TRACE(c.args.front());
    expect_output(dir, run_pagestow(dir.path, c.args), banner, block(0, c.content, c.url, "s"));
  }
}

TEST(Include, IncludeFileTextIsLimitedToTenMillionBytes) {
  scratch_dir dir;
  const std::string section = "<!-- top END-->";
  // Stored with one CR LF, the text is exactly 10,000,000 bytes: accepted, and
  // the section at its very end is found.
  write_file(dir / "fits.html", "\r\n" + std::string(10000000 - 1 - section.size(), 'x') + section);
  write_file(dir / "big.html", std::string(10000001, 'x'));
  write_file(dir / "fits.txt", euro1252 + "(g:fits.html:top)");
  write_file(dir / "page.txt", euro1252 + "(g:big.html:top)");

  expect_output(dir, run_pagestow(dir.path, {"fits.txt,s"}), banner,
                block(0, " END", "fits.txt", "s"));

  // out.c still exists from the run above, so this also checks that a failed run removes the
  // earlier output, even when its first resource was good.
  expect_failure(dir, run_pagestow(dir.path, {"fits.txt,s", "page.txt,s"}),
                 banner + "pagestow: page.txt: include file too large for <include>(g:big.html:top)\n");
}

TEST(Include, VerboseRunPrintsEachDirective) {
  scratch_dir dir;
  write_file(dir / "parts.html", parts);
  write_file(dir / "page.txt",
             "A" + euro1252 + "(g:parts.html:top)B" + euro_utf8 + "(GREP:parts.html:foot)");
  // 1 + 9 + 1 + 7 = 18 bytes, the size in the "read" line below: it counts the expanded text, not
  // the file on disk. The directive lines come before it because expansion happens first.
  const std::string expanded = "A\nTop bar\nB Bottom";
  expect_output(dir, run_pagestow(dir.path, {"-v", "page.txt,srv"}),
                banner +
                    "\n\rfunction 'g' p1=parts.html p2=top\n\r"
                    "\n\rfunction 'GREP' p1=parts.html p2=foot\n\r"
                    "read  page.txt (18 bytes)\n"
                    "page.txt servlet='srv' flags='()|()' from args\n"
                    "write: out.c\n",
                block(0, expanded, "page.txt", "srv"));

  // The directive is printed before its command is rejected, so the verbose line appears even for
  // an unknown command.
  write_file(dir / "bad.html", euro1252 + "(got:parts.html:top)");
  expect_failure(dir, run_pagestow(dir.path, {"-v", "bad.html,s"}),
                 banner +
                     "\n\rfunction 'got' p1=parts.html p2=top\n\r"
                     "pagestow: bad.html: unknown <include> cmd: got\n");
}

TEST(Include, MetadataCommentMayComeFromAnIncludedSection) {
  scratch_dir dir;
  // The section ends at its own "-->", so the resource closes the comment.
  write_file(dir / "parts.html", "<!-- meta <!-- servlet inc_srv flags INC -->");
  write_file(dir / "page.html", euro1252 + "(g:parts.html:meta)-->\n<p>hi</p>");
  // The size printed is that of this whole text. The embedded content is shorter: the metadata
  // comment and the line end after it are gone, while the blank that began the section stays.
  const std::string expanded = " <!-- servlet inc_srv flags INC -->\n<p>hi</p>";
  expect_output(dir, run_pagestow(dir.path, {"-v", "page.html"}),
                banner + "\n\rfunction 'g' p1=parts.html p2=meta\n\r" + "read  page.html (" +
                    std::to_string(expanded.size()) + " bytes)\n" +
                    "page.html servlet='inc_srv' flags='(INC)|()' from file\n"
                    "write: out.c\n",
                block(0, " <p>hi</p>", "page.html", "inc_srv", "INC"));
}

TEST(Include, MarkupIsCompactedAfterExpansionButTextIsNot) {
  scratch_dir dir;
  // Of the line break and four blanks after the section name only the line break is kept, even in
  // page.txt. In page.html the two blanks, line break and four blanks between the paragraphs
  // shrink to two blanks.
  write_file(dir / "parts.html", "<!-- ind\n    <p>one</p>  \n    <p>two</p>\n-->");
  const std::string resource = "<div>  " + euro1252 + "(g:parts.html:ind)</div>";
  write_file(dir / "page.html", resource);
  write_file(dir / "page.txt", resource);
  // The blanks of the resource and the line break of the section form one run.
  expect_output(dir, run_pagestow(dir.path, {"page.html,s", "page.txt,s"}), banner,
                block(0, "<div>  <p>one</p>  <p>two</p>\n</div>", "page.html", "s") +
                    block(1, "<div>  \n<p>one</p>  \n    <p>two</p>\n</div>", "page.txt", "s"));
}

TEST(Include, OnlyTheNameDecidesExpansion) {
  scratch_dir dir;
  write_file(dir / "parts.html", parts);
  run_shell(dir.path, "mkdir docs.txt");
  const std::string resource = "A" + euro_utf8 + "(g:parts.html:top)B";
  // INDEX.HTML stays as it is because the match is case-sensitive. notes.txt.bak and
  // docs.txt/logo.png are expanded because ".txt" may stand anywhere in the path, a directory's
  // name included. For x, the ".txt" is in the servlet, which does not count.
  for (const char* name : {"INDEX.HTML", "notes.txt.bak", "x", "docs.txt/logo.png"})
    write_file(dir / name, resource);
  const std::string expanded = "A\nTop bar\nB";
  expect_output(dir,
                run_pagestow(dir.path, {"INDEX.HTML,s", "notes.txt.bak,s", "x,y.txt",
                                        "docs.txt/logo.png,s"}),
                banner,
                block(0, resource, "INDEX.HTML", "s") + block(1, expanded, "notes.txt.bak", "s") +
                    block(2, resource, "x", "y.txt") + block(3, expanded, "logo.png", "s"));
}

TEST(Include, EveryExpandableKindIsExpanded) {
  scratch_dir dir;
  write_file(dir / "parts.html", parts);
  const std::string resource = "A" + euro1252 + "(g:parts.html:foot)B";
  const std::vector<std::string> names = {"a.xml", "b.xsl", "c.html", "d.htm", "e.txt", "f.css"};
  std::vector<std::string> args;
  std::string expected;
  for (std::size_t k = 0; k < names.size(); k++) {
    write_file(dir / names[k], resource);
    args.push_back(names[k] + ",s");
    // The style sheet is the counterexample: its directive must be embedded byte for byte.
    bool expandable = names[k] != "f.css";
    expected += block(static_cast<int>(k), expandable ? "A BottomB" : resource, names[k], "s");
  }
  expect_output(dir, run_pagestow(dir.path, args), banner, expected);
}

TEST(Include, IncludePathOf999CharactersIsOpenedAndOneOf1000IsNot) {
  scratch_dir dir;
  // Four directories of 200 characters and a name that makes the path 999 or
  // 1000 characters long.
  std::string folders;
  // Each directory adds 201 characters with its slash, 804 in all, so the file names get 190 and
  // 191 letters before ".html". Splitting the path this way keeps every single name below the
  // usual limit of 255.
  for (int i = 0; i < 4; i++) folders += std::string(200, static_cast<char>('a' + i)) + "/";
  ASSERT_EQ(0, run_shell(dir.path, "mkdir -p " + folders));
  const std::string fits = folders + std::string(999 - folders.size() - 5, 'p') + ".html";
  const std::string longer = folders + std::string(1000 - folders.size() - 5, 'p') + ".html";
  ASSERT_EQ(999u, fits.size());
  write_file(dir / fits, parts);
  // The longer file really exists, so the failure below comes from the length of its path and not
  // from a missing file.
  write_file(dir / longer, parts);
  write_file(dir / "fits.txt", "[" + euro1252 + "(g:" + fits + ":foot)]");
  write_file(dir / "long.txt", "[" + euro1252 + "(g:" + longer + ":foot)]");

  expect_output(dir, run_pagestow(dir.path, {"fits.txt,s"}), banner,
                block(0, "[ Bottom]", "fits.txt", "s"));
  expect_failure(dir, run_pagestow(dir.path, {"long.txt,s"}),
                 banner + "pagestow: long.txt: cannot open file for <include>(g:" + longer + ":foot)\n");
}

}  // namespace
