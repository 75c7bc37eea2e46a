// Unit tests of a whole folder walked again as it changes.
#include "pagestow-serve/live_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "scratch_files.h"

namespace fs = std::filesystem;

namespace {

// The folder's source as pagestow-serve makes it when it starts.
folder_source source_of(const std::string& dir, const std::string& rules_file) {
  folder_source source;
  source.given = {dir};
  source.selection.rules_file = rules_file;
  source.work_dir = fs::path(dir).parent_path().string();
  source.arguments = source.given;
  EXPECT_EQ("", expand_folder(source.arguments, false, source.selection, source.walked));
  return source;
}

// "name rule" for each file of the call, one a line.
std::string files_of(const invocation& call) {
  std::string text;
  for (const invocation_entry& e : call.entries) text += e.name + " " + e.rule + "\n";
  return text;
}

TEST(LiveFolder, TheFilesOfEachWalk) {
  scratch_dir dir;
  const std::string web = dir / "web";
  make_dirs(web);
  write_file(web + "/index.html", "<p>x</p>\n");
  live_folder folder(source_of(web, ""));
  const std::string index = "index.html *.html (default)\n";
  const std::string comma = "the file a,b.html of the folder " + web +
                            " holds a comma, where pagestow would end its name";
  // Each step changes the folder; then a look tells whether the run's files
  // differ (and how), or the walk's message.
  const struct {
    const char* what;
    std::string shell;
    bool changed;
    std::string files_or_error;
  } steps[] = {
      {"nothing", "true", false, ""},
      {"a hidden file and backups", ": >.hidden && : >index.html~ && : >'#index.html#'", false, ""},
      {"a file in a new folder", "mkdir sub && echo 1 >sub/app.js", true, index + "sub/app.js *.js (default)\n"},
      {"an empty folder", "mkdir empty", false, ""},
      {"a file renamed", "mv sub/app.js sub/main.js", true, index + "sub/main.js *.js (default)\n"},
      {"a name refused", ": >a,b.html", true, comma},
      {"the same name still there", ": >sub/other.txt~", false, comma},
      {"the name removed", "rm a,b.html", true, index + "sub/main.js *.js (default)\n"},
      {"a folder renamed", "mv sub lib", true, index + "lib/main.js *.js (default)\n"},
      {"a folder removed", "rm -r lib", true, index},
  };
  for (const auto& step : steps) {
    ASSERT_EQ(0, run_shell(web, step.shell)) << step.what;
    folder_look look = folder.look();
    EXPECT_EQ(step.changed, look.changed) << step.what;
    if (!look.changed) continue;
    EXPECT_EQ(step.files_or_error, look.error.empty() ? files_of(look.call) : look.error) << step.what;
    EXPECT_EQ(look.error, folder.error()) << step.what;
  }
  // The folders to watch are those there now, empty ones too.
  std::vector<std::string> folders = folder.folders();
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<std::string>{web, web + "/empty"}));

  // The folder gone, and back.
  fs::rename(web, dir / "away");
  folder_look gone = folder.look();
  EXPECT_TRUE(gone.changed);
  EXPECT_EQ(0u, gone.error.find("cannot read the folder " + web + ": ")) << gone.error;
  fs::rename(dir / "away", web);
  folder_look back = folder.look();
  EXPECT_TRUE(back.changed);
  EXPECT_EQ(index, files_of(back.call));
}

TEST(LiveFolder, AnEditedRulesFileGivesTheFilesTheirNewRulesAndLines) {
  scratch_dir dir;
  const std::string web = dir / "web", rules = dir / "rules.txt";
  make_dirs(web);
  write_file(web + "/a.css", "a {}\n");
  write_file(rules, "* file_servlet\n");
  folder_source source = source_of(web, rules);
  const ignore_rule given{"compacted-text", "**", "--ignore"};
  source.given_ignores = {given};
  source.given_device_urls = {"/api/**"};
  live_folder folder(source);
  EXPECT_FALSE(folder.look().changed);
  write_file(rules, "# raw\n* raw_servlet\n");
  folder_look look = folder.look();
  ASSERT_TRUE(look.changed);
  EXPECT_EQ("a.css * (" + rules + ":2)\n", files_of(look.call));
  const std::vector<std::string>& arguments = look.call.arguments;
  EXPECT_NE(arguments.end(), std::find(arguments.begin(), arguments.end(), "a.css,raw_servlet"));

  // Each edit of the ignore and device lines, and what a look then takes: the
  // command line's first, the rules file's after them; only a change counts.
  const ignore_rule html{"missing-resource", "*.html", rules + ":1"}, x{"missing-resource", "x/**", rules + ":1"};
  const struct {
    const char* rules_text;
    bool changed;
    std::vector<ignore_rule> ignores;
    std::vector<std::string> device_urls;
  } steps[] = {
      {"ignore missing-resource *.html;x/**\n* raw_servlet\n/cgi/** device\n", true, {given, html, x},
       {"/api/**", "/cgi/**"}},
      {"ignore missing-resource *.html;x/**\n* raw_servlet\n/cgi/** device\n", false, {}, {}},
      {"ignore missing-resource *.html;x/**\n* raw_servlet\n", true, {given, html, x}, {"/api/**"}},
      {"* raw_servlet\n", true, {given}, {"/api/**"}},
  };
  for (const auto& step : steps) {
    write_file(rules, step.rules_text);
    folder_look edited = folder.look();
    EXPECT_EQ(step.changed, edited.changed) << step.rules_text;
    EXPECT_EQ("", edited.error) << step.rules_text;
    if (!step.changed) continue;
    EXPECT_EQ(step.ignores, edited.ignores) << step.rules_text;
    EXPECT_EQ(step.device_urls, edited.device_urls) << step.rules_text;
  }

  // A kind that does not exist stops the run, as when the server starts, until it is fixed.
  write_file(rules, "ignore no-such-kind *\n* raw_servlet\n");
  folder_look unknown = folder.look();
  EXPECT_TRUE(unknown.changed);
  EXPECT_EQ(0u, unknown.error.find(rules + ":1: no kind of warning is called \"no-such-kind\"")) << unknown.error;
  write_file(rules, "* raw_servlet\n");
  folder_look fixed = folder.look();
  EXPECT_TRUE(fixed.changed);
  EXPECT_EQ("", fixed.error);
  EXPECT_EQ(std::vector<ignore_rule>{given}, fixed.ignores);
}

}  // namespace
