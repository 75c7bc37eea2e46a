// End-to-end runs of the program: command line, driver, generated file,
// metadata comments and the driver's failure messages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace {

// The tests fill a scratch directory, start the program inside it, then compare its standard
// output, exit status, generated bytes and the names left in the directory. Expected bytes are
// built separately from the run: a resource row goes through block and blocks, and framed wraps
// the result for a .cpp output. Setup has to come before run_pagestow, and the directory listing
// after it, because the listing also shows leftover or missing files. The header named here is the
// one framed expects when a run gives no -i.
const std::string default_header = "common/interface/httpfile.h";

using opt = std::optional<std::string>;
using names = std::vector<std::string>;

// One resource as it should appear in the generated file.
struct resource {
  // The complete first constructor argument. Neither block nor blocks adds a -r root, so a row for
  // a run with "-r /root" must spell out "/root/a.bin".
  std::string url;
  // Absent and empty are different here and in the two flag fields: an absent text is expected as
  // 0, an empty one as nothing at all between the commas.
  opt servlet;
  opt file_flags;
  opt servlet_flags;
  // This can be shorter than the input file, because a found metadata comment, the blanks dropped
  // by compaction and dropped NUL bytes must be left out.
  std::string written;  // the bytes that reach the array
  // Set when content follows the last written value but is itself dropped, so that value still
  // ends in a comma.
  bool trailing_comma = false;
};

// Tests for presence, not for length: nullopt gives "0", while an empty string is returned as it
// is.
std::string expression(const opt& t) { return t ? *t : "0"; }

// The array and the declaration of the resource with index k.
std::string block(int k, const resource& r, const std::string& prefix = "") {
  // The prefix goes before the word "file", so prefix "ui_" and index 0 give the symbol ui_file0.
  return expected_block(prefix + "file" + std::to_string(k), r.url, expression(r.servlet),
                        expression(r.file_flags), expression(r.servlet_flags), r.written,
                        r.trailing_comma);
}

// The blocks of all resources, index 0 first.
std::string blocks(const std::vector<resource>& rs, const std::string& prefix = "") {
  // The position in the vector becomes the symbol number, so rows must stand in the order of the
  // file arguments, with repeated files listed again.
  std::string s;
  for (std::size_t k = 0; k < rs.size(); k++) s += block(static_cast<int>(k), rs[k], prefix);
  return s;
}

// The framing of an output whose path holds ".cpp".
std::string framed(const std::string& body, const std::string& header = default_header) {
  // Only the .cpp tests use this; for out.c the expected text is the bare blocks, and with no
  // resources an empty file.
  return "#include <platform.h>\r\n#include \"" + header + "\"\r\nNAMESPACE_BEGIN\r\n" + body +
         "NAMESPACE_END\r\n";
}

// Whole texts compared; a difference is shown readably, cut to the region
// around its first byte when the texts are long.
::testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // The form with two end iterators stops at the shorter text, so when one text is a prefix of the
  // other, the reported position is the shorter length.
  auto diff = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  std::size_t at = static_cast<std::size_t>(diff.first - actual.begin());
  // The comparison keeps the unsigned subtraction from wrapping. A difference at byte 200 starts
  // the excerpt at 140, one at byte 30 starts it at 0; from never passes the end of either text,
  // as substr requires.
  std::size_t from = at > 60 ? at - 60 : 0;
  return ::testing::AssertionFailure()
         << "sizes " << actual.size() << " (actual) and " << expected.size()
         << " (expected), first difference at byte " << at << "\n  actual:   "
         << show(actual.substr(from, 160)) << "\n  expected: " << show(expected.substr(from, 160));
}

// Standard output, exit status and an empty standard error.
void expect_run(const run_result& r, int status, const std::string& out) {
  // These checks are non-fatal, so one failing run reports status, output and error text together.
  // Both sides go through show so that the texts stay readable in the report.
  EXPECT_EQ(r.status, status);
  EXPECT_EQ(show(r.out), show(out));
  EXPECT_EQ(show(r.err), "");
}

void expect_generated(const std::string& path, const std::string& expected) {
  // A fatal assertion leaves only this helper; the calling test goes on to its next check.
  ASSERT_TRUE(file_exists(path)) << path;
  EXPECT_TRUE(same_bytes(read_file(path), expected)) << path;
}

// A relative path of nested directories exactly length characters long.
std::string deep_dir(std::size_t length) {
  std::string path;
  // Length 993 grows as 200, 401, 602, 803 and, after one more slash, 189 characters to 993.
  // Components stay at 200 or fewer because file systems limit a single name, commonly to 255
  // bytes.
  while (path.size() < length) {
    if (!path.empty()) path += '/';
    path += std::string(std::min<std::size_t>(200, length - path.size()), 'd');
  }
  return path;
}

void make_dir(const scratch_dir& s, const std::string& relative) {
  // The path is put between single quotes for the shell, so it must not contain a single quote
  // itself. With -p, missing parents are created too.
  ASSERT_EQ(run_shell(s.path, "mkdir -p '" + relative + "'"), 0) << relative;
}

// Bytes 0 to 250 over and over: values of one, two and three digits.
std::string patterned(std::size_t n) {
  std::string s(n, '\0');
  // A period of 251 does not divide the line length of 4000, so successive value lines start at
  // different values and a shifted or repeated line shows up as a difference.
  for (std::size_t i = 0; i < n; i++) s[i] = static_cast<char>(i % 251);
  return s;
}

// ---- runs that succeed ----

TEST(RunOutput, ReproducesTheTwoResourceExample) {
  if (windows_program()) GTEST_SKIP() << "on Windows a backslash separates directories: Windows.BackslashNames runs this there";
  scratch_dir s;
  // On this platform the backslash is part of one file name.
  write_file(s / "html\\index.html", "Hi\r\n  there\r\n");
  write_file(s / "empty.txt", "");
  // Without -k the part up to the backslash is dropped from the URL, leaving /res/index.html. The
  // 4 is the file's own flag and lands in the first pair of parentheses; the second stays 0 as
  // there is no -s.
  run_result r = run_pagestow(
      s.path, {"-o", "site.cpp", "-p", "ui_", "-r", "/res", "html\\index.html,page_servlet,4",
               "empty.txt"});
  expect_run(r, 0, banner);
  const std::string expected =
      "#include <platform.h>\r\n"
      "#include \"common/interface/httpfile.h\"\r\n"
      "NAMESPACE_BEGIN\r\n"
      "static byte ui_file0_content[] = {\r\n"
      "72,105,13,10,116,104,101,114,101,13,10\r\n"
      "};\r\n"
      "static class httpfile ui_file0 = httpfile(\"/res/index.html\",page_servlet,(4)|(0),"
      "ui_file0_content,sizeof(ui_file0_content));\r\n"
      "static byte ui_file1_content[] = {\r\n"
      "0\r\n"
      "};\r\n"
      "static class httpfile ui_file1 = httpfile(\"/res/empty.txt\",0,(0)|(0),"
      "ui_file1_content,0);\r\n"
      "NAMESPACE_END\r\n";
  // Checks the handwritten literal itself, so an accidental edit to it is noticed apart from any
  // change in the program.
  ASSERT_EQ(expected.size(), 435u);
  expect_generated(s / "site.cpp", expected);
  // The exact list also proves that no temporary file is left beside the output.
  EXPECT_EQ(list_dir(s.path), (names{"empty.txt", "html\\index.html", "site.cpp"}));
}

TEST(RunOutput, RunWithoutFilesWritesOnlyTheFraming) {
  struct row {
    std::vector<std::string> args;
    std::string out;  // after the banner
    std::string output;
    std::string bytes;
  };
  // A doubled -v prints no more than a single one. Option letters are case-sensitive: -O is
  // ignored and the output stays out.c. The last row is the only one with a .cpp name and so the
  // only one with framing.
  const std::vector<row> rows = {
      {{}, "", "out.c", ""},
      {{"-v"}, "write: out.c\n", "out.c", ""},
      {{"-v", "-v"}, "write: out.c\n", "out.c", ""},
      // The value of -o is the next argument, whatever it looks like.
      {{"-o", "-v"}, "", "-v", ""},
      // A value option without a value is ignored.
      {{"-o"}, "", "out.c", ""},
      {{"-x", "-", "-O", "--"}, "", "out.c", ""},
      {{"-o", "x.cpp"}, "", "x.cpp", framed("")},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(::testing::PrintToString(w.args));
    // A new directory for each row; otherwise an out.c from an earlier row could satisfy the
    // checks or spoil the listing.
    scratch_dir s;
    expect_run(run_pagestow(s.path, w.args), 0, banner + w.out);
    expect_generated(s / w.output, w.bytes);
    EXPECT_EQ(list_dir(s.path), names{w.output});
  }
}

TEST(RunOutput, VerboseLinesFollowEachEntry) {
  scratch_dir s;
  const std::string commented = "<!-- servlet pages flags CACHE -->\n<p/>";
  write_file(s / "a.bin", "xy");
  write_file(s / "b.html", commented);
  write_file(s / "c.bin", "");
  write_file(s / "d.bin", "z");
  // The -s stands after c.bin, so only d.bin receives SF. The two commas of "d.bin,," give it an
  // empty servlet and empty file flags of its own. The verbose run accepts "-verbose" as well as
  // "-v".
  run_result r = run_pagestow(
      s.path, {"-v", "a.bin,srv,F1", "b.html", "c.bin", "-s", ",SF", "d.bin,,", "-verbose"});
  // The sizes are those of the files as read: b.html is reported with its comment, although only
  // the four bytes of <p/> are written.
  expect_run(r, 0,
             banner +
                 "read  a.bin (2 bytes)\n"
                 "a.bin servlet='srv' flags='(F1)|()' from args\n"
                 "read  b.html (" + std::to_string(commented.size()) + " bytes)\n"
                 "b.html servlet='pages' flags='(CACHE)|()' from file\n"
                 "read  c.bin (0 bytes)\n"
                 "c.bin servlet='' flags='()|()' from file\n"
                 "read  d.bin (1 bytes)\n"
                 "d.bin servlet='' flags='()|(SF)' from args\n"
                 "write: out.c\n");
  // The verbose lines print '' for both c.bin and d.bin; only here does the difference show, as
  // c.bin gets 0 for its absent servlet and d.bin gets nothing.
  expect_generated(s / "out.c", blocks({
                                    {"a.bin", "srv", "F1", std::nullopt, "xy"},
                                    {"b.html", "pages", "CACHE", std::nullopt, "<p/>"},
                                    {"c.bin", std::nullopt, std::nullopt, std::nullopt, ""},
                                    {"d.bin", "", "", "SF", "z"},
                                }));
  EXPECT_EQ(list_dir(s.path), (names{"a.bin", "b.html", "c.bin", "d.bin", "out.c"}));
}

TEST(RunOutput, OptionsAfterTheFilesApplyToEveryRow) {
  scratch_dir s;
  make_dir(s, "in/sub");
  write_file(s / "in/a.bin", "A");
  // Twelve bytes on disk, as the verbose line reports. Compaction removes the three blanks after
  // the newline, so nine values are written.
  write_file(s / "in/sub/b.html", "<p>\n   x</p>");
  // Every option but -s acts on the whole run; the late -s gives nothing to
  // the rows before it.
  run_result r = run_pagestow(s.path, {"a.bin,s", "sub/b.html,t", "-o", "gen.cpp", "-p", "pre_",
                                       "-r", "/root", "-d", "in", "-k", "-i", "my/header.h", "-s",
                                       "late,LF", "-v"});
  expect_run(r, 0,
             banner +
                 "read  a.bin (1 bytes)\n"
                 "a.bin servlet='s' flags='()|()' from args\n"
                 "read  sub/b.html (12 bytes)\n"
                 "sub/b.html servlet='t' flags='()|()' from args\n"
                 "write: gen.cpp\n");
  // Because of -k the URL of the second row keeps sub/. The input directory "in" is not part of
  // either URL.
  const std::vector<resource> rows = {
      {"/root/a.bin", "s", std::nullopt, std::nullopt, "A"},
      {"/root/sub/b.html", "t", std::nullopt, std::nullopt, "<p>\nx</p>"},
  };
  expect_generated(s / "gen.cpp", framed(blocks(rows, "pre_"), "my/header.h"));
  EXPECT_EQ(list_dir(s.path), (names{"gen.cpp", "in"}));
}

TEST(RunOutput, EmptyInputDirPutsASlashBeforeEachName) {
  scratch_dir s;
  // The name below is made by cutting off the first character of the path, which only works if
  // that character is the slash the program will put back.
  ASSERT_EQ(s.path.front(), '/');
  write_file(s / "a.bin", "A");
  // Relative to the working directory this name does not exist; after the
  // empty input directory and its '/' it is the scratch directory's file.
  const std::string name = s.path.substr(1) + "/a.bin";
  run_result r = run_pagestow(s.path, {"-d", "", name + ",s", "-v"});
  expect_run(r, 0,
             banner + "read  " + name + " (1 bytes)\n" + name +
                 " servlet='s' flags='()|()' from args\nwrite: out.c\n");
  // The long directory part is absent from the URL because -k is not given.
  expect_generated(s / "out.c", block(0, {"a.bin", "s", std::nullopt, std::nullopt, "A"}));
  EXPECT_EQ(list_dir(s.path), (names{"a.bin", "out.c"}));
}

TEST(RunOutput, ValueLinesHold4000Values) {
  scratch_dir s;
  // One value either side of the line limit: 4000 values fill a line exactly and need no second
  // one, 4001 need a second line for a single value.
  const std::string exact = patterned(4000), over = patterned(4001);
  write_file(s / "f4000.bin", exact);
  write_file(s / "f4001.bin", over);
  write_file(s / "f8001.bin", patterned(8001));
  // Compaction drops two blanks: the line break falls after 4000 written
  // values, not after 4000 bytes of content.
  write_file(s / "g.html", "\n  " + std::string(4000, 'a'));
  // The 8001-byte file needs two full lines and a third with one value, which shows that the count
  // starts again after each break.
  run_result r =
      run_pagestow(s.path, {"f4000.bin,s", "f4001.bin,s", "f8001.bin,s", "g.html,s"});
  expect_run(r, 0, banner);
  std::string out = read_file(s / "out.c");
  expect_generated(s / "out.c",
                   blocks({{"f4000.bin", "s", std::nullopt, std::nullopt, exact},
                           {"f4001.bin", "s", std::nullopt, std::nullopt, over},
                           {"f8001.bin", "s", std::nullopt, std::nullopt, patterned(8001)},
                           {"g.html", "s", std::nullopt, std::nullopt,
                            "\n" + std::string(4000, 'a')}}));
  // The same shape spelled out for the 4001-byte resource: a full line that
  // ends in a comma, then the last value alone.
  const std::string head = "static byte file1_content[] = {\r\n";
  std::size_t at = out.find(head);
  // Must be fatal: with npos the position arithmetic below would point at an unrelated place.
  ASSERT_NE(at, std::string::npos);
  // Points at the carriage return that ends the first value line, so first_line holds the values
  // and commas without the line break.
  std::size_t line_end = out.find("\r\n", at + head.size());
  std::string first_line = out.substr(at + head.size(), line_end - at - head.size());
  // A last line of 4000 values would have 3999 commas. Here one more value follows, so the 4000th
  // value has its comma too.
  EXPECT_EQ(std::count(first_line.begin(), first_line.end(), ','), 4000);
  EXPECT_EQ(first_line.back(), ',');
  // The last byte is 4000 % 251 = 235. Without the cast to unsigned char it would read as -21
  // where char is signed.
  const std::string tail =
      "\r\n" + std::to_string(static_cast<unsigned char>(over.back())) + "\r\n};\r\n";
  EXPECT_EQ(show(out.substr(line_end, tail.size())), show(tail));
}

TEST(RunOutput, ResourceOf9999999BytesIsAccepted) {
  scratch_dir s;
  make_dir(s, "in");
  // The largest size that is accepted; DriverMessages shows that one byte more is refused.
  const std::string bytes = patterned(9'999'999);
  write_file(s / "in/big.bin", bytes);
  expect_run(run_pagestow(s.path, {"-d", "in", "big.bin,s"}), 0, banner);
  expect_generated(s / "out.c", block(0, {"big.bin", "s", std::nullopt, std::nullopt, bytes}));
  EXPECT_EQ(list_dir(s.path), (names{"in", "out.c"}));
}

TEST(RunOutput, ThousandFileArgumentsAreAccepted) {
  scratch_dir s;
  // Exactly 1000 file arguments are allowed, and the -v added later does not count as one.
  // DriverMessages has the refused case of 1001.
  write_file(s / "a.bin", "AB");
  // A file listed more than once is a resource of its own each time.
  std::vector<std::string> args(1000, "a.bin,s");
  args.push_back("-v");
  std::string out = banner;
  for (int k = 0; k < 1000; k++)
    out += "read  a.bin (2 bytes)\na.bin servlet='s' flags='()|()' from args\n";
  out += "write: out.c\n";
  expect_run(run_pagestow(s.path, args), 0, out);
  // All rows are equal, but blocks numbers them file0 to file999, so each repetition must get its
  // own array and declaration.
  std::vector<resource> rs(1000, {"a.bin", "s", std::nullopt, std::nullopt, "AB"});
  expect_generated(s / "out.c", blocks(rs));
  EXPECT_EQ(list_dir(s.path), (names{"a.bin", "out.c"}));
}

TEST(RunOutput, PathOf999CharactersIsAccepted) {
  scratch_dir s;
  // "/f.bin" takes 6 of the 999 characters, leaving 993 for the directory. The limit applies to
  // input directory, slash and name together, not to the scratch directory in front.
  const std::string dir = deep_dir(999 - std::string("/f.bin").size());
  make_dir(s, dir);
  write_file(s / (dir + "/f.bin"), "F");
  ASSERT_EQ((dir + "/f.bin").size(), 999u);
  expect_run(run_pagestow(s.path, {"-d", dir, "f.bin,s"}), 0, banner);
  expect_generated(s / "out.c", block(0, {"f.bin", "s", std::nullopt, std::nullopt, "F"}));
  // Only the top level is listed, so the nested path appears as its first component of 200
  // characters.
  EXPECT_EQ(list_dir(s.path), (names{std::string(200, 'd'), "out.c"}));
}

// ---- metadata comments ----

TEST(RunMetadata, CommentSuppliesServletAndFlags) {
  scratch_dir s;
  // The whitespace after the comment goes with it: both line breaks and the two blanks vanish and
  // the content starts at <p>, while the final line break stays.
  write_file(s / "page.html", "<!-- servlet pages flags FLAG_X -->\r\n\r\n  <p>Hi</p>\r\n");
  // Bytes before the comment stay.
  write_file(s / "after.html", "\xEF\xBB\xBF<!-- servlet s2 -->\n<b>");
  write_file(s / "none.bin", "<!-- servlet x -->");
  expect_run(run_pagestow(s.path, {"page.html", "after.html", "none.bin"}), 0, banner);
  expect_generated(s / "out.c",
                   blocks({{"page.html", "pages", "FLAG_X", std::nullopt, "<p>Hi</p>\r\n"},
                           {"after.html", "s2", std::nullopt, std::nullopt, "\xEF\xBB\xBF<b>"},
                           // No whitespace after the closing word: no comment.
                           {"none.bin", std::nullopt, std::nullopt, std::nullopt,
                            "<!-- servlet x -->"}}));
  EXPECT_EQ(list_dir(s.path), (names{"after.html", "none.bin", "out.c", "page.html"}));
}

TEST(RunMetadata, ForceMetadataOverridesTheArguments) {
  scratch_dir s;
  write_file(s / "page.html", "<!-- servlet pages flags CF -->\n<p/>");
  write_file(s / "none.bin", "plain");
  // Repeating -f changes nothing, and it reaches rows on both sides of it. For none.bin neither
  // cmd from its argument nor main from -s survives.
  run_result r = run_pagestow(
      s.path, {"-f", "-s", "main,SF", "page.html,cmd,CMDF", "none.bin,cmd,CMDF", "-f", "-v"});
  // The 36 bytes are 31 for the comment, one newline and four for <p/>.
  expect_run(r, 0,
             banner +
                 "read  page.html (36 bytes)\n"
                 "page.html servlet='pages' flags='(CF)|(SF)' from file\n"
                 "read  none.bin (5 bytes)\n"
                 "none.bin servlet='' flags='()|(SF)' from file\n"
                 "write: out.c\n");
  // Without a comment both texts end absent; the servlet flags still apply.
  expect_generated(s / "out.c", blocks({{"page.html", "pages", "CF", "SF", "<p/>"},
                                        {"none.bin", std::nullopt, std::nullopt, "SF", "plain"}}));
  EXPECT_EQ(list_dir(s.path), (names{"none.bin", "out.c", "page.html"}));
}

TEST(RunMetadata, ServletFromTheArgumentsKeepsTheComment) {
  scratch_dir s;
  // A servlet given by argument, even an empty one, means the comment is not taken as metadata; it
  // remains part of the content and must appear among the written values.
  const std::string comment = "<!-- servlet pages -->\n<p/>";
  write_file(s / "page.html", comment);
  write_file(s / "other.html", comment);
  // An argument that ends in its comma gives the empty servlet, written as
  // nothing.
  run_result r = run_pagestow(s.path, {"page.html,", "other.html,srv"});
  expect_run(r, 0, banner);
  expect_generated(s / "out.c",
                   blocks({{"page.html", "", std::nullopt, std::nullopt, comment},
                           {"other.html", "srv", std::nullopt, std::nullopt, comment}}));
  EXPECT_EQ(list_dir(s.path), (names{"other.html", "out.c", "page.html"}));
}

TEST(RunMetadata, FoundCommentDropsEveryNulByte) {
  scratch_dir s;
  // The explicit length 4 is needed because a string built from the literal alone would end at the
  // first NUL. After the comment is removed, A and B remain and are written as "65,66,".
  write_file(s / "data.bin", "<!-- servlet s -->\n" + std::string("A\0B\0", 4));
  write_file(s / "raw.bin", std::string("A\0B", 3));
  expect_run(run_pagestow(s.path, {"data.bin", "raw.bin"}), 0, banner);
  // The last byte is a dropped NUL, so the last value keeps its comma.
  expect_generated(s / "out.c",
                   blocks({{"data.bin", "s", std::nullopt, std::nullopt, "AB", true},
                           // Without a found comment a NUL byte is an ordinary value.
                           {"raw.bin", std::nullopt, std::nullopt, std::nullopt,
                            std::string("A\0B", 3)}}));
  EXPECT_EQ(list_dir(s.path), (names{"data.bin", "out.c", "raw.bin"}));
}

TEST(RunMetadata, OptionSCarriesServletFlagsToLaterRows) {
  scratch_dir s;
  for (const char* f : {"a.bin", "b.bin", "c.bin", "d.bin", "e.bin"}) write_file(s / f, "x");
  // Each -s replaces both defaults. "other" has no comma, so SF1 is gone for c.bin; ",X,Y" is
  // split at its first comma only, giving an empty servlet and the flags X,Y. b.bin overrides the
  // servlet but still receives SF1.
  run_result r = run_pagestow(s.path, {"e.bin", "-s", "main,SF1", "a.bin", "b.bin,own,FF", "-s",
                                       "other", "c.bin", "-s", ",X,Y", "d.bin"});
  expect_run(r, 0, banner);
  expect_generated(s / "out.c", blocks({{"e.bin", std::nullopt, std::nullopt, std::nullopt, "x"},
                                        {"a.bin", "main", std::nullopt, "SF1", "x"},
                                        {"b.bin", "own", "FF", "SF1", "x"},
                                        {"c.bin", "other", std::nullopt, std::nullopt, "x"},
                                        {"d.bin", "", std::nullopt, "X,Y", "x"}}));
  EXPECT_EQ(list_dir(s.path), (names{"a.bin", "b.bin", "c.bin", "d.bin", "e.bin", "out.c"}));
}

// ---- failures ----

TEST(RunFailure, FailureAtTheThirdEntryLeavesNoOutput) {
  scratch_dir s;
  write_file(s / "a.bin", "AB");
  write_file(s / "b.txt", "txt");
  write_file(s / "d.bin", "D");
  // d.bin exists so that its missing verbose lines prove the run stops at c.bin instead of
  // skipping it.
  run_result r = run_pagestow(s.path, {"-v", "a.bin,s", "b.txt", "c.bin,s", "d.bin,s"});
  // The failure message ends without a newline, unlike the verbose lines, and goes to standard
  // output; expect_run requires standard error to stay empty.
  expect_run(r, 1,
             banner +
                 "read  a.bin (2 bytes)\n"
                 "a.bin servlet='s' flags='()|()' from args\n"
                 "read  b.txt (3 bytes)\n"
                 "b.txt servlet='' flags='()|()' from file\n"
                 "file c.bin not found, exit");
  // Two resources were already processed, yet no partial out.c may remain.
  EXPECT_EQ(list_dir(s.path), (names{"a.bin", "b.txt", "d.bin"}));
}

TEST(RunFailure, DriverMessages) {
  // One character more than PathOf999CharactersIsAccepted: 994 for the directory and 6 for
  // "/f.bin". The file is really created, so its length is the reason it is not found.
  const std::string deep = deep_dir(1000 - std::string("/f.bin").size());
  std::vector<std::string> too_many(1001, "a.bin,s");
  struct row {
    const char* what;
    // May be null when a row needs no files.
    std::function<void(const scratch_dir&)> setup;
    std::vector<std::string> args;
    std::string message;  // after the banner
    names left;           // the scratch directory afterwards
    // Pairs of path and expected bytes, for files the failed run must not have altered; the
    // listing alone would not reveal a file that was emptied.
    std::vector<std::pair<std::string, std::string>> untouched;
  };
  auto a_bin = [](const scratch_dir& s) { write_file(s / "a.bin", "AB"); };
  auto in_dir = [](const std::string& name, std::size_t size) {
    // Captures by copy, because name may refer to a temporary that is gone by the time the row's
    // setup runs.
    return [=](const scratch_dir& s) {
      make_dir(s, "in");
      write_file(s / ("in/" + name), std::string(size, 'x'));
    };
  };
  const std::vector<row> rows = {
      {"output in a missing directory", a_bin, {"-o", "nodir/out.c", "a.bin,s"},
       "outfile nodir/out.c not open, exit", {"a.bin"}, {{"a.bin", "AB"}}},
      // An output that cannot be opened is never deleted, not even an
      // empty directory.
      {"output is a directory",
       [](const scratch_dir& s) { make_dir(s, "outdir"); },
       {"a.bin,s", "-o", "outdir"},
       "outfile outdir not open, exit",
       {"outdir"},
       {}},
      {"missing file", a_bin, {"a.bin,s", "missing.bin,s"}, "file missing.bin not found, exit",
       {"a.bin"}, {}},
      {"empty argument", a_bin, {"a.bin,s", ""}, "file  not found, exit", {"a.bin"}, {}},
      {"directory as a resource", [](const scratch_dir& s) { make_dir(s, "sub"); },
       {"sub,s"}, "file sub not found, exit", {"sub"}, {}},
      {"directory as an expandable resource",
       [](const scratch_dir& s) { make_dir(s, "dir.html"); },
       {"dir.html,s"},
       "file dir.html not found, exit",
       {"dir.html"},
       {}},
      {"empty input directory", nullptr, {"-d", "", "nothere.bin,s"},
       "file /nothere.bin not found, exit", {}, {}},
      {"path over 999 characters",
       [&](const scratch_dir& s) {
         // The enclosing lambda holds deep by reference, which works because the rows are used
         // only inside this test.
         make_dir(s, deep);
         write_file(s / (deep + "/f.bin"), "F");
       },
       {"-d", deep, "f.bin,s"},
       "file " + deep + "/f.bin not found, exit",
       {std::string(200, 'd')},
       {}},
      // The name, not the path under which the file was opened.
      {"resource over the limit", in_dir("big.bin", 12'000'000), {"-d", "in", "big.bin,s"},
       "file big.bin too large, exit", {"in"}, {}},
      {"resource of exactly 10,000,000 bytes", in_dir("big.bin", 10'000'000),
       {"-d", "in", "big.bin,s"}, "file big.bin too large, exit", {"in"}, {}},
      {"expandable resource of exactly 10,000,000 bytes", in_dir("big.txt", 10'000'000),
       {"-d", "in", "big.txt,s"}, "file big.txt too large, exit", {"in"}, {}},
      // Refused before the output is opened: an old output stays as it was.
      {"1001 file arguments",
       [](const scratch_dir& s) {
         write_file(s / "a.bin", "AB");
         // Old content distinguishes a refusal before opening from one after it, which would have
         // truncated or removed the file.
         write_file(s / "out.c", "old");
       },
       too_many,
       "too many files, exit",
       {"a.bin", "out.c"},
       {{"out.c", "old"}}},
      {"output named like a later input",
       [](const scratch_dir& s) {
         write_file(s / "a.bin", "AB");
         write_file(s / "b.bin", "CD");
       },
       {"a.bin,s", "b.bin,s", "-o", "b.bin"},
       "outfile b.bin is also an input file, exit",
       {"a.bin", "b.bin"},
       {{"a.bin", "AB"}, {"b.bin", "CD"}}},
      {"output is a hard link of an input",
       [](const scratch_dir& s) {
         write_file(s / "a.bin", "AB");
         // Both names now lead to the same file, so comparing path texts would miss the clash;
         // writing to b.bin would destroy a.bin.
         ASSERT_EQ(link((s / "a.bin").c_str(), (s / "b.bin").c_str()), 0);
       },
       {"-o", "b.bin", "a.bin,s"},
       "outfile b.bin is also an input file, exit",
       {"a.bin", "b.bin"},
       {{"a.bin", "AB"}}},
      {"output is an input under the input directory", in_dir("x.bin", 3),
       {"-o", "in/x.bin", "-d", "in", "x.bin,s"}, "outfile in/x.bin is also an input file, exit",
       {"in"}, {{"in/x.bin", "xxx"}}},
  };
  for (const row& w : rows) {
    SCOPED_TRACE(w.what);
    scratch_dir s;
    // Calling an empty std::function throws std::bad_function_call, so a null setup has to be
    // skipped.
    if (w.setup) w.setup(s);
    expect_run(run_pagestow(s.path, w.args), 1, banner + w.message);
    EXPECT_EQ(list_dir(s.path), w.left);
    for (const auto& [path, bytes] : w.untouched)
      EXPECT_EQ(show(read_file(s / path)), show(bytes)) << path;
  }
}

TEST(RunFailure, WriteErrorEndsTheRun) {
  struct stat before;
  // /dev/full is a Linux device on which every write fails for lack of space. The test is skipped
  // where it is missing or is not a character device.
  if (stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode)) GTEST_SKIP() << "no /dev/full";
  // A small output fails when it is flushed at the end; a large one while
  // the resource is being written.
  for (std::size_t size : {2u, 1'000'000u}) {
    SCOPED_TRACE(size);
    scratch_dir s;
    write_file(s / "a.bin", std::string(size, 'A'));
    expect_run(run_pagestow(s.path, {"-o", "/dev/full", "a.bin,s"}), 1,
               banner + "outfile /dev/full write error, exit");
    struct stat after;
    // A failed run removes its partial output, but that must not happen to a device. The same
    // device number afterwards shows it was neither deleted nor replaced by an ordinary file.
    ASSERT_EQ(stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(list_dir(s.path), names{"a.bin"});
  }
}

}  // namespace
