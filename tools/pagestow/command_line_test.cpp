// Unit tests of the command-line parser: options, file arguments, -s.
#include "pagestow/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "test_support.h"

namespace {

// A present text is quoted and an absent one is the bare word, so the two never print alike: an
// empty text gives '' and a text that reads absent gives 'absent'.
std::string describe(text t) { return t ? "'" + show(*t) + "'" : "absent"; }

// The tests compare rows through this string, as file_entry has no equality of its own. A field
// added to file_entry must be added here too, or a wrong value in it goes unnoticed.
std::string describe(const file_entry& e) {
  return "name='" + show(e.name) + "' servlet=" + describe(e.servlet) +
         " file_flags=" + describe(e.file_flags) + " servlet_flags=" + describe(e.servlet_flags);
}

// Holds each field of run_settings, for the same reason. The output path, temp dir and symbol
// prefix are plain views, so for these an option given with an empty value looks the same as an
// empty default.
std::string describe(const run_settings& s) {
  return "output_path='" + show(s.output_path) + "' temp_dir='" + show(s.temp_dir) +
         "' keep_path=" + std::to_string(s.keep_path) + " symbol_prefix='" +
         show(s.symbol_prefix) + "' url_root=" + describe(s.url_root) +
         " input_dir=" + describe(s.input_dir) +
         " force_metadata=" + std::to_string(s.force_metadata) +
         " verbose_level=" + std::to_string(s.verbose_level) +
         " include_header=" + describe(s.include_header);
}

// One string per row, in table order, so comparing two results also checks the number of rows and
// their order.
std::vector<std::string> describe(const std::vector<file_entry>& table) {
  std::vector<std::string> rows;
  for (const file_entry& e : table) rows.push_back(describe(e));
  return rows;
}

// The argument strings of one parse; the table's texts point into them, so they
// stay alive (and in place) as long as the object.
struct arguments {
  // The pointers are taken only after the strings have reached their final place. Adding to
  // strings later could move them and leave argv and the parsed views dangling.
  explicit arguments(std::vector<std::string> a) : strings(std::move(a)) {
    for (const std::string& s : strings) argv.push_back(s.c_str());
  }
  // A copy's argv would still point into the strings of the object it was copied from. Deleting
  // the copy also keeps the compiler from supplying a move.
  arguments(const arguments&) = delete;
  arguments& operator=(const arguments&) = delete;
  // Takes the results from outside, so that two parses can fill the same settings and table. The
  // arguments hold no program name, since the parser starts at index 0.
  void parse_into(run_settings& s, std::vector<file_entry>& t) const {
    parse_command_line(static_cast<int>(argv.size()), argv.data(), s, t);
  }
  void parse() { parse_into(settings, file_table); }
  std::vector<std::string> strings;
  std::vector<const char*> argv;
  run_settings settings;
  std::vector<file_entry> file_table;
};

// The brackets show where each argument begins and ends, so an empty argument remains visible in a
// failure message.
std::string joined(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += (s.empty() ? "[" : " [") + show(a) + "]";
  return s;
}

// The expected settings and rows are views as well; the cases build them from string literals,
// which live as long as the program.
struct parse_case {
  const char* what;
  std::vector<std::string> args;
  run_settings settings;
  std::vector<file_entry> rows;
};

// Parses a copy of the arguments and compares descriptions, so a mismatch shows the fields in
// readable form under the name of the case.
void check(const parse_case& c) {
  SCOPED_TRACE(std::string(c.what) + ": " + joined(c.args));
  arguments args(c.args);
  args.parse();
  EXPECT_EQ(describe(args.settings), describe(c.settings));
  EXPECT_EQ(describe(args.file_table), describe(c.rows));
}

// Settings that differ from the defaults only where the function says.
template <typename F>
run_settings with(F change) {
  run_settings s;
  change(s);
  return s;
}

const run_settings defaults;
// Stands for a missing text in the tables of expected rows, where "" means a text that is present
// and empty.
constexpr auto absent = std::nullopt;

TEST(CommandLine, WorkedExamples) {
  // In d.xml,,F2 the servlet between the commas is empty but present, so it does not fall back to
  // alt. Its servlet flags are absent because the second -s has no comma and so clears GZIP.
  const parse_case cases[] = {
      {"-s carries servlet and flags forward; a trailing -o applies to every row",
       {"-s", "main,GZIP", "a.html", "b.js,js", "c.png,img,F1", "-s", "alt", "d.xml,,F2", "e.css",
        "-o", "site.cpp"},
       with([](run_settings& s) { s.output_path = "site.cpp"; }),
       {{"a.html", "main", absent, "GZIP"},
        {"b.js", "js", absent, "GZIP"},
        {"c.png", "img", "F1", "GZIP"},
        {"d.xml", "", "F2", absent},
        {"e.css", "alt", absent, absent}}},
      {"-f with an empty -s servlet",
       {"-f", "-s", ",GZIP", "index.html", "page.xml,web"},
       with([](run_settings& s) { s.force_metadata = 1; }),
       {{"index.html", "", absent, "GZIP"}, {"page.xml", "web", absent, "GZIP"}}},
      {"ignored options, a trailing comma, the second letter names the option",
       {"-", "-x", "page.html,", "a,b,c,d", "-verbose", "-dweb", "site", "-i"},
       with([](run_settings& s) {
         // -dweb is just -d: the rest of that argument is dropped and the next one, site, is the
         // value. The final -i has no value, so include_header stays absent.
         s.input_dir = std::string_view("site");
         s.verbose_level = 1;
       }),
       {{"page.html", "", absent, absent}, {"a", "b", "c,d", absent}}},
  };
  for (const parse_case& c : cases) check(c);
}

TEST(CommandLine, OptionNamesAndValues) {
  // An upper case -S is unknown and takes no value, so the main after it becomes a file row.
  // -a.html is ignored rather than listed, because whatever begins with a dash is an option.
  const parse_case cases[] = {
      {"no arguments", {}, defaults, {}},
      {"every option named by its second letter",
       {"-output", "o.cpp", "-tmp", "/tmp", "-keep", "-prefix", "p_", "-root", "/r", "-dir", "d",
        "-force", "-verbose", "-include", "h.h"},
       with([](run_settings& s) {
         s.output_path = "o.cpp";
         s.temp_dir = "/tmp";
         s.keep_path = true;
         s.symbol_prefix = "p_";
         s.url_root = std::string_view("/r");
         s.input_dir = std::string_view("d");
         s.force_metadata = 1;
         s.verbose_level = 1;
         s.include_header = std::string_view("h.h");
       }),
       {}},
      {"-data.xml is -d and takes the next argument, which is no file argument",
       {"-data.xml", "web", "page.html"},
       with([](run_settings& s) { s.input_dir = std::string_view("web"); }),
       {{"page.html", absent, absent, absent}}},
      {"unknown letters, a lone '-' and '--' are ignored; letters are case-sensitive",
       {"-", "--", "-x", "-O", "-V", "-F", "-K", "-S", "main", "-a.html", "b"},
       defaults,
       {{"main", absent, absent, absent}, {"b", absent, absent, absent}}},
      {"-o takes -v as its value", {"-o", "-v"},
       with([](run_settings& s) { s.output_path = "-v"; }), {}},
      {"-s takes a file-like argument as its value", {"-s", "a.html"}, defaults, {}},
      {"a value option as the last argument is ignored", {"-o"}, defaults, {}},
      {"a value option given twice keeps the last value",
       {"-o", "first.c", "-o", "second.cpp", "-p", "a_", "-p", "b_"},
       with([](run_settings& s) {
         s.output_path = "second.cpp";
         s.symbol_prefix = "b_";
       }),
       {}},
      {"empty values are present, not absent",
       {"-d", "", "-r", "", "-i", "", "-p", "", "-t", "", "-o", ""},
       with([](run_settings& s) {
         // An empty argument is still a value. The empty -p does not appear here because the
         // prefix is empty by default.
         s.input_dir = std::string_view("");
         s.url_root = std::string_view("");
         s.include_header = std::string_view("");
         s.temp_dir = "";
         s.output_path = "";
       }),
       {}},
      {"-f and -v are counted", {"-f", "-v", "-ff", "-v", "-verbose"},
       with([](run_settings& s) {
         // -ff counts once, as only its second character is read: -f and -ff make 2, and -v, -v
         // and -verbose make 3.
         s.force_metadata = 2;
         s.verbose_level = 3;
       }),
       {}},
      {"options after the file arguments apply to the whole run",
       {"a.html", "-k", "-o", "late.cpp", "-d", "web"},
       with([](run_settings& s) {
         s.keep_path = true;
         s.output_path = "late.cpp";
         s.input_dir = std::string_view("web");
       }),
       {{"a.html", absent, absent, absent}}},
  };
  for (const parse_case& c : cases) check(c);
}

TEST(CommandLine, ValueOptionAsLastArgumentIsIgnored) {
  // -s is left out of this list because it changes rows, not settings; the two checks after the
  // loop cover it.
  for (const char* option : {"-o", "-t", "-p", "-r", "-d", "-i"}) {
    SCOPED_TRACE(option);
    arguments once({option, "first"});
    once.parse();
    const std::string expected = describe(once.settings);
    // Without this, an option that had no effect at all would pass the comparison below.
    EXPECT_NE(expected, describe(defaults));
    // The repeated option finds no argument after it, so the value first must survive.
    arguments twice({option, "first", option});
    twice.parse();
    EXPECT_EQ(describe(twice.settings), expected);
    EXPECT_TRUE(twice.file_table.empty());
  }
  check({"a final -s gives no servlet", {"a", "-s"}, defaults, {{"a", absent, absent, absent}}});
  check({"a final -s keeps the earlier servlet for the rows before it",
         {"-s", "m,F", "a", "-s"}, defaults, {{"a", "m", absent, "F"}}});
}

TEST(CommandLine, FileArgumentsAndServletOption) {
  // In c,,, the first comma ends the name, the second ends an empty servlet, and the third is left
  // as the file flags. An empty argument does not begin with a dash, so it makes a row with an
  // empty name. A row's own servlet replaces the one from -s, yet the row keeps the flags from -s.
  const parse_case cases[] = {
      {"fields split at the first two commas",
       {"plain", "a,", "b,,", "c,,,", "d,s,f,g", ",s", ""},
       defaults,
       {{"plain", absent, absent, absent},
        {"a", "", absent, absent},
        {"b", "", "", absent},
        {"c", "", ",", absent},
        {"d", "s", "f,g", absent},
        {"", "s", absent, absent},
        {"", absent, absent, absent}}},
      {"-s without a comma takes the flags away from the rows after it",
       {"-s", "x,GZIP", "a", "b,own", "-s", "y", "c", "d,,F"},
       defaults,
       {{"a", "x", absent, "GZIP"},
        {"b", "own", absent, "GZIP"},
        {"c", "y", absent, absent},
        {"d", "", "F", absent}}},
      {"-s splits at its first comma only",
       {"-s", "x,A,B", "a", "-s", "y,", "b", "-s", ",", "c"},
       defaults,
       {{"a", "x", absent, "A,B"}, {"b", "y", absent, ""}, {"c", "", absent, ""}}},
      {"an empty -s gives the empty servlet to the rows after it, never absent again",
       {"before", "-s", "", "after", "", "-s"},
       defaults,
       {{"before", absent, absent, absent}, {"after", "", absent, absent}, {"", "", absent, absent}}},
      {"-s acts only on the file arguments that follow it",
       {"a", "-s", "m,F", "b"},
       defaults,
       {{"a", absent, absent, absent}, {"b", "m", absent, "F"}}},
      {"a file listed twice is two rows", {"x.html", "x.html"}, defaults,
       {{"x.html", absent, absent, absent}, {"x.html", absent, absent, absent}}},
  };
  for (const parse_case& c : cases) check(c);
}

TEST(CommandLine, TextsArePiecesOfTheArgumentStrings) {
  arguments args({"a,b,c", "-o", "x.cpp", "-s", "m,F", "d"});
  args.parse();
  // Stops the test here on a wrong count, before the rows are indexed.
  ASSERT_EQ(args.file_table.size(), 2u);
  const file_entry& e = args.file_table[0];
  // Compared as void pointers, so that the check is about addresses, not equal characters, and a
  // failure prints addresses.
  EXPECT_EQ(static_cast<const void*>(e.name.data()), args.argv[0]);
  ASSERT_TRUE(e.servlet && e.file_flags);
  // In a,b,c the servlet begins at offset 2 and the flags at offset 4.
  EXPECT_EQ(static_cast<const void*>(e.servlet->data()), args.argv[0] + 2);
  EXPECT_EQ(static_cast<const void*>(e.file_flags->data()), args.argv[0] + 4);
  EXPECT_EQ(static_cast<const void*>(args.settings.output_path.data()), args.argv[2]);
  ASSERT_TRUE(args.file_table[1].servlet && args.file_table[1].servlet_flags);
  EXPECT_EQ(static_cast<const void*>(args.file_table[1].servlet->data()), args.argv[4]);
  EXPECT_EQ(static_cast<const void*>(args.file_table[1].servlet_flags->data()), args.argv[4] + 2);
}

TEST(CommandLine, EachParseStartsAfresh) {
  arguments first({"-o", "x.cpp", "-k", "-v", "-d", "web", "-s", "m,F", "a", "b"});
  run_settings settings;
  std::vector<file_entry> file_table;
  first.parse_into(settings, file_table);
  arguments second({"c"});
  // The second parse must clear what the first left: the settings, both rows, and the servlet m
  // with its flags, which would otherwise show up in row c.
  second.parse_into(settings, file_table);
  EXPECT_EQ(describe(settings), describe(defaults));
  EXPECT_EQ(describe(file_table), describe(std::vector<file_entry>{{"c", absent, absent, absent}}));
}

TEST(CommandLine, MoreRowsThanARunAcceptsAreStillParsed) {
  std::vector<std::string> names;
  // Runs up to and including max_files, which gives 1001 names, f0 to f1000: one more than the
  // limit.
  for (std::size_t i = 0; i <= max_files; i++) names.push_back("f" + std::to_string(i));
  arguments args(names);
  args.parse();
  ASSERT_EQ(args.file_table.size(), max_files + 1);
  // This name follows from max_files being 1000 and must change with it.
  EXPECT_EQ(args.file_table.back().name, "f1000");
}

}  // namespace
