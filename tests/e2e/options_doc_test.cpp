// The options of pagestow-serve and pagestow-check as their manuals and the
// docs' synopses show them, held to the rows of the option loop: --help is made
// from the rows, so its list of options is the list of rows. Every row is
// documented with its value, and nothing is documented that is not a row.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// Option name -> the name of its value ("" without one), compared case-blind:
// a manual shows "address" in italics where --help shows ADDRESS.
using option_set = std::map<std::string, std::string>;

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// "--name VALUE" -> the set's entry.
void add_option(option_set& set, const std::string& shown) {
  const std::size_t space = shown.find(' ');
  set[shown.substr(0, space)] = space == std::string::npos ? "" : shown.substr(space + 1);
}

// The rows as --help lists them: a line "  --name VALUE  help", or "  --name
// VALUE" with the help on the next line. without_help collects rows that have none.
option_set rows_of_usage(const std::string& usage, std::vector<std::string>& without_help) {
  option_set rows;
  const std::vector<std::string> lines = split_lines(usage);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].compare(0, 4, "  --") != 0) continue;
    const std::size_t gap = lines[i].find("  ", 2);
    const std::string shown = lines[i].substr(2, gap == std::string::npos ? std::string::npos : gap - 2);
    add_option(rows, shown);
    const bool help_below = gap == std::string::npos && i + 1 < lines.size() &&
                            lines[i + 1].find_first_not_of(' ') > 4 && lines[i + 1].find_first_not_of(' ') != std::string::npos;
    if (gap == std::string::npos && !help_below) without_help.push_back(shown.substr(0, shown.find(' ')));
  }
  return rows;
}

// The text a man page's font macro line shows: ".BI \-\-port " N"" -> "--port N".
std::string rendered(const std::string& line) {
  const std::size_t space = line.find(' ');
  const std::string macro = line.substr(0, space);
  std::vector<std::string> words;
  for (std::size_t i = space; i != std::string::npos && i < line.size();) {
    if (line[i] == ' ') {
      ++i;
    } else if (line[i] == '"') {
      const std::size_t end = line.find('"', i + 1);
      words.push_back(line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
      i = end == std::string::npos ? end : end + 1;
    } else {
      const std::size_t end = line.find(' ', i);
      words.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
      i = end;
    }
  }
  // .B and .I join their words with spaces; .BI, .BR and the like alternate
  // fonts and join them without.
  std::string text;
  for (const std::string& w : words) text += (macro.size() == 2 && !text.empty() ? " " : "") + w;
  text = std::regex_replace(text, std::regex(R"(\\f[RPBI])"), "");
  return std::regex_replace(text, std::regex(R"(\\-)"), "-");
}

// The items of the man page's OPTIONS section, but for -h/--help and "--",
// which the option loop itself reads.
option_set options_of_man_page(const std::string& page) {
  option_set items;
  const std::vector<std::string> lines = split_lines(page);
  bool in_options = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].compare(0, 4, ".SH ") == 0) in_options = lines[i] == ".SH OPTIONS";
    if (!in_options || lines[i] != ".TP" || i + 1 >= lines.size()) continue;
    const std::string shown = rendered(lines[i + 1]);
    if (shown.compare(0, 2, "--") == 0 && shown.size() > 2 && shown[2] != ' ') add_option(items, shown);
  }
  return items;
}

// The options in the synopses of the docs: lines in fenced blocks that begin
// with "PROGRAM [" and the indented lines that go on from them, each option as
// "[--name VALUE]". where names the first file that has one.
option_set options_of_synopses(const std::string& program, const std::string& doc_dir, std::string& where) {
  option_set options;
  // A value may hold one optional part of its own: "[--ignore KIND[:GLOB]]".
  const std::regex option(R"(\[(--[a-z][a-z-]*)( (?:[^\]\[]|\[[^\]\[]*\])+)?\])");
  for (const std::string& name : list_dir(doc_dir)) {
    if (name.size() < 3 || name.substr(name.size() - 3) != ".md") continue;
    bool fenced = false;
    bool in_synopsis = false;
    for (const std::string& line : split_lines(read_file(doc_dir + "/" + name))) {
      if (line.compare(0, 3, "```") == 0) fenced = !fenced;
      if (!fenced) continue;
      in_synopsis = line.compare(0, program.size() + 2, program + " [") == 0 || (in_synopsis && line.compare(0, 1, " ") == 0);
      if (!in_synopsis) continue;
      if (where.empty()) where = "doc/" + name;
      for (std::sregex_iterator m(line.begin(), line.end(), option), end; m != end; ++m)
        options[(*m)[1]] = (*m)[2].matched ? (*m)[2].str().substr(1) : "";
    }
  }
  return options;
}

std::string doc_dir() {
  const std::string here = __FILE__;
  return here.substr(0, here.rfind("/tests/e2e/")) + "/doc";
}

std::string shown(const std::string& name, const std::string& value) { return value.empty() ? name : name + " " + value; }

// A man page's item of an option: ".B \-\-name", or ".BI \-\-name " value"".
std::string man_item(const std::string& name, const std::string& value) {
  const std::string escaped = std::regex_replace(name, std::regex("-"), "\\-");
  return value.empty() ? ".TP\n.B " + escaped + "\n" : ".TP\n.BI " + escaped + " \" " + lower(value) + "\"\n";
}

// What to add where so that the documentation holds the rows, and what to
// remove that is no row: one failure each.
void expect_same(const option_set& rows, const option_set& documented, const std::string& where,
                 const std::string& rows_file, bool man_page) {
  for (const auto& [name, value] : rows) {
    const auto found = documented.find(name);
    if (found == documented.end() && man_page)
      ADD_FAILURE() << where << ": " << name << " is a row of " << rows_file << ": add under .SH OPTIONS\n"
                    << man_item(name, value) << "<what it does>";
    else if (found == documented.end())
      ADD_FAILURE() << where << ": " << name << " is a row of " << rows_file << ": add [" << shown(name, value)
                    << "] to its synopsis there";
    else if (lower(found->second) != lower(value))
      ADD_FAILURE() << where << ": " << name << " takes " << (value.empty() ? "no value" : value) << " in its row of "
                    << rows_file << ", but " << where << " shows " << (found->second.empty() ? "none" : found->second)
                    << ": make them one";
  }
  for (const auto& [name, value] : documented)
    if (!rows.count(name))
      ADD_FAILURE() << where << ": " << shown(name, value) << " is documented, but no row of " << rows_file
                    << " reads it: remove it there, or add the row";
}

void expect_documented(const std::string& program, const std::string& usage, const std::string& rows_file) {
  std::vector<std::string> without_help;
  const option_set rows = rows_of_usage(usage, without_help);
  ASSERT_GT(rows.size(), 3u) << usage;
  for (const std::string& name : without_help)
    ADD_FAILURE() << name << " (a row of " << rows_file << ") has no help line: give its row a value name and "
                  << "a help line after the handler";
  const std::string dir = doc_dir();
  expect_same(rows, options_of_man_page(read_file(dir + "/" + program + ".1.in")), "doc/" + program + ".1.in",
              rows_file, true);
  std::string where;
  const option_set synopses = options_of_synopses(program, dir, where);
  ASSERT_FALSE(where.empty()) << "no doc/*.md has a synopsis of " << program << " (a fenced line \"" << program
                              << " [\")";
  expect_same(rows, synopses, where, rows_file, false);
}

TEST(OptionsDocumented, PagestowCheck) {
  scratch_dir scratch;
  const run_result help = run_check(scratch.path, {"--help"}, scratch.path);
  ASSERT_EQ(help.status, 0) << help.out;
  expect_documented("pagestow-check", help.out, "tools/pagestow-check/check_options.cpp (or review.cpp)");
}

TEST(OptionsDocumented, PagestowServe) {
  if (serve_path().empty()) GTEST_SKIP() << "pagestow-serve is not built";
  scratch_dir scratch;
  started_run serve = start_serve(scratch.path, {"--help"}, scratch.path);
  const run_result help = finish_run(serve);
  ASSERT_EQ(help.status, 0) << help.out;
  expect_documented("pagestow-serve", help.out, "tools/pagestow-serve/options.cpp");
}

}  // namespace
