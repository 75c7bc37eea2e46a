// Unit tests of the reader of generated sources: sources written by the tool's
// own emitter read back whole, and texts it refuses. The sources of real runs
// are read back by the end-to-end tests (tests/e2e/read_back_test.cpp).
#include "helperlib/generated_reader.h"
#include "generated_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pagestow/emit.h"
#include "pagestow/rules.h"
#include "test_support.h"

namespace {

// Two tables and one loop over lengths drive the reader. The round-trip tests build a source in
// memory with generate, parse it with read_generated and compare the parsed fields with the
// inputs, while the refusal test feeds hand-written text and compares the whole message, line
// number included. No state passes from one case to the next, as each parses into a fresh
// generated_source. A failed ASSERT ends its whole test, so the later cases of that table do not
// run; a failed EXPECT lets them go on.
constexpr auto absent = std::nullopt;

using resource = emitted_resource;

// The settings and resources are the input of one generate call, and the same values then serve as
// the expected result.
struct round_trip_case {
  const char* what;
  run_settings settings;
  std::vector<resource> resources;
};

// Covers the layouts with and without the frame, and inputs that look like the syntax around them:
// quotes, commas and parentheses inside names, servlets and flags must not mislead the reader
// about where a field ends.
TEST(GeneratedReader, ReadsBackWhatTheEmitterWrites) {
  run_settings cpp;
  cpp.output_path = "web.cpp";
  cpp.symbol_prefix = "ui_";
  cpp.url_root = std::string_view("/res");
  // The prefix itself looks like an array's name: the first array becomes
  // file1_contentfile0_content, and the reader must still take file1_content as the prefix and 0
  // as the index.
  run_settings odd;
  odd.output_path = "odd.c";
  odd.symbol_prefix = "file1_content";
  odd.url_root = std::string_view("");
  odd.keep_path = true;
  // ".cpp" anywhere in the output path brings the frame, not just at its end, so x.cpp.tmp is
  // framed. The quotes inside the header's name must not end it early.
  run_settings header;
  header.output_path = "x.cpp.tmp";
  header.include_header = std::string_view("my \"odd\" header.h");

  // The lengths sit around the limit of 4000 values a line: 4000 fill one line, 4001 leave one
  // value for a second, 8000 fill two. An empty text is written as a placeholder 0 declared with
  // size 0, a single NUL byte as a 0 declared with sizeof, so the declaration tells the two apart.
  const std::vector<round_trip_case> cases = {
      {"no resources, .c", run_settings{}, {}},
      {"no resources, .cpp", cpp, {}},
      {".cpp with two", cpp,
       {{"html\\index.html", "Hi\r\n  there\r\n", std::string_view("page_servlet"), std::string_view("4"), absent},
        {"empty.txt", "", absent, absent, absent}}},
      {"every byte value, empty texts", run_settings{},
       {{"all.bin", every_byte_value(), std::string_view(""), std::string_view(""), std::string_view("")}}},
      {"4000 and 4001 values", cpp,
       {{"a.bin", std::string(4000, 'a'), std::string_view("s"), absent, absent},
        {"b.bin", std::string(4001, '\0'), std::string_view("s"), absent, absent},
        {"c.bin", std::string(8000, '\xff'), std::string_view("s"), absent, absent}}},
      {"one NUL byte is not the placeholder", run_settings{},
       {{"z.bin", std::string(1, '\0'), std::string_view("s"), absent, absent}}},
      {"odd names, URLs, servlets and flags", odd,
       {{"dir/sub\\x y.html", "<p>", std::string_view("a,b"), std::string_view("F)(G"), std::string_view("GZIP,9")},
        {"dir/", "x", std::string_view("f(1,2)"), absent, std::string_view("")},
        {"q\"uote\".css", "", std::string_view("s"), std::string_view("1"), absent}}},
      {"an include header with quotes", header, {{"a.txt", "x", absent, absent, absent}}},
  };
  for (const round_trip_case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = generate(c.resources, c.settings);
    generated_source source;
    // The checks below mean nothing unless the parse succeeded. The message shows only the first
    // 400 characters, as a source here can hold thousands of values.
    ASSERT_EQ(read_generated(text, source), "") << show(text.substr(0, 400));
    bool framed = c.settings.output_path.find(".cpp") != std::string_view::npos;
    EXPECT_EQ(source.framed, framed);
    if (framed) {
      EXPECT_EQ(source.include_header,
                std::string(c.settings.include_header.value_or("common/interface/httpfile.h")));
    }
    // The loop below indexes both lists with the same k, so unequal sizes must stop the test
    // first.
    ASSERT_EQ(source.resources.size(), c.resources.size());
    // Without resources the text holds no identifier from which a prefix could be read.
    if (!c.resources.empty()) {
      EXPECT_EQ(source.prefix, std::string(c.settings.symbol_prefix));
    }
    for (std::size_t k = 0; k < c.resources.size(); ++k) {
      const resource& r = c.resources[k];
      const generated_resource& g = source.resources[k];
      SCOPED_TRACE(r.name);
      EXPECT_EQ(show(g.bytes), show(r.content));
      EXPECT_EQ(g.url, resource_url(r.name, c.settings));
      // A source cannot tell an absent servlet from one given as 0: both read back as "0". The
      // flags below follow the same rule, so two absent ones give "(0)|(0)", while an empty text
      // stays empty.
      EXPECT_EQ(g.servlet, std::string(r.servlet.value_or("0")));
      EXPECT_EQ(g.file_flags, std::string(r.file_flags.value_or("0")));
      EXPECT_EQ(g.servlet_flags, std::string(r.servlet_flags.value_or("0")));
      // The whole expression is checked beside its two parts because a part may hold parentheses
      // itself: in F)(G the first ')' does not end the part.
      EXPECT_EQ(g.flags, "(" + std::string(r.file_flags.value_or("0")) + ")|(" +
                             std::string(r.servlet_flags.value_or("0")) + ")");
    }
  }
}

// Compaction and removed comments can leave the last value with its comma.
TEST(GeneratedReader, AcceptsACommaAfterTheLastValueWritten) {
  run_settings s;
  // The last value kept falls inside a line (3), exactly at the end of a full line (4000), and
  // alone on a second line (4001).
  for (std::size_t length : {3u, 4000u, 4001u}) {
    // One character fewer than the length, as the line end added next completes it.
    std::string content(length - 1, 'x');
    content += '\n';
    // The blanks and the line end after the content are dropped from the output: for length 3 the
    // input is "xx", LF, two blanks and CR LF, 7 bytes in all, of which the first 3 come back. The
    // last value kept was not the last of the input, which is how its comma can remain.
    std::string text = generate({{"page.html", content + "  \r\n", std::string_view("p"), absent, absent, false}}, s);
    generated_source source;
    ASSERT_EQ(read_generated(text, source), "") << length;
    EXPECT_EQ(show(source.resources[0].bytes), show(content)) << length;
  }
}

struct refusal {
  const char* what;
  std::string text;
  const char* message;
};

// The line number in each message pins where the reader gives up, not only that it does.
TEST(GeneratedReader, RefusesWhatTheEmitterNeverWrites) {
  const std::string head = "static byte file0_content[] = {\r\n";
  const std::string sized = "static class httpfile file0 = httpfile(\"a\",s,(0)|(0),file0_content,sizeof(file0_content));\r\n";
  // Differs from the piece above only in its size, 0 in place of sizeof, a form that goes with the
  // placeholder array alone.
  const std::string empty = "static class httpfile file0 = httpfile(\"a\",s,(0)|(0),file0_content,0);\r\n";
  const std::string cpp_head = "#include <platform.h>\r\n#include \"h.h\"\r\nNAMESPACE_BEGIN\r\n";
  // The first value has no comma before it, so the line is well formed and only its count is
  // wrong.
  std::string line_4001;
  for (int i = 0; i < 4001; ++i) line_4001 += i ? ",1" : "1";
  std::string line_3999;
  for (int i = 0; i < 3999; ++i) line_3999 += i ? ",1" : "1";

  const std::vector<refusal> cases = {
      {"LF line ends", "static byte file0_content[] = {\n1\n};\n", "line 1: the last line does not end in CR LF"},
      {"a missing last CR LF", head + "1\r\n};\r\n" + sized.substr(0, sized.size() - 2),
       "line 4: the last line does not end in CR LF"},
      {"a wrong index", "static byte file1_content[] = {\r\n1\r\n};\r\n",
       "line 1: expected the array head \"static byte file0_content[] = {\", found \"static byte file1_content[] = {\""},
      {"a prefix that changes", "static byte a_file0_content[] = {\r\n1\r\n};\r\n"
       "static class httpfile a_file0 = httpfile(\"a\",s,(0)|(0),a_file0_content,sizeof(a_file0_content));\r\n"
       "static byte b_file1_content[] = {\r\n",
       "line 5: expected the array head \"static byte a_file1_content[] = {\", found \"static byte b_file1_content[] = {\""},
      {"an empty array", head + "};\r\n" + empty, "line 2: an array without values"},
      {"a value over 255", head + "256\r\n};\r\n" + sized,
       "line 2: expected a line of values (0 to 255, separated by commas), found \"256\""},
      {"a leading zero", head + "1,01\r\n};\r\n" + sized,
       "line 2: expected a line of values (0 to 255, separated by commas), found \"1,01\""},
      {"blanks", head + "1, 2\r\n};\r\n" + sized,
       "line 2: expected a line of values (0 to 255, separated by commas), found \"1, 2\""},
      {"two commas", head + "1,,2\r\n};\r\n" + sized,
       "line 2: expected a line of values (0 to 255, separated by commas), found \"1,,2\""},
      {"4001 values on a line", head + line_4001 + "\r\n};\r\n" + sized,
       "line 2: a line holds 4001 values; a line holds at most 4000"},
      {"a short line before another", head + line_3999 + ",\r\n1\r\n};\r\n" + sized,
       "line 3: expected \"};\" after the last line of values, found \"1\""},
      {"a line without its comma before another", head + "1\r\n2\r\n};\r\n" + sized,
       "line 3: expected \"};\" after the last line of values, found \"2\""},
      {"size 0 after a real value", head + "7\r\n};\r\n" + empty,
       "line 4: a declaration of size 0 after an array that is not the placeholder 0"},
      {"size 0 after \"0,\"", head + "0,\r\n};\r\n" + empty,
       "line 4: a declaration of size 0 after an array that is not the placeholder 0"},
      {"a declaration of another resource", head + "1\r\n};\r\n" +
       "static class httpfile file1 = httpfile(\"a\",s,(0)|(0),file1_content,sizeof(file1_content));\r\n",
       "line 4: expected the declaration \"static class httpfile file0 = httpfile(\"...\", found \"static class "
       "httpfile file1 = httpfile(\"a\",s,(0)|(0),file1_content,sizeof(file1_content));\""},
      {"no flags expression", head + "1\r\n};\r\n" +
       "static class httpfile file0 = httpfile(\"a\",s,0,file0_content,sizeof(file0_content));\r\n",
       "line 4: expected the declaration's URL, servlet and flags: \"url\",servlet,(flags)|(flags), found "
       "\"static class httpfile file0 = httpfile(\"a\",s,0,file0_content,sizeof(file0_content));\""},
      {"a cut declaration", head + "1\r\n};\r\nstatic class httpfile file0 = httpfile(\"a\",s\r\n",
       "line 4: expected a declaration ending in \",file0_content,sizeof(file0_content));\" or "
       "\",file0_content,0);\", found \"static class httpfile file0 = httpfile(\"a\",s\""},
      {"a comment", "// generated\r\n", "line 1: expected the array head \"static byte file0_content[] = {\", found \"// generated\""},
      {".cpp without its footer", cpp_head + head + "1\r\n};\r\n" + sized, "line 7: the source ends early"},
      {".cpp with text after the footer", cpp_head + "NAMESPACE_END\r\n\r\n", "line 5: text after \"NAMESPACE_END\""},
      {".c with a footer", head + "1\r\n};\r\n" + sized + "NAMESPACE_END\r\n",
       "line 5: expected the array head \"static byte file1_content[] = {\", found \"NAMESPACE_END\""},
      {"a wrong first include", "#include <stdio.h>\r\n", "line 1: expected \"#include <platform.h>\", found \"#include <stdio.h>\""},
      {"no namespace line", "#include <platform.h>\r\n#include \"h.h\"\r\nnamespace web {\r\n",
       "line 3: expected \"NAMESPACE_BEGIN\", found \"namespace web {\""},
  };
  for (const refusal& c : cases) {
    generated_source source;
    EXPECT_EQ(read_generated(c.text, source), c.message) << c.what;
  }
}

}  // namespace
