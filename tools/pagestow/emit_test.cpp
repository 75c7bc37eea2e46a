// Unit tests of the emitter: header and footer, value lists, declarations,
// resource names and URLs.
#include "pagestow/emit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>
#include "pagestow/emit_test_helpers.h"
#include "test_support.h"

namespace {

// Absent and empty are different inputs: emit_resource writes 0 for an absent text and nothing for
// "", and write_header falls back to its standard header only when the text is absent.
constexpr auto absent = std::nullopt;

std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// Header, two resources and footer go through one stream, so a line break lost or doubled where
// two pieces meet shows here.
TEST(Emit, TwoEntryExampleByteForByte) {
  run_settings s;
  s.output_path = "site.cpp";
  s.symbol_prefix = "ui_";
  s.url_root = std::string_view("/res");
  // The URL is made from this name: the part up to the backslash goes and the root comes in front,
  // giving /res/index.html.
  const file_entry index{"html\\index.html", "page_servlet", "4", absent};
  const file_entry empty{"empty.txt", absent, absent, absent};
  // in_hand keeps a pointer into these strings, not a copy, so they must be named variables that
  // outlive the emit_resource calls. Compaction drops the two blanks before "there", so 13 bytes
  // give 11 values.
  std::string hi = "Hi\r\n  there\r\n", nothing;

  memory_output m;
  write_header(m.out, s.output_path, s.include_header);
  emit_resource(m.out, in_hand(0, index, hi, "html\\index.html"), s);
  emit_resource(m.out, in_hand(1, empty, nothing, "empty.txt"), s);
  write_footer(m.out, s.output_path);
  const std::string actual = m.bytes();

  const std::string expected = crlf_lines({
      "#include <platform.h>",
      "#include \"common/interface/httpfile.h\"",
      "NAMESPACE_BEGIN",
      "static byte ui_file0_content[] = {",
      "72,105,13,10,116,104,101,114,101,13,10",
      "};",
      "static class httpfile ui_file0 = httpfile(\"/res/index.html\",page_servlet,(4)|(0),"
      "ui_file0_content,sizeof(ui_file0_content));",
      "static byte ui_file1_content[] = {",
      "0",
      "};",
      "static class httpfile ui_file1 = httpfile(\"/res/empty.txt\",0,(0)|(0),ui_file1_content,0);",
      "NAMESPACE_END",
  });
  EXPECT_EQ(show(actual), show(expected));
  EXPECT_EQ(actual.size(), 435u);
}

// The rows fix that ".cpp" brings the framing wherever it stands in the path, even in a directory
// name, and that case matters. Without framing, a given include header is ignored.
TEST(Emit, FramingOnlyForCppInTheOutputPath) {
  const std::string standard_header =
      "#include <platform.h>\r\n#include \"common/interface/httpfile.h\"\r\nNAMESPACE_BEGIN\r\n";
  const std::string footer = "NAMESPACE_END\r\n";
  struct row {
    const char* output_path;
    text include_header;
    std::string header;
    std::string footer;
  } rows[] = {
      {"site.cpp", absent, standard_header, footer},
      {"gen.cpp.tmp", absent, standard_header, footer},
      {"out/.cpp/x.c", absent, standard_header, footer},
      {"a.cpp", "my/http.h", "#include <platform.h>\r\n#include \"my/http.h\"\r\nNAMESPACE_BEGIN\r\n",
       footer},
      {"a.cpp", "", "#include <platform.h>\r\n#include \"\"\r\nNAMESPACE_BEGIN\r\n", footer},
      {"GEN.CPP", absent, "", ""},
      {"out.c", "my/http.h", "", ""},
      {"gen.cp", absent, "", ""},
      {"cpp", absent, "", ""},
      {"", absent, "", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.output_path);
    memory_output header;
    write_header(header.out, r.output_path, r.include_header);
    EXPECT_EQ(show(header.bytes()), show(r.header));
    memory_output foot;
    write_footer(foot.out, r.output_path);
    EXPECT_EQ(show(foot.bytes()), show(r.footer));
  }
}

// NUL bytes are left out only under metadata_removed, and blanks only for a markup path whose
// content is not compressed. Contents with NUL bytes are built with an explicit length, since a
// plain literal would end at the first one.
TEST(Emit, ValueListRules) {
  struct row {
    const char* what;
    resource r;
    std::string values;
  } rows[] = {
      {"text resources are not compacted", {"a\r\n  b \r\n", "notes.txt"},
       "97,13,10,32,32,98,32,13,10"},
      {"a path without markup extension is not compacted", {"a \n b", "web.html/data"},
       "97,32,10,32,98"},
      {"NUL bytes anywhere are left out under metadata_removed", {std::string("\0\0a\0b\0c", 7), "x.bin", true},
       "97,98,99"},
      {"trailing NUL bytes left out keep the last value's comma",
       {std::string("ab\0\0", 4), "x.bin", true}, "97,98,"},
      {"NUL bytes are written as 0 otherwise", {std::string("\0a\0", 3), "x.bin"}, "0,97,0"},
      {"a NUL byte is an ordinary byte for compaction",
       {std::string("a\n\0 b", 5), "x.html"}, "97,10,0,32,98"},
      {"a NUL byte left out does not end a run", {std::string("a\n\0 b", 5), "x.html", true},
       "97,10,98"},
      {"blanked comment before markup", {std::string("\0\0\0\r\n  <p>\r\n", 12), "x.htm", true},
       "13,10,60,112,62,13,10"},
      {"compressed content is never compacted and keeps its NUL bytes",
       {std::string("\x1f\x8b\n  \0 \r\n", 9), "x.html", false, true}, "31,139,10,32,32,0,32,13,10"},
      {"every byte value in decimal", {std::string("\x01\x09\x0a\x63\x64\xc7\xc8\xff", 8), "x.bin"},
       "1,9,10,99,100,199,200,255"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // The CRLF in front comes from put_values, the one behind from the text after the list. The
    // comma in "97,98," stays because write_values takes it back only when the content's last byte
    // was written.
    EXPECT_EQ(show(array_body(emit(r.r))), show("\r\n" + r.values + "\r\n"));
  }
}

// When no value is written the array still gets one 0 as filler, so the declaration must say 0 and
// not sizeof, which would count that filler.
TEST(Emit, ResourceWithoutValues) {
  const std::string expected = crlf_lines({
      "static byte file0_content[] = {",
      "0",
      "};",
      "static class httpfile file0 = httpfile(\"page.bin\",0,(0)|(0),file0_content,0);",
  });
  const resource rows[] = {
      {""},
      {std::string(5, '\0'), "page.bin", true},
      {std::string("\0\0\0", 3), "page.html", true},
  };
  for (const resource& r : rows) {
    SCOPED_TRACE(show(r.content));
    EXPECT_EQ(show(emit(r)), show(expected));
  }
}

// The sizes lie around the line ends: 4000 values fill one line with no empty line after it,
// because put_values breaks a line only when another value follows; the 4001st opens the second
// line.
TEST(Emit, ValueLinesHold4000Values) {
  // The seed is fixed, so each run tests the same bytes. The default path is not markup and
  // metadata_removed is false, so zeros and blanks are written too and n bytes give n values.
  std::mt19937 random(12345);
  for (std::size_t n : {1u, 3999u, 4000u, 4001u, 8000u, 8001u, 400000u}) {
    SCOPED_TRACE(n);
    std::string content(n, '\0');
    for (char& c : content) c = static_cast<char>(random());
    EXPECT_TRUE(same_bytes(array_body(emit({content})), value_list(content) + "\r\n"));
  }
}

TEST(Emit, LineSplitCountsWrittenValues) {
  // 4010 bytes of which the blanks after the line break are dropped: the
  // second line begins after the 4000th value written, not at byte 4000.
  std::string content = std::string(3990, 'x') + "\n" + std::string(9, ' ') + std::string(10, 'y');
  // 3990 + 1 + 10 makes 4001 values, so just one 'y' falls on the second line; a break at byte
  // 4000 would put all ten there.
  std::string written = std::string(3990, 'x') + "\n" + std::string(10, 'y');
  EXPECT_TRUE(same_bytes(array_body(emit({content, "big.xml"})), value_list(written) + "\r\n"));

  // A run that goes on across a long stretch of content is still one run.
  content = std::string(5000, 'x') + "\r\n" + std::string(300000, '\t') + "y";
  // write_values keeps its compaction state outside the loop over blocks; a state begun anew for
  // each block could let a tab through at a block's start.
  written = std::string(5000, 'x') + "\r\ny";
  EXPECT_TRUE(same_bytes(array_body(emit({content, "big.xml"})), value_list(written) + "\r\n"));

  // The last 4000 written are followed by dropped bytes: comma, then the end.
  content = std::string(4000, 'x') + " \n";
  // The blank is the 4001st value and opens a second line as "32,". It keeps its comma because the
  // content's last byte, the line break, is dropped; the false below tells value_list so.
  written = std::string(4000, 'x') + " ";
  EXPECT_TRUE(
      same_bytes(array_body(emit({content, "big.xml"})), value_list(written, false) + "\r\n"));
}

// The content is the single byte 'A', so each list is 65 and the rows differ only in the texts
// around it.
TEST(Emit, Declarations) {
  struct row {
    const char* what;
    file_entry entry;
    std::size_t k;
    const char* symbol_prefix;
    std::string expected;
  } rows[] = {
      {"absent texts are written as 0", {"a.js", absent, absent, absent}, 3, "",
       "static byte file3_content[] = {\r\n65\r\n};\r\n"
       "static class httpfile file3 = httpfile(\"a.js\",0,(0)|(0),file3_content,"
       "sizeof(file3_content));\r\n"},
      {"empty texts are written as nothing", {"a.js", "", "", ""}, 0, "",
       "static byte file0_content[] = {\r\n65\r\n};\r\n"
       "static class httpfile file0 = httpfile(\"a.js\",,()|(),file0_content,"
       "sizeof(file0_content));\r\n"},
      {"present texts verbatim, prefix and index in every identifier",
       {"d\\b.css", "style_servlet", "F1|F2", "GZIP"}, 12, "ui_",
       "static byte ui_file12_content[] = {\r\n65\r\n};\r\n"
       "static class httpfile ui_file12 = httpfile(\"b.css\",style_servlet,(F1|F2)|(GZIP),"
       "ui_file12_content,sizeof(ui_file12_content));\r\n"},
      {"texts are not escaped", {"q\".js", "s\\x", "a\"b", absent}, 999, "9",
       "static byte 9file999_content[] = {\r\n65\r\n};\r\n"
       "static class httpfile 9file999 = httpfile(\"q\".js\",s\\x,(a\"b)|(0),"
       "9file999_content,sizeof(9file999_content));\r\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    run_settings s;
    s.symbol_prefix = r.symbol_prefix;
    // The path under which the file was opened never reaches the URL.
    const std::string path = "input/dir/" + std::string(r.entry.name);
    // The entry and the path go in separately: the path decides only about compaction. No url_root
    // is set here, so "d\b.css" becomes plain "b.css".
    EXPECT_EQ(show(emit({"A", path}, r.entry, r.k, s)), show(r.expected));
  }
}

}  // namespace
