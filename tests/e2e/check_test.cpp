// pagestow-check run on small sites: the exact warnings of each hazard beside
// a clean twin, the budget under, at and over it, the manifest held against the
// arrays of pagestow's own run, a source read without running pagestow, and
// the exit statuses. Runs against whichever program is under test
// (tests/windows/run: pagestow-check.exe beside pagestow.exe under Wine).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "helperlib/generated_reader.h"
#include "harness.h"

namespace {

using files = std::vector<std::pair<std::string, std::string>>;
using lines = std::vector<std::string>;

// Each test gets its own object of this fixture, so no two tests share a site, a temporary
// directory or a manifest. A test puts files, runs check and compares the output and the exit
// status; within one test the files stay from run to run unless fresh_site moves the site
// elsewhere.
class Check : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running at all, so a test can take the three
  // directories and the gzip in bin for granted. The gzip is the real one because several tests
  // compare embedded sizes that only actual compression gives.
  void SetUp() override {
    ASSERT_EQ(0, run_shell(scratch.path, "mkdir -p site tmp bin"));
    install_real_gzip(bin, "/bin/gzip");
  }
  // Writes below the site's current folder. A file of the same name is replaced and the others
  // stay, which the tests of two builds rely on: they put only what changed. Tests with subfolders
  // call make_dirs before they put files into them.
  void put(const files& site_files) {
    for (const auto& f : site_files) write_file(site / f.first, f.second);
  }
  // The site is the working directory of the run, so relative names in args, such as m.json or
  // own.c, are found again at site / name. The path is read at each call, so a run after
  // fresh_site works in the new folder.
  run_result check(const std::vector<std::string>& args) { return run_check(site.path, args, tmp, bin); }
  // Points site at a new, empty folder: the earlier ones stay until the
  // scratch directory goes, so nothing is removed on the way.
  void fresh_site() {
    // The counter goes up before it is used, so the first new folder is site-1 and the one made by
    // SetUp, plain site, is not used again. Only site moves: tmp and bin stay the same for the
    // whole test.
    site.path = scratch / ("site-" + std::to_string(++sites));
    make_dirs(site.path);
  }

  // Must stay declared before site, tmp and bin: members are initialized in the order of their
  // declarations, and those three build their paths from this one.
  scratch_dir scratch;
  // Offers the same "/" as scratch_dir, so tests write site / name, but with a path that can be
  // changed: fresh_site assigns a new one. It only holds the string and owns no directory; the
  // folder goes with scratch.
  struct at {
    std::string path;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
  } site{scratch / "site"};
  std::string tmp = scratch / "tmp";
  std::string bin = scratch / "bin";
  int sites = 0;
};

// The lines of a text, without their line ends.
lines split(const std::string& text) { return split_lines(text); }

// What a run left in the temporary directory; under Wine, without the
// directories that Wine itself keeps there.
lines left_behind(const std::string& dir) {
  // Tests compare this with an empty list after their last run. A name shorter than five
  // characters is compared as far as it goes, so it differs from "wine-" and is kept. On other
  // platforms a name with that prefix counts as left behind too.
  lines out;
  for (const std::string& name : list_dir(dir))
    if (!windows_program() || name.compare(0, 5, "wine-") != 0) out.push_back(name);
  return out;
}

// The wording shared by the expected warnings, so that a change of the message is made in one
// place. Warnings about text add txt to it; those about attribute values use the indentation part
// alone, as the advice to keep text elsewhere is not given there.
const std::string indentation = "compaction drops the indentation of this line";
const std::string txt = "; keep such text in a .txt resource";

// The warning for a metadata comment that the run does not read.
std::string shipped(const std::string& servlet, const std::string& comment) {
  // The comment argument is the summary that the message prints, not the source text: "<!--
  // servlet own flags GZIP -->" is passed as "servlet own, flags GZIP". An empty servlet appears
  // as a pair of quotes with nothing between them.
  return "the command line gives the servlet \"" + servlet + "\", so this metadata comment (" + comment +
         ") is not read: it ships in the bytes and its servlet and flags are not used (-f reads it)";
}

// The end of the warning for a URL a page loads that the site does not embed.
const std::string unembedded =
    ", where no resource is registered: the browser gets what the device answers there (--device-url names URLs "
    "the device serves itself) [missing-resource]";

// Most rows pair a hazard with a harmless neighbour, so both a missed warning and a false one
// fail. The expected lines are the whole output, which means that an additional warning of any
// other kind also fails the row.
TEST_F(Check, EachHazardAndItsCleanTwin) {
  const std::string parts = "<!-- head\n<title>T</title>\n-->\n<!-- form\n<textarea>\n  typed</textarea>\n-->\n";
  // Sizes in the rows are counted in bytes. The forgotten ')' takes 40: 3 for the euro sign, 18
  // for "(g:parts.html:head", 1 line end, 11 for "<p>lost</p>", 1 line end and 6 for "<p>(x)". The
  // character ending in 0x80 drops 12: that last byte and the 11 of "(note)</p>" with its line
  // end.
  const struct {
    const char* what;
    // In the row about the first 1000 bytes, 981 filler bytes and the 20 bytes of the comment make
    // 1001, so the comment ends one byte too late to be read and no warning may follow. One filler
    // byte less would bring it inside.
    files site_files;
    // These follow "--", so they are pagestow's own arguments. The same file can give different
    // results by them: a servlet after the comma overrides a metadata comment and -f has the
    // comment read, while a .txt name or GZIP leaves the text uncompacted.
    std::vector<std::string> args;
    // It is 1 in exactly the rows whose count line names a warning, and 0 in the others.
    int status;
    // A warning with a place takes three lines: the message, the source line and a caret under the
    // column. One about the file as a whole, such as no-servlet, takes one. A lone byte 0x80 is
    // printed as %80 in the source line, while the three-byte euro sign is printed unchanged.
    lines expected;  // the whole output without the report
  } cases[] = {
      {"an empty textarea filled by a script",
       {{"a.html", "<p>\n<textarea id=\"clip\" rows=5></textarea>\n<textarea>\n  </textarea>\n"}},
       {"a.html,page"}, 0, {"1 resource, 0 warnings"}},
      {"textarea text without indentation", {{"a.html", "<textarea>one\ntwo</textarea>\n"}}, {"a.html,page"}, 0,
       {"1 resource, 0 warnings"}},
      {"textarea text with indentation, twice",
       {{"a.html", "<p>\n<textarea>one\n  two</textarea>\n<textarea>\n\tthree</textarea>\n"}}, {"a.html,page"}, 1,
       {"a.html:3:1: warning: in the text of <textarea> (line 2, column 1), " + indentation + txt + " [compacted-text]",
        "    3 |   two</textarea>", "      | ^",
        "a.html:5:1: warning: in the text of <textarea> (line 4, column 1), " + indentation + txt + " [compacted-text]",
        "    5 | \tthree</textarea>", "      | ^", "1 resource, 2 warnings"}},
      {"the same textarea in a .txt resource is not compacted",
       {{"a.txt", "<textarea>one\n  two</textarea>\n"}}, {"a.txt,text"}, 0, {"1 resource, 0 warnings"}},
      {"a textarea in the section an include directive takes",
       {{"a.html", "<p>\xE2\x82\xAC(g:parts.html:form)</p>\n"}, {"parts.html", parts}}, {"a.html,page"}, 1,
       {"parts.html:6:1: warning: in the text of <textarea> (line 5, column 1), " + indentation + txt + " [compacted-text]",
        "    6 |   typed</textarea>", "      | ^", "1 resource, 1 warning"}},
      {"a closed directive of a known section",
       {{"a.html", "<head>\xE2\x82\xAC(g:parts.html:head)</head>\n"}, {"parts.html", parts}}, {"a.html,page"}, 0,
       {"1 resource, 0 warnings"}},
      {"a section name with a typo",
       {{"a.html", "<head>\xE2\x82\xAC(g:parts.html:haed)</head>\n"}, {"parts.html", parts}}, {"a.html,page"}, 1,
       {"a.html:1:7: warning: the section \"haed\" is not in parts.html: the include directive expands to nothing [missing-section]",
        "    1 | <head>\xE2\x82\xAC(g:parts.html:haed)</head>", "      |       ^", "1 resource, 1 warning"}},
      {"a directive whose ')' is forgotten",
       {{"a.html", "<p>\xE2\x82\xAC(g:parts.html:head\n<p>lost</p>\n<p>(x)</p>\n"}, {"parts.html", parts}},
       {"a.html,page"}, 1,
       {"a.html:1:4: warning: include directive running over a line break, as when its ')' is forgotten: it takes "
        "the 40 bytes up to the ')' at line 3, column 6 [runaway-directive]",
        "    1 | <p>\xE2\x82\xAC(g:parts.html:head", "      |    ^", "1 resource, 1 warning"}},
      {"a character whose last byte is 0x80",
       {{"a.html", "<p>\n\xE4\xB8\x80(note)</p>\n"}}, {"a.html,page"}, 1,
       {"a.html:2:1: warning: the character \"\xE4\xB8\x80(\" starts an include directive: its last byte, 0x80, "
        "reads as a euro sign; it is never closed, so the rest of the file (12 bytes) is dropped [accidental-directive]",
        "    2 | \xE4\xB8\x80(note)</p>", "      | ^", "1 resource, 1 warning"}},
      {"an indented <pre> and a multi-line attribute, in XML",
       {{"a.xml", "<r>\n<pre>\n  x\n</pre>\n<a t=\"1\n   2\"/>\n</r>\n"}}, {"a.xml,data"}, 1,
       {"a.xml:3:1: warning: in the text of <pre> (line 2, column 1), " + indentation + txt + " [compacted-text]",
        "    3 |   x", "      | ^",
        "a.xml:6:1: warning: in the value of the attribute t of <a> (line 5, column 1), " + indentation +
            " [compacted-attribute]",
        "    6 |    2\"/>", "      | ^", "1 resource, 2 warnings"}},
      {"compressed markup is not compacted",
       {{"a.html", "<pre>\n  x\n  x\n  x\n  x\n  x\n  x\n  x\n  x\n  x\n  x\n  x\n  x\n  x\n</pre>\n"}},
       {"a.html,page,GZIP"}, 0, {"1 resource, 0 warnings"}},
      {"a // comment that ends in blanks",
       {{"a.htm", "<script>\nvar u = \"http://x\";  \nlet a = 1; // one \nlet b = 2;\n</script>\n"}}, {"a.htm,page"}, 1,
       {"a.htm:3:12: warning: a \"//\" comment in an inline script ends in blanks: compaction joins the next line "
        "into the comment [joined-script-comment]",
        "    3 | let a = 1; // one ", "      |            ^", "1 resource, 1 warning"}},
      {"a servlet that a metadata comment was to give",
       {{"a.html", "<p>x</p>\n"}, {"b.html", "<!-- servlet page -->\n<p>y</p>\n"}}, {"a.html", "b.html"}, 1,
       {"a.html: warning: no servlet: neither the command line nor a metadata comment names one, so it is "
        "registered with the servlet 0 [no-servlet]",
        "2 resources, 1 warning"}},
      {"a metadata comment that the command line overrides",
       {{"a.html", "<p>\n<!-- servlet own flags GZIP -->\n<p>y</p>\n"}}, {"a.html,page"}, 1,
       {"a.html:2:1: warning: " + shipped("page", "servlet own, flags GZIP") + " [unread-metadata]",
        "    2 | <!-- servlet own flags GZIP -->",
        "      | ^", "1 resource, 1 warning"}},
      {"the same comment given -f is read", {{"a.html", "<!-- servlet own flags GZIP -->\n<p>y</p>\n"}},
       {"-f", "a.html,page"}, 0, {"1 resource, 0 warnings"}},
      {"an empty servlet and -s override it too, in any resource",
       {{"a.css", "<!-- servlet own -->\nb{}\n"}, {"b.bin", "<!-- servlet own -->\n"}}, {"a.css,", "-s", "file", "b.bin"},
       1,
       {"a.css:1:1: warning: " + shipped("", "servlet own") + " [unread-metadata]", "    1 | <!-- servlet own -->",
        "      | ^", "b.bin:1:1: warning: " + shipped("file", "servlet own") + " [unread-metadata]",
        "    1 | <!-- servlet own -->", "      | ^",
        "2 resources, 2 warnings"}},
      {"a comment that does not end inside the first 1000 bytes is never read",
       {{"a.html", std::string(981, 'x') + "<!-- servlet own -->\n"}}, {"a.html,page"}, 0, {"1 resource, 0 warnings"}},
      {"a page and a style sheet that load files the site lacks",
       {{"a.html", "<p>\n<script src=\"jq.js\"></script>\n<link rel=stylesheet href=\"a.css?v=2\">\n"},
        {"a.css", "b{background:url(\"b.png\")}\n"}},
       {"a.html,page", "a.css,css"}, 1,
       {"a.html:2:14: warning: <script src> loads /jq.js" + unembedded, "    2 | <script src=\"jq.js\"></script>",
        "      |              ^", "a.css:1:19: warning: url() loads /b.png" + unembedded,
        "    1 | b{background:url(\"b.png\")}", "      |                   ^", "2 resources, 2 warnings"}},
      {"the same with the files embedded, beside navigation and URLs of other sites",
       {{"a.html", "<p>\n<script src=\"jq.js\"></script>\n<link rel=stylesheet href=\"a.css?v=2\">\n"
                   "<a href=\"nav.html\">n</a><form action=\"set.cgi\"></form><link rel=canonical href=c.html>\n"
                   "<img src=\"http://cdn.example/x.png\"><img src=\"//cdn.example/y.png\">"
                   "<img src=\"data:image/png;base64,AA\"><img src=\"#m\">\n"},
        {"a.css", "b{background:url(\"b.png\")}\n"}, {"jq.js", "x"}, {"b.png", "p"}},
       {"a.html,page", "a.css,css", "jq.js,js", "b.png,png"}, 0, {"4 resources, 0 warnings"}},
      {"a section that loads a missing file, taken by two pages, warned at the include file once",
       {{"a.html", "<p>\x80(g:parts.html:head)</p>\n"}, {"b.html", "<p>\x80(g:parts.html:head)</p>\n"},
        {"parts.html", "<!-- head\n<link rel=stylesheet href=\"gone.css\">\n-->\n"}},
       {"a.html,page", "b.html,page"}, 1,
       {"parts.html:2:28: warning: <link href> in the section \"head\" of the page /a.html loads /gone.css" +
            unembedded,
        "    2 | <link rel=stylesheet href=\"gone.css\">", "      |                            ^",
        "2 resources, 1 warning"}},
      {"a comment that two include directives bring in",
       {{"a.html", "<p>\xE2\x82\xAC(g:parts.html:a)\x80(g:parts.html:b)</p>\n"},
        {"parts.html", "<!-- a <!-- servlet own -->\n<!-- b -->\n-->\n"}},
       {"a.html,page"}, 1,
       {"a.html:1:4: warning: in the section this include directive takes, " + shipped("page", "servlet own") +
            " [unread-metadata]",
        "    1 | <p>\xE2\x82\xAC(g:parts.html:a)%80(g:parts.html:b)</p>", "      |    ^", "1 resource, 1 warning"}},
  };
  // A new folder for each row keeps the files of earlier rows, such as another parts.html, from
  // changing what this one finds. The trace names the row when an expectation fails, and the loop
  // goes on to the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_site();
    put(c.site_files);
    std::vector<std::string> args = {"--no-report", "--"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    run_result r = check(args);
    EXPECT_EQ(r.status, c.status) << r.out;
    // Warnings belong to standard output in this format, so anything on standard error is a
    // failure of its own.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(split(r.out), c.expected) << show(r.out);
  }
  // The two rows whose messages hold the run's own sizes and names.
  fresh_site();
  // The two spellings "a.css" and "./a.css" are separate arguments but register one URL. The later
  // argument gets the warning and the message names the earlier one; b.css between them shows that
  // the two need not be neighbours.
  put({{"a.css", "a"}, {"b.css", "b"}});
  run_result same = check({"--no-report", "--", "a.css,css", "b.css,css", "./a.css,css"});
  EXPECT_EQ(split(same.out), (lines{"./a.css: warning: the URL /a.css is registered by a.css already: a server that "
                                    "looks it up finds only the first [duplicate-url]",
                                    "3 resources, 1 warning"}));
  // A directive that expands to nothing brings a later comment into the first
  // 1000 bytes that the metadata search looks at.
  fresh_site();
  // The directive is 1016 bytes long: the byte 0x80, 14 bytes up to the section name, 1000 of the
  // name and the ')'. In the file the metadata comment therefore starts beyond the first 1000
  // bytes, but once the directive has expanded to nothing it starts at the second byte of the
  // resource.
  put({{"a.html", "\x80(g:parts.html:" + std::string(1000, 'n') + ")\n<!-- servlet own -->\n"},
       {"parts.html", "<!-- head x-->"}});
  run_result moved = check({"--no-report", "--", "a.html,page"});
  // The warnings of a file come in the order of their places.
  ASSERT_EQ(split(moved.out).size(), 7u) << moved.out;
  // Two warnings of three lines each and the count line make the 7 lines, so the second message is
  // at index 3. Only the start of the first is compared, as the rest of it repeats the name of
  // 1000 letters.
  EXPECT_EQ(split(moved.out)[0].substr(0, 35), "a.html:1:1: warning: the section \"n");
  EXPECT_EQ(split(moved.out)[3], "a.html:2:1: warning: " + shipped("page", "servlet own") + " [unread-metadata]");
  EXPECT_EQ(split(moved.out).back(), "1 resource, 2 warnings");
  // One byte cannot shrink: gzip's header and trailer alone are 18 bytes. The note concerns the
  // whole file, so it has no source line or caret, and the output is just the note and the count
  // line.
  put({{"a.txt", "x"}});
  run_result note = check({"--no-report", "--", "a.txt,text,GZIP"});
  ASSERT_EQ(split(note.out).size(), 2u) << note.out;
  EXPECT_EQ(split(note.out)[0].substr(0, 39), "a.txt: note: GZIP makes it no smaller: ") << note.out;
  EXPECT_EQ(split(note.out)[1], "1 resource, 0 warnings, 1 note");
  // A note is no warning: it leaves the exit status 0, here and in
  // pagestow-serve --check.
  EXPECT_EQ(note.status, 0);
  // The path is empty when there is no pagestow-serve to test, and then this half is skipped
  // rather than failed.
  if (!serve_path().empty()) {
    started_run serve = start_serve(site.path, {"--check", "--", "a.txt,text,GZIP"}, tmp);
    run_result served = finish_run(serve);
    EXPECT_EQ(served.status, 0) << served.out;
    EXPECT_EQ(split(served.out).back(), "1 resource, 0 warnings, 1 note") << served.out;
  }
  // One look at the end covers every run of the test, because the temporary directory stays the
  // same while the site folders change.
  EXPECT_EQ(left_behind(tmp), lines{});
}

// The GZIP note from an embedded size equal to the file's on: files of one
// byte repeated, from far smaller than gzip's framing to far larger, so that
// one of them comes out of gzip exactly as large as it went in.

// A folder's pages load through "../" and "./" from their own URLs; a URL the
// device answers itself is named by --device-url or a rules file's device line.
TEST_F(Check, LoadsResolveFromThePageAndTheDeviceServesItsOwn) {
  // The folders have to exist before put writes css/site.css and img/a.png into them.
  make_dirs(site / "css");
  make_dirs(site / "img");
  // Relative to /css/site.css, ../img/a.png becomes /img/a.png, which is embedded, and
  // ../img/gone.png becomes /img/gone.png, which is not. Resolving them from the page or from the
  // root in the wrong way would give other warnings than the two expected.
  put({{"index.html", "<link rel=stylesheet href=./css/site.css>\n<script src=/api/status.js></script>\n"},
       {"css/site.css", "a{background:url(../img/a.png)}\nb{background:url(../img/gone.png)}\n"},
       {"img/a.png", "p"}});
  const std::string api = "index.html:2:13: warning: <script src> loads /api/status.js" + unembedded;
  const std::string gone = "css/site.css:2:18: warning: url() loads /img/gone.png" + unembedded;
  // A folder given by its full path puts that path before each file name. Cutting after the last
  // "/site/" leaves names relative to the site, so the expected lines do not depend on where the
  // scratch directory is. Source lines, carets and the count line are left out.
  auto warnings = [](const run_result& r) {
    lines found;
    for (const std::string& line : split(r.out))
      if (line.find(": warning: ") != std::string::npos) found.push_back(line.substr(line.rfind("/site/") + 6));
    return found;
  };
  // The style sheet comes first in the expected order, as css/site.css sorts before index.html.
  // Neither URL is declared as the device's yet, so both loads are warned about.
  run_result plain = check({"--no-report", site.path});
  EXPECT_EQ(warnings(plain), (lines{gone, api})) << plain.out;
  EXPECT_EQ(plain.status, 1);
  // The pattern covers /api/status.js, so that warning goes. The one for /img/gone.png has to
  // stay, which shows that the option silences the URLs it names and not the whole kind.
  run_result option = check({"--no-report", "--device-url", "/api/**", site.path});
  EXPECT_EQ(warnings(option), (lines{gone})) << option.out;
  // The rules file lies beside the site and not in it, since the run embeds what the folder holds
  // and would take the file for a resource.
  write_file(scratch / "web.rules", "/api/** device\n*.html page_servlet\n** file_servlet\n");
  run_result rules = check({"--no-report", "--rules", scratch / "web.rules", site.path});
  EXPECT_EQ(warnings(rules), (lines{gone})) << rules.out;
  // pagestow-serve takes the same option and the same lines.
  if (!serve_path().empty()) {
    // Both ways to name the device's URLs go through the same check. The options are placed before
    // the folder, and the missing image still gives exit status 1.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--device-url", "/api/**"}, {"--rules", scratch / "web.rules"}}) {
      std::vector<std::string> args = {"--check"};
      args.insert(args.end(), options.begin(), options.end());
      args.push_back(site.path);
      started_run serve = start_serve(site.path, args, tmp);
      run_result served = finish_run(serve);
      EXPECT_EQ(warnings(served), (lines{gone})) << served.out;
      EXPECT_EQ(served.status, 1);
    }
  }
}
TEST_F(Check, GzipNoteFromEqualSizeOn) {
  // The runs of one letter have 10 to 79 bytes, which makes 70 resources. The manifest is written
  // in the same run as the notes, so the sizes that the expectation is built from are those the
  // program itself had.
  std::vector<std::string> args = {"--no-report", "--manifest", "m.json", "--"};
  for (int n = 10; n < 80; ++n) {
    const std::string name = "a" + std::to_string(n) + ".txt";
    put({{name, std::string(static_cast<std::size_t>(n), 'a')}});
    args.push_back(name + ",text,GZIP");
  }
  run_result r = check(args);
  ASSERT_EQ(r.status, 0) << r.out;
  const auto m = nlohmann::json::parse(read_file(site / "m.json"));
  // The expected notes are computed from the manifest rather than written down, because the exact
  // size at which gzip breaks even depends on the gzip installed.
  lines expected;
  bool equal_seen = false;
  for (const auto& item : m["resources"]) {
    const std::size_t embedded = item["embedded_size"], original = item["original_size"];
    // Remembers whether some file kept its size exactly. Without such a file the test could not
    // tell a note given from equality on from one given only when the result is larger.
    equal_seen = equal_seen || embedded == original;
    if (embedded >= original)
      expected.push_back(item["name"].get<std::string>() + ": note: GZIP makes it no smaller: " +
                         std::to_string(embedded) + " bytes embedded for " + std::to_string(original) +
                         " bytes in the file [gzip-no-smaller]");
  }
  ASSERT_TRUE(equal_seen) << "no file came out of gzip as large as it went in: " << m.dump();
  ASSERT_FALSE(expected.empty());
  // The two checks around the list make sure that the sizes reach both sides of the limit: some
  // files get a note and some do not.
  ASSERT_LT(expected.size(), m["resources"].size());
  // The plural is certain: files of 10 to 17 bytes are smaller than gzip's 18 bytes of header and
  // trailer, so at least eight notes are expected.
  expected.push_back("70 resources, 0 warnings, " + std::to_string(expected.size()) + " notes");
  EXPECT_EQ(split(r.out), expected);
}

// The saving of the report's last line, from below equal to above: sizes that
// compaction and a stand-in gzip that adds three bytes give exactly.
TEST_F(Check, SavingUnderAtAndOverTheFiles) {
  const std::string stand_in = scratch / "stand-in";
  ASSERT_EQ(0, run_shell(scratch.path, "mkdir stand-in"));
  install_stand_in_gzip(stand_in, "fake-gzip");
  put({{"a.html", "<p>\n  x</p>\n"}, {"a.css", "abc"}});
  const struct {
    const char* what;
    std::string resource;
    std::string saved;
  } cases[] = {
      {"compaction drops two blanks", "a.html,page", "saved: 2 bytes"},
      {"embedded as it is", "a.css,css", "saved: 0 bytes"},
      {"three bytes added", "a.css,css,GZIP", "saved: none; the embedded bytes are 3 more than the files"},
  };
  for (const auto& c : cases) {
    run_result r = run_check(site.path, {"--", c.resource}, tmp, stand_in);
    EXPECT_EQ(split(r.out).back(), c.saved) << c.what << ": " << r.out;
  }
}

// The arrays of pagestow's own run of the same arguments.
generated_source stowed(const std::string& dir, const std::vector<std::string>& args) {
  // Gives the tests an independent reading of what pagestow embeds. The output stays in dir as
  // own.c, and a later run can name it with --source. An empty string from read_generated means
  // that it was read; the checks are EXPECT because a function that returns a value cannot use
  // ASSERT.
  std::vector<std::string> all = {"-o", "own.c"};
  all.insert(all.end(), args.begin(), args.end());
  run_result r = run_pagestow(dir, all);
  EXPECT_EQ(r.status, 0) << r.out;
  generated_source source;
  EXPECT_EQ(read_generated(read_file(dir + "/own.c"), source), "");
  return source;
}

TEST_F(Check, ManifestHeldAgainstTheArrays) {
  // Each file stands for another case: metadata and an include, compressed text, binary data and
  // no bytes at all. The image is built with an explicit length of 10, since its last two bytes
  // are zero and a plain literal would end before them.
  put({{"index.html", "<!-- servlet page flags F -->\n<html>\n  <p>\xE2\x82\xAC(g:parts.html:head)</p>\n</html>\n"},
       {"parts.html", "<!-- head <b>\"q\"</b> -->"},
       {"style.css", std::string(3000, 'a') + "\n"},
       {"logo.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
       {"empty.txt", ""}});
  // The page is named without a servlet, so its servlet and flags have to come from its metadata
  // comment; the others get theirs here. The same list goes to both programs, which is what makes
  // their results comparable.
  const std::vector<std::string> args = {"-r", "/ui", "index.html", "style.css,file,GZIP", "logo.png,file",
                                         "empty.txt,text"};
  std::vector<std::string> check_args = {"--manifest", "m.json", "--"};
  check_args.insert(check_args.end(), args.begin(), args.end());
  run_result r = check(check_args);
  ASSERT_EQ(r.status, 0) << r.out;
  generated_source own = stowed(site.path, args);
  // Stops the test before the loop indexes the resources, as a shorter list would be read past its
  // end.
  ASSERT_EQ(own.resources.size(), 4u);

  auto m = nlohmann::json::parse(read_file(site / "m.json"));
  ASSERT_EQ(m["resources"].size(), 4u);
  const char* names[] = {"index.html", "style.css", "logo.png", "empty.txt"};
  const char* types[] = {"text/html", "text/css", "image/png", "text/plain"};
  std::size_t total = 0, original = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const auto& item = m["resources"][k];
    // Arguments, manifest entries and generated arrays keep one order, so the same index k is used
    // for the three of them and for the tables of names and types.
    const generated_resource& g = own.resources[k];
    SCOPED_TRACE(names[k]);
    EXPECT_EQ(item["name"], names[k]);
    EXPECT_EQ(item["url"], g.url);
    EXPECT_EQ(item["servlet"], g.servlet);
    // The manifest holds the flags as the expression of the generated source: the file's own flags
    // and the servlet's, each in parentheses and joined by "|".
    EXPECT_EQ(item["flags"], "(" + g.file_flags + ")|(" + g.servlet_flags + ")");
    EXPECT_EQ(item["embedded_size"], g.bytes.size());
    EXPECT_EQ(item["original_size"], read_file(site / names[k]).size());
    EXPECT_EQ(item["content_type"], types[k]);
    // Only the second resource, style.css, was given GZIP.
    EXPECT_EQ(item["gzip"], k == 1);
    // The digest of the array's bytes, by the system's own sha256sum.
    write_file(scratch / "bytes", g.bytes);
    // The sum is taken by a separate program so that an error in the checker's own hashing cannot
    // confirm itself. Taking 64 characters drops the line end after the hex digits. The etag is
    // the same digest inside double quotes.
    ASSERT_EQ(0, run_shell(scratch.path, "sha256sum bytes | cut -d' ' -f1 >digest"));
    const std::string digest = read_file(scratch / "digest").substr(0, 64);
    EXPECT_EQ(item["sha256"], digest);
    EXPECT_EQ(item["etag"], "\"" + digest + "\"");
    total += g.bytes.size();
    original += read_file(site / names[k]).size();
  }
  EXPECT_EQ(m["resources"][0]["includes"], nlohmann::json::array({"parts.html"}));
  EXPECT_EQ(m["resources"][0]["servlet"], "page");
  EXPECT_EQ(m["totals"]["resources"], 4);
  EXPECT_EQ(m["totals"]["embedded_size"], total);
  EXPECT_EQ(m["totals"]["original_size"], original);

  // The report of the same run, largest first.
  run_result sorted = check({"--sort", "size", "--", "-r", "/ui", "index.html", "style.css,file,GZIP",
                             "logo.png,file", "empty.txt,text"});
  // Eight lines are expected: the count, the column heads, four resources, the total and the
  // saving. The count of at least 8 is asserted first because the lines are then read by index.
  lines out = split(sorted.out);
  ASSERT_GE(out.size(), 8u) << sorted.out;
  EXPECT_EQ(out[0], "4 resources, 0 warnings");
  EXPECT_EQ(out[1].substr(0, 3), "URL");
  // Starts at the largest value, so the first row passes whatever its size. Each later row may be
  // equal to the one before but not larger.
  std::size_t previous = SIZE_MAX;
  // The row is cut twice from its end: first the last column and the blanks before it go, then the
  // text after the last remaining blank is the embedded size. A column added at the right end of
  // the report would make this read the wrong number.
  for (std::size_t k = 2; k < 6; ++k) {
    // The embedded size is the last column but one.
    std::string row = out[k].substr(0, out[k].find_last_not_of(" ", out[k].rfind(' ')) + 1);
    std::size_t embedded = std::stoul(row.substr(row.rfind(' ') + 1));
    EXPECT_LE(embedded, previous) << sorted.out;
    previous = embedded;
  }
  EXPECT_EQ(out[6].substr(0, 5), "total");
  // The difference is unsigned and cannot wrap here: the 3001 bytes of style.css are almost one
  // repeated letter, and what gzip saves on them outweighs the rest.
  EXPECT_EQ(out[7], "saved: " + std::to_string(original - total) + " bytes");
}

TEST_F(Check, BudgetUnderAtAndOver) {
  put({{"a.js", std::string(2000, 'x')}, {"b.css", std::string(500, 'y')}, {"c.txt", "z"}});
  const std::vector<std::string> arguments = {"a.js,file", "b.css,file", "c.txt,file"};
  // 2000 + 500 + 1. The budgets tried are 2502, 2501 and 2500, and only the last is exceeded: a
  // total equal to the budget passes.
  const std::size_t total = 2501;
  const struct {
    std::size_t budget;
    int status;
  } cases[] = {{total + 1, 0}, {total, 0}, {total - 1, 1}};
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--no-report", "--budget", std::to_string(c.budget), "--"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    run_result r = check(args);
    EXPECT_EQ(r.status, c.status) << c.budget << ": " << r.out;
    // Built for each row, though "by 1" is true only for the budget of 2500. The comparison below
    // works in both directions: the message has to be there when the status is 1 and must be
    // absent when it is 0.
    std::string message = "pagestow-check: the resources embed 2501 bytes, over the budget of " +
                          std::to_string(c.budget) + " bytes by 1; the largest: a.js (2000), b.css (500), c.txt (1)";
    EXPECT_EQ(r.out.find(message) != std::string::npos, c.status == 1) << r.out;
  }
  // Warnings under --warn-only leave the status to the budget.
  put({{"p.html", "<pre>\n  x</pre>"}});
  // The indented <pre> gives one warning. With --warn-only it leaves the status 0 within the
  // budget, but does not hide a budget that is exceeded; without the option the warning alone
  // makes the status 1, however large the budget.
  EXPECT_EQ(check({"--warn-only", "--budget", "100000", "--", "p.html,page"}).status, 0);
  EXPECT_EQ(check({"--warn-only", "--budget", "1", "--", "p.html,page"}).status, 1);
  EXPECT_EQ(check({"--budget", "100000", "--", "p.html,page"}).status, 1);
}

TEST_F(Check, ReadsASourceWithoutRunningPagestow) {
  put({{"a.html", "<pre>\n  x</pre>\n"}, {"b.css", "b"}});
  // Leaves own.c in the site, which is the source that both runs below read.
  generated_source own = stowed(site.path, {"a.html,page", "b.css,css"});
  // The program named by --pagestow does not exist, so any attempt to start it would fail the run.
  // The warning about the <pre> still appears, and it alone is why the status is 1.
  run_result r = check({"--pagestow", scratch / "no-such-program", "--no-report", "--source", "own.c", "--",
                        "a.html,page", "b.css,css"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(split(r.out).back(), "2 resources, 1 warning") << r.out;
  // A source that does not hold the arguments' resources is refused.
  run_result other = check({"--source", "own.c", "--", "a.html,page"});
  // The source holds two resources and the arguments name one. The whole output is compared, so no
  // warnings or report may come before the refusal.
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(other.out, "pagestow-check: the generated source cannot be read: own.c, the source holds 2 resources, "
                       "the command line names 1\n");
}

TEST_F(Check, ExitStatuses) {
  // The command zz is unknown to pagestow, so the first run fails inside pagestow and not in the
  // checker. Its output is passed on in full, banner included, followed by the checker's own line
  // with the exit status.
  put({{"a.html", "\x80(zz:a:b)"}});
  run_result failed = check({"--", "a.html,page"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, banner + "pagestow: a.html: unknown <include> cmd: zz\n"
                        "pagestow-check: pagestow failed: exit status 1\n");
  run_result missing = check({"--", "b.html,page"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, banner + "file b.html not found, exit\npagestow-check: pagestow failed: exit status 1\n");
  // Wrong usage differs from a failed check in two ways: the status is 2 instead of 1, and the
  // message goes to standard error with nothing on standard output. Comparing the position with 0
  // requires the message to come first, before the usage text.
  run_result usage = check({"--budget", "lots", "--", "a.html"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.out, "");
  EXPECT_EQ(usage.err.find("pagestow-check: bad budget 'lots' (a number of bytes)"), 0u) << usage.err;
  EXPECT_NE(usage.err.find("usage: pagestow-check"), std::string::npos) << usage.err;
  EXPECT_EQ(left_behind(tmp), lines{});
}

// An output option that names an input would destroy the user's file. The rows reach the inputs by
// different ways: as an argument, by another spelling of the path, through an include directive,
// as the source and as the base manifest.
TEST_F(Check, ManifestThatTheRunReadsIsRefused) {
  const std::string page = "<!-- servlet page flags F -->\n<p>\xE2\x82\xAC(g:parts.html:head)</p>\n";
  const std::string parts = "<!-- head <b>x</b> -->";
  const struct {
    const char* what;
    std::string manifest;
    std::vector<std::string> args;  // after the option
    bool refused;
    // The default lets a row leave the option out; only the rows about the picture and the
    // Markdown name another.
    const char* option = "--manifest";
  } cases[] = {
      {"a file argument", "index.html", {"--", "index.html"}, true},
      {"the same file by another spelling", "./sub/../index.html", {"--", "index.html"}, true},
      {"a file argument under -d", "../site/index.html", {"--", "-d", ".", "index.html"}, true},
      {"an include file", "parts.html", {"--", "index.html"}, true},
      {"an include file, with --source", "parts.html", {"--source", "web.c", "--", "index.html"}, true},
      {"the source read with --source", "web.c", {"--source", "web.c", "--", "index.html"}, true},
      {"another file", "m.json", {"--", "index.html"}, false},
      {"the picture over a file argument", "index.html", {"--", "index.html"}, true, "--treemap"},
      {"the Markdown over an include file", "parts.html", {"--", "index.html"}, true, "--markdown"},
      {"the picture over the base manifest", "base.json", {"--compare", "base.json", "--", "index.html"}, true,
       "--treemap"},
      {"the manifest over the base manifest, with --source", "base.json",
       {"--compare", "base.json", "--source", "web.c", "--", "index.html"}, true},
  };
  // The spelling "./sub/../index.html" leads to the page only when the folder sub exists.
  ASSERT_EQ(0, run_shell(site.path, "mkdir sub"));
  put({{"index.html", page}, {"parts.html", parts}});
  // The base manifest has to come from a successful run before the loop, as the rows with
  // --compare read it and must get as far as the refusal.
  ASSERT_EQ(0, check({"--manifest", "base.json", "--", "index.html"}).status);
  const std::string base = read_file(site / "base.json");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The inputs are written again and the source is generated again for each row, so one that was
    // wrongly overwritten fails its own row without upsetting those after it.
    put({{"index.html", page}, {"parts.html", parts}});
    ASSERT_EQ(0, run_pagestow(site.path, {"-o", "web.c", "index.html"}).status);
    const std::string source = read_file(site / "web.c");
    std::vector<std::string> args = {c.option, c.manifest};
    args.insert(args.end(), c.args.begin(), c.args.end());
    run_result r = check(args);
    // The one row that is allowed shows that the refusal depends on the file named and not on the
    // option itself.
    if (!c.refused) {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_TRUE(file_exists(site / "m.json"));
      continue;
    }
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "pagestow-check: " + std::string(c.option) + " " + c.manifest +
                         " is a file that the run reads; it is not written\n");
    // The status and the message alone would not show that the files were spared, so the contents
    // of all four possible victims are compared, whichever the row named.
    EXPECT_EQ(read_file(site / "index.html"), page);
    EXPECT_EQ(read_file(site / "parts.html"), parts);
    EXPECT_EQ(read_file(site / "web.c"), source);
    EXPECT_EQ(read_file(site / "base.json"), base);
    EXPECT_EQ(left_behind(tmp), lines{});
  }
}

// Two builds of a site: the base's manifest, then the changed site compared
// with it as text, as Markdown and as a picture.
TEST_F(Check, ComparedWithTheBaseBuild) {
  // The base embeds 400 + 300 + 50 + 5 = 755 bytes. These texts have no indentation to compact, so
  // each embedded size equals the file's size.
  put({{"index.html", std::string(400, 'i')}, {"app.js", std::string(300, 'j')}, {"old.css", std::string(50, 'c')},
       {"same.txt", "same\n"}});
  ASSERT_EQ(check({"--manifest", "base.json", "--", "-s", "page", "-r", "/ui", "index.html", "app.js", "old.css", "same.txt"}).status, 0);
  EXPECT_EQ(nlohmann::json::parse(read_file(site / "base.json"))["format"], 3);
  // The new total is 420 + 300 + 70 + 5 = 795 bytes, 40 more, and 40 / 755 is 5.3%. app.js keeps
  // its size and changes its letters, so a comparison by size alone would miss it. old.css stays
  // on disk; it counts as removed because the arguments no longer name it.
  put({{"index.html", std::string(420, 'i')}, {"app.js", std::string(300, 'k')}, {"new.css", std::string(70, 'c')}});
  run_result r = check({"--compare", "base.json", "--markdown", "review.md", "--treemap", "flash.svg", "--", "-s",
                        "page", "-r", "/ui", "index.html", "app.js", "new.css", "same.txt"});
  ASSERT_EQ(r.status, 0) << r.out;
  lines out = split(r.out);
  // The first 8 lines are the usual report: the count, the column heads, four resources, the total
  // and the saving. The 7 after them are the comparison: its heads, four changed resources, the
  // count of unchanged ones and the totals.
  ASSERT_EQ(out.size(), 15u) << r.out;
  const lines comparison(out.begin() + 8, out.end());
  EXPECT_EQ(comparison,
            (lines{"URL             change   before  after  bytes  percent  original before  original after",
                   "/ui/new.css     added         -     70    +70      new                -              70",
                   "/ui/old.css     removed      50      -    -50  -100.0%               50               -",
                   "/ui/index.html  grown       400    420    +20    +5.0%              400             420",
                   "/ui/app.js      changed     300    300      0     0.0%              300             300",
                   "unchanged: 1", "total: 755 -> 795 bytes (+40, +5.3%)"}))
      << r.out;
  EXPECT_EQ(read_file(site / "review.md").substr(0, 46), "Flash: 755 -> 795 bytes (+40, +5.3%)\n\n| Resour");
  const std::string svg = read_file(site / "flash.svg");
  EXPECT_EQ(svg.substr(0, 44), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ") << svg;
  EXPECT_NE(svg.find("Removed: 1 resource"), std::string::npos);
  EXPECT_NE(svg.find("grown from 400 (+20, +5.0%)"), std::string::npos);

  // Markdown on stdout in place of the text, the count line on stderr;
  // identical builds change nothing.
  r = check({"--compare", "base.json", "--format", "markdown", "--", "-s", "page", "-r", "/ui", "index.html", "app.js", "new.css",
             "same.txt"});
  // Nothing in the site changed since the run before, so standard output must equal the file that
  // --markdown wrote, byte for byte. The count line moves to standard error to keep it out of the
  // Markdown.
  EXPECT_EQ(r.out, read_file(site / "review.md"));
  EXPECT_EQ(r.err, "4 resources, 0 warnings\n");
  r = check({"--manifest", "now.json", "--", "-s", "page", "-r", "/ui", "index.html"});
  // The page is compared with a manifest made from the same bytes just before. A growth of 0 is
  // within a limit of 0, so the status is 0.
  r = check({"--compare", "now.json", "--max-growth", "0", "--format", "markdown", "--", "-s", "page", "-r", "/ui", "index.html"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Flash: 420 -> 420 bytes (0, 0.0%)\n\nNo resource changed.\n\n"
                   "1 resource unchanged.\n\n### Warnings\n\nNo warnings.\n");
  EXPECT_EQ(r.err, "1 resource, 0 warnings\n");
  EXPECT_EQ(left_behind(tmp), lines{});
}

// The blocks of a Markdown text as a reader of review comments takes them, one
// line each: "heading <text>", "paragraph <text>" (a paragraph of one line),
// "table <columns>x<rows>" or "list <items>"; "bad: ..." for a block that is
// none of them (a table row of another width, a list line that is no item, a
// paragraph of several lines, such as plain warning lines with their carets).
lines markdown_blocks(const std::string& text) {
  // The cells of a table row: its unescaped bars, less the outer two.
  auto cells = [](const std::string& row) {
    // A bar after a backslash is text inside a cell and is not counted. The test for the first
    // position comes before the look at the character to the left, which does not exist there.
    std::size_t bars = 0;
    for (std::size_t i = 0; i < row.size(); ++i)
      if (row[i] == '|' && (i == 0 || row[i - 1] != '\\')) ++bars;
    // A row of n cells has n + 1 bars: "| a | b |" has three and gives 2. A row without a bar at
    // either end gives 0, which the caller treats as uneven.
    return bars < 2 || row.front() != '|' || row.back() != '|' ? 0 : bars - 1;
  };
  lines out, block;
  lines all = split(text);
  // A block is closed by an empty line, so one is added for a text that ends without it; otherwise
  // the last block would be lost.
  all.push_back("");
  for (const std::string& line : all) {
    if (!line.empty()) {
      block.push_back(line);
      continue;
    }
    // Several empty lines in a row, and the one added at the end, close no block of their own.
    if (block.empty()) continue;
    // Refers into the block, so it is valid only until the block is cleared at the end of the
    // round.
    const std::string& first = block.front();
    if (first[0] == '|') {
      const std::size_t columns = cells(first);
      // The second row has to be the separator, made of bars, colons, dashes and blanks, with as
      // many cells as the head. A table of a single row is uneven by this, which also keeps the
      // subtraction of 2 below from wrapping.
      bool even = columns > 0 && block.size() >= 2 &&
                  block[1].find_first_not_of("|:- ") == std::string::npos && cells(block[1]) == columns;
      for (const std::string& row : block) even = even && cells(row) == columns;
      // The head and the separator are not counted: a table with 50 resources has 52 lines and
      // gives x50.
      out.push_back(even ? "table " + std::to_string(columns) + "x" + std::to_string(block.size() - 2)
                         : "bad: a table of uneven rows from " + first);
    } else if (first.compare(0, 2, "- ") == 0) {
      bool items = true;
      for (const std::string& item : block) items = items && item.compare(0, 2, "- ") == 0;
      out.push_back(items ? "list " + std::to_string(block.size()) : "bad: a list with other lines from " + first);
    } else if (block.size() == 1) {
      // The line is kept with its marks, so a heading comes out as "heading ### Warnings" and its
      // level is compared too.
      out.push_back((first[0] == '#' ? "heading " : "paragraph ") + first);
    } else {
      out.push_back("bad: a paragraph of " + std::to_string(block.size()) + " lines from " + first);
    }
    block.clear();
  }
  return out;
}

// What --format markdown prints is Markdown alone, warnings included; the
// plain lines (the warnings as a compiler prints them, the growth over its
// limit) go to standard error.
TEST_F(Check, MarkdownOnStandardOutputAlone) {
  // Two resources that do not change, one with a warning and one with a note, are followed by 60
  // style sheets that do. That is more than the Markdown table lists, so the cut of the table is
  // tested as well.
  std::vector<std::string> args = {"--", "-s", "file", "index.html,page", "a.txt,text,GZIP"};
  put({{"index.html", "<p>\n<pre>\n  kept?</pre>\n"}, {"a.txt", "x"}});
  for (int k = 0; k < 60; ++k) {
    put({{"c" + std::to_string(k) + ".css", std::string(100, 'c')}});
    args.push_back("c" + std::to_string(k) + ".css");
  }
  // The page already has its warning in the base, so --warn-only is needed for status 0, and the
  // later run counts 0 new warnings.
  std::vector<std::string> base = {"--no-report", "--warn-only", "--manifest", "base.json"};
  base.insert(base.end(), args.begin(), args.end());
  ASSERT_EQ(check(base).status, 0);
  // The sheets grow from 100 bytes to 101, 102 and so on up to 160, so that no two grow by the
  // same amount.
  for (int k = 0; k < 60; ++k) put({{"c" + std::to_string(k) + ".css", std::string(101 + k, 'c')}});
  std::vector<std::string> compared = {"--format", "markdown", "--compare", "base.json", "--max-growth", "1"};
  compared.insert(compared.end(), args.begin(), args.end());
  run_result r = check(compared);
  EXPECT_EQ(r.status, 1);
  const lines blocks = markdown_blocks(r.out);
  // The seven blocks are the line of totals, the table, the line for the 10 sheets beyond its 50
  // rows, the unchanged resources, the heading, the count of warnings and the list. A plain
  // warning line among them would show up as another block or a bad one.
  ASSERT_EQ(blocks.size(), 7u) << r.out;
  EXPECT_EQ(blocks[0].substr(0, 17), "paragraph Flash: ") << r.out;
  EXPECT_NE(blocks[0].find(" bytes (+1,830, "), std::string::npos) << r.out;  // 1 + 2 + ... + 60
  EXPECT_EQ(lines(blocks.begin() + 1, blocks.end()),
            (lines{"table 6x50", "paragraph ... and 10 more", "paragraph 2 resources unchanged.", "heading ### Warnings",
                   "paragraph 1 warning, 1 note; 0 new against `base.json`", "list 2"}))
      << r.out;
  // The same warnings as the plain lines, in their order.
  const lines err = split(r.err);
  // Three lines for the warning with its source line and caret, one for the note, the count line
  // and the line about the growth make 6.
  ASSERT_EQ(err.size(), 6u) << r.err;
  EXPECT_EQ(err[0], "index.html:3:1: warning: in the text of <pre> (line 2, column 1), " + indentation + txt +
                        " [compacted-text]");
  EXPECT_EQ(err[3].substr(0, 13), "a.txt: note: ");
  EXPECT_EQ(err[4], "62 resources, 1 warning, 1 note");
  EXPECT_EQ(err[5].substr(0, 36), "pagestow-check: the resources embed ");
  const lines out = split(r.out);
  // The list items carry the same messages as the plain lines. For the note the message is cut out
  // of the plain line: 13 characters of "a.txt: note: " at the front and 18 of "
  // [gzip-no-smaller]" at the end.
  EXPECT_EQ(lines(out.end() - 2, out.end()),
            (lines{"- warning `compacted-text` at `index.html:3:1`: `in the text of <pre> (line 2, column 1), " +
                       indentation + txt + "`",
                   "- note `gzip-no-smaller` at `a.txt`: `" + err[3].substr(13, err[3].size() - 13 - 18) + "`"}));
  // A run that fails prints no Markdown: pagestow's output and the reason go
  // to standard error, and so does a base that is no manifest.
  r = check({"--format", "markdown", "--", "-s", "page", "gone.html"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("pagestow-check: pagestow failed: exit status 1\n"), std::string::npos) << r.err;
  // An empty list is valid JSON, so this gets past the parser and is refused for its shape. A bad
  // base gives status 2, unlike the failed pagestow run before it, which gives 1.
  write_file(site / "bad.json", "[]");
  r = check({"--format", "markdown", "--compare", "bad.json", "--", "-s", "page", "index.html"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "pagestow-check: bad.json is not a manifest of pagestow-check: the top is not an object\n");
  EXPECT_EQ(left_behind(tmp), lines{});
}

// The manifest's warnings are the text report's, field by field: places,
// kinds, a warning about a file as a whole, one in an include file (whose
// resource is the one that reads it) and a note.
TEST_F(Check, ManifestWarningsAreTheReportsWarnings) {
  // Four listings result: the <pre> in a.html, the missing servlet of b.html, the note on c.txt
  // and the textarea in parts.html, which a.html includes.
  put({{"a.html", "<p>\xE2\x82\xAC(g:parts.html:form)</p>\n<pre>\n  kept?</pre>\n"},
       {"parts.html", "<!-- form\n<textarea>\n  typed</textarea>\n-->\n"},
       {"b.html", "<p>b</p>\n"},
       {"c.txt", "x"}});
  run_result r = check({"--no-report", "--manifest", "m.json", "--", "-d", site.path, "a.html,page", "b.html",
                        "c.txt,text,GZIP"});
  EXPECT_EQ(r.status, 1) << r.out;
  // Only lines with a message are taken; source lines and carets have no counterpart in the
  // manifest.
  lines reported;  // the first line of each listing, before the count line
  for (const std::string& line : split(r.out))
    if (line.find(": warning: ") != std::string::npos || line.find(": note: ") != std::string::npos)
      reported.push_back(line);
  const auto m = nlohmann::json::parse(read_file(site / "m.json"));
  lines from_manifest, resources;
  for (const auto& w : m["warnings"]) {
    // The number 0 marks a warning about the file as a whole. Its place is then the name and a
    // colon without line and column, as in the text report.
    const int line = w["line"];
    const std::string place = w["file"].get<std::string>() + ":" +
                              (line ? std::to_string(line) + ":" + std::to_string(w["column"].get<int>()) + ":" : "");
    const std::string kind = w["kind"];
    // The manifest entry is turned back into the line of the report. Of the kinds that occur here
    // gzip-no-smaller is the one printed as a note.
    from_manifest.push_back(place + (kind == "gzip-no-smaller" ? " note: " : " warning: ") +
                            w["message"].get<std::string>() + " [" + kind + "]");
    resources.push_back(w["resource"]);
  }
  EXPECT_EQ(from_manifest, reported) << r.out;
  // The last entry is the warning in parts.html: its file is the include file, but its resource is
  // the page that reads it.
  EXPECT_EQ(resources, (lines{"a.html", "b.html", "c.txt", "a.html"}));  // the URLs as registered
  // Keeps the comparison above from passing with two empty or shortened lists.
  EXPECT_EQ(reported.size(), 4u) << r.out;
}

// A compared run marks the warnings the base did not have: a warning moved by
// lines added above it is the same one, a second one of the same text in the
// same file is new, as is one in another file; against a base of an earlier
// format, which holds no warnings, every one is new, as the count line says.
TEST_F(Check, NewWarningsAgainstTheBase) {
  const std::string pre = "<pre>\n  kept?</pre>\n";
  put({{"a.html", pre}, {"b.html", "<p>b</p>\n"}});
  const std::vector<std::string> site_args = {"--", "-s", "page", "a.html", "b.html"};
  std::vector<std::string> args = {"--no-report", "--warn-only", "--manifest", "base.json"};
  args.insert(args.end(), site_args.begin(), site_args.end());
  ASSERT_EQ(check(args).status, 0);
  // Three lines are added above and the block is doubled: the indented lines are now 5 and 7,
  // where the base had 2. One of the two is matched with the base's warning and the other is new,
  // like the one in b.html.
  put({{"a.html", "<p>\n<p>\n<p>\n" + pre + pre}, {"b.html", "<textarea>\n  typed</textarea>\n"}});
  args = {"--compare", "base.json", "--format", "markdown"};
  args.insert(args.end(), site_args.begin(), site_args.end());
  const std::string text = "`in the text of <pre> (line ";
  const std::string rest = ", column 1), " + indentation + txt + "`";
  // The new warnings come first and the known one last, although its place in a.html is before the
  // others. The line inside each message is that of the opening tag, one less than the place of
  // the warning.
  const lines items = {"- **new** warning `compacted-text` at `a.html:7:1`: " + text + "6" + rest,
                       "- **new** warning `compacted-text` at `b.html:2:1`: `in the text of <textarea> (line 1" + rest,
                       "- warning `compacted-text` at `a.html:5:1`: " + text + "4" + rest};
  run_result r = check(args);
  EXPECT_EQ(r.status, 1);
  lines out = split(r.out);
  ASSERT_GE(out.size(), 5u) << r.out;
  EXPECT_EQ(lines(out.end() - 5, out.end()),
            (lines{"3 warnings; 2 new against `base.json`", "", items[0], items[1], items[2]}))
      << r.out;

  // Makes a base of the earlier format out of the current one by taking the list of warnings away
  // and setting the number back. The sizes and digests stay, so the comparison of the resources
  // still works.
  nlohmann::json older = nlohmann::json::parse(read_file(site / "base.json"));
  older.erase("warnings");
  older["format"] = 2;
  write_file(site / "base.json", older.dump(2));
  r = check(args);
  out = split(r.out);
  ASSERT_GE(out.size(), 5u) << r.out;
  // With nothing to match, the three are new and the order is simply that of the files. The third
  // item of the list above cannot be reused, as it lacks the mark for new ones, so that line is
  // written out here.
  EXPECT_EQ(lines(out.end() - 5, out.end()),
            (lines{"3 warnings; 3 new against `base.json` (a manifest of an earlier format, without warnings: each "
                   "counts as new)",
                   "", "- **new** warning `compacted-text` at `a.html:5:1`: " + text + "4" + rest, items[0], items[1]}))
      << r.out;
  EXPECT_EQ(left_behind(tmp), lines{});
}

// --ignore by kind, by kind and glob, and the rules file's ignore lines for a
// folder: the ignored warnings leave the listing, the manifest, the Markdown
// and the exit status, and the count line counts them; an unknown kind is
// refused with the kinds there are.
TEST_F(Check, IgnoredByKindAndGlob) {
  make_dirs(site / "docs");
  put({{"a.html", "<pre>\n  kept?</pre>\n"}, {"docs/b.html", "<pre>\n  kept?</pre>\n<a t=\"1\n   2\">x</a>\n"}});
  // In the fourth row the glob b.html has no folder and still reaches docs/b.html, so one text
  // warning and the attribute are ignored and a.html:2 remains. In the last row the plain kind
  // takes two and "*.html" takes the attribute in docs, 3 in all, and the status becomes 0.
  const struct {
    std::vector<std::string> ignores;
    int status;
    std::string shown;  // the places of the warnings listed
    std::string count;
  } cases[] = {
      {{}, 1, "a.html:2 docs/b.html:2 docs/b.html:4", "2 resources, 3 warnings"},
      {{"--ignore", "compacted-text"}, 1, "docs/b.html:4", "2 resources, 1 warning, 2 ignored"},
      {{"--ignore", "compacted-text:docs/**"}, 1, "a.html:2 docs/b.html:4", "2 resources, 2 warnings, 1 ignored"},
      {{"--ignore=compacted-text:b.html", "--ignore", "compacted-attribute"}, 1, "a.html:2",
       "2 resources, 1 warning, 2 ignored"},
      {{"--ignore", "compacted-text", "--ignore", "compacted-attribute:*.html"}, 0, "", "2 resources, 0 warnings, 3 ignored"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.ignores;
    // Written beside the site, which the folder's run below embeds whole.
    for (const char* a : {"--no-report", "--manifest", "../m.json", "--markdown", "../m.md", "--", "-s", "page", "-k", "a.html",
                          "docs/b.html"})
      args.push_back(a);
    run_result r = check(args);
    const std::string what = c.ignores.empty() ? "none" : c.ignores.back();
    EXPECT_EQ(r.status, c.status) << what << "\n" << r.out;
    // Each warning is cut at its second colon, which leaves the file and the line, as in
    // "docs/b.html:4", and the places are joined by blanks.
    std::string shown;
    for (const std::string& line : split(r.out))
      if (line.find(": warning: ") != std::string::npos)
        shown += (shown.empty() ? "" : " ") + line.substr(0, line.find(':', line.find(':') + 1));
    EXPECT_EQ(shown, c.shown) << what;
    EXPECT_EQ(split(r.out).back(), c.count) << what;
    // The places are separated by single blanks, so their number is one more than the blanks, or 0
    // for an empty string. The manifest must hold as many warnings as the listing shows.
    EXPECT_EQ(nlohmann::json::parse(read_file(scratch / "m.json"))["warnings"].size(),
              c.shown.empty() ? 0 : std::count(c.shown.begin(), c.shown.end(), ' ') + 1)
        << what;
    // The first 13 characters, "2 resources, ", are left out: the Markdown has the rest of the
    // count line as a line of its own, with the ignored ones in it.
    EXPECT_NE(read_file(scratch / "m.md").find("\n" + c.count.substr(13) + "\n"), std::string::npos) << what;
  }
  run_result r = check({"--ignore", "pre-indent", "--", "a.html,page"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.substr(0, 91), "pagestow-check: --ignore pre-indent: no kind of warning is called \"pre-indent\"; the kinds: ")
      << r.err;
  EXPECT_NE(r.err.find("compacted-text, compacted-attribute"), std::string::npos) << r.err;

  // pagestow-serve --check counts the same.
  if (!serve_path().empty()) {
    // The same options as the third row above, so the count must be the same: one of three
    // warnings ignored and status 1.
    started_run serve = start_serve(site.path, {"--check", "--ignore", "compacted-text:docs/**", "--", "-s", "page",
                                                "-k", "a.html", "docs/b.html"}, tmp);
    run_result served = finish_run(serve);
    EXPECT_EQ(served.status, 1) << served.out;
    EXPECT_EQ(split(served.out).back(), "2 resources, 2 warnings, 1 ignored") << served.out;
    started_run refused = start_serve(site.path, {"--check", "--ignore", "pre-indent", "--", "a.html,page"}, tmp);
    served = finish_run(refused);
    EXPECT_EQ(served.status, 2);
    EXPECT_EQ(served.err.substr(0, 37), "pagestow-serve: --ignore pre-indent: ") << served.err;
  }
  // A folder's rules file: its ignore lines, and one of an unknown kind.
  write_file(scratch / "rules.txt", "ignore compacted-text docs/**\n* page\n");
  // Run from the scratch directory with the folder as the argument, so that rules.txt is found
  // beside the site and is not embedded with it.
  r = run_check(scratch.path, {"--no-report", "--rules", "rules.txt", "site"}, tmp, bin);
  EXPECT_EQ(split(r.out).back(), "2 resources, 2 warnings, 1 ignored") << r.out << r.err;
  write_file(scratch / "rules.txt", "* page\nignore pre-indent *\n");
  r = run_check(scratch.path, {"--no-report", "--rules", "rules.txt", "site"}, tmp, bin);
  EXPECT_EQ(r.status, 2);
  // The rule with the unknown kind is on the second line of the file, and the message gives that
  // line number where the option's message gave the option.
  EXPECT_EQ(r.err.substr(0, 83), "pagestow-check: rules.txt:2: no kind of warning is called \"pre-indent\"; the kinds: ")
      << r.err;
  EXPECT_EQ(left_behind(tmp), lines{});
}

TEST_F(Check, MaxGrowthUnderAtAndOver) {
  put({{"a.html", std::string(1000, 'a')}, {"b.html", std::string(1000, 'b')}});
  ASSERT_EQ(check({"--manifest", "base.json", "--", "-s", "page", "a.html", "b.html"}).status, 0);
  put({{"a.html", std::string(1100, 'a')}});  // 100 bytes more, 5% of 2000
  const struct {
    const char* limit;
    int status;
  } cases[] = {{"99", 1}, {"100", 0}, {"101", 0}, {"4.99%", 1}, {"5%", 0}, {"5.01%", 0}};
  // The two pages grow from 2000 bytes to 2100. Limits are compared without rounding: 4.99% allows
  // 99.8 bytes and is exceeded, 5% allows exactly 100 and is not.
  for (const auto& c : cases) {
    run_result r = check({"--no-report", "--compare", "base.json", "--max-growth", c.limit, "--", "-s", "page", "a.html", "b.html"});
    EXPECT_EQ(r.status, c.status) << c.limit << "\n" << r.out;
    // The limit is repeated as it was given, and the word bytes follows only a plain number. The
    // full output is compared, so a row within its limit has to print the count line and nothing
    // more.
    const std::string over = "pagestow-check: the resources embed 2100 bytes, 100 more than base.json (+5.0%), over the "
                             "growth of " + std::string(c.limit) + (std::string(c.limit).back() == '%' ? "" : " bytes") +
                             "; the largest growers: a.html (+100)\n";
    EXPECT_EQ(r.out, "2 resources, 0 warnings\n" + (c.status ? over : std::string())) << c.limit;
  }
  // A growth needs something to be measured against, so --max-growth without --compare is refused
  // as wrong usage, with status 2 and nothing on standard output.
  run_result r = check({"--max-growth", "5%", "--", "-s", "page", "a.html"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(left_behind(tmp), lines{});
}

// A base that is not a manifest: one message naming the file and the place,
// exit status 2, and no file written.
TEST_F(Check, BadManifestsWriteNothing) {
  put({{"a.html", "<p>a</p>\n"}});
  ASSERT_EQ(check({"--manifest", "good.json", "--", "-s", "page", "a.html"}).status, 0);
  const std::string good = read_file(site / "good.json");
  // Has the length and the digits of a SHA-256 in hex, so in the rows built with it the digest
  // gives no reason for a refusal and the defect named by the row is the one reported.
  const std::string digest = std::string(64, 'e');
  // The huge number has 20 digits and is larger than a 64-bit integer can hold. Messages that end
  // in a line end are compared whole; the two from the JSON parser are compared only as far as
  // they are written here.
  const struct {
    const char* what;
    std::string text;
    std::string message;
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2), "base.json is not JSON: parse error at line "},
      {"not JSON", "resources: []\n", "base.json is not JSON: parse error at line 1, column 1: syntax error"},
      {"another shape", "{\"format\": 2, \"files\": []}\n",
       "base.json is not a manifest of pagestow-check: it has no list of resources\n"},
      {"a huge number",
       "{\"resources\": [{\"url\": \"a\", \"original_size\": 1, \"embedded_size\": 99999999999999999999, \"sha256\": \"" +
           digest + "\"}]}",
       "base.json is not a manifest of pagestow-check: resources[0].embedded_size is not a number of bytes\n"},
      {"duplicate URLs",
       "{\"resources\": [{\"url\": \"a\", \"original_size\": 1, \"embedded_size\": 1, \"sha256\": \"" + digest +
           "\"}, {\"url\": \"a\", \"original_size\": 1, \"embedded_size\": 2, \"sha256\": \"" + digest + "\"}]}",
       "base.json is not a manifest of pagestow-check: the URL a is there twice\n"},
  };
  for (const auto& c : cases) {
    write_file(site / "base.json", c.text);
    // Three outputs are asked for at once, so the test shows that the base is checked before any
    // of them is written.
    run_result r = check({"--compare", "base.json", "--manifest", "out.json", "--markdown", "out.md", "--treemap",
                          "out.svg", "--", "-s", "page", "a.html"});
    EXPECT_EQ(r.status, 2) << c.what << "\n" << r.out;
    // The 16 is the length of "pagestow-check: ", so the comparison covers that prefix and the
    // row's message.
    EXPECT_EQ(r.out.substr(0, 16 + c.message.size()), "pagestow-check: " + c.message) << c.what;
    EXPECT_EQ(split(r.out).size(), 1u) << c.what << "\n" << r.out;
    for (const char* name : {"out.json", "out.md", "out.svg"}) EXPECT_FALSE(file_exists(site / name)) << c.what << name;
  }
  // The manifest of today's format, without the field, is read like this one's.
  nlohmann::json old = nlohmann::json::parse(good);
  // A manifest without the format field still has to be accepted as a base. The page has not
  // changed since, so the run passes even with a growth limit of 0.
  old.erase("format");
  write_file(site / "base.json", old.dump(2));
  run_result r = check({"--no-report", "--compare", "base.json", "--max-growth", "0", "--", "-s", "page", "a.html"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(left_behind(tmp), lines{});
}

}  // namespace
