/*
 * Turns a folder argument into a full argument list for pagestow, and stops with a message at the
 * first thing that does not fit. expand_folder chooses the rules, walks the folder and, for each
 * file that neither a glob nor a rule leaves out, adds one argument and one rule text. The two
 * stay in step and the files come last, so mark_rules can pair them with the parsed entries by
 * counting from the end. The reports, add_rules_lines and mark_rules use what expand_folder
 * stored, so it must run first.
 */
#include "helperlib/folder_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "helperlib/file_bytes.h"
#include "helperlib/folder_rules.h"
#include "helperlib/folder_walk.h"
#include "helperlib/log_text.h"
#include "helperlib/wording.h"
#include "pagestow/command_line.h"

namespace {

// Drops a value option left without its value at the end of options, which
// pagestow ignores there, so that it does not take the -k that follows.
// Returns the number of file arguments among them.
std::size_t trim_options(std::vector<std::string>& options) {
  std::size_t files = 0;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const std::string& arg = options[i];
    if (arg.empty() || arg[0] != '-') {
      ++files;
    } else if (arg.size() >= 2 && takes_value(arg[1])) {
      // An option that has its value stays, and the step below skips that value so that it is not
      // counted as a file. After a removal the same step puts i past the end, which stops the
      // loop.
      if (i + 1 == options.size()) options.pop_back();
      ++i;
    }
  }
  return files;
}

// One line for the files the default rules leave out, which a user did not ask for.
void report_left_out_by_default(const char* program, const folder_command& folder) {
  // Filled only when no rules file was given, so a user's own rule that leaves files out causes no
  // line here.
  const std::size_t n = folder.left_out_by_default.size();
  if (n == 0) return;
  std::fprintf(stderr, "%s: the default rules leave out %s (*.map) of %s, such as %s: a rules file (--rules) with a rule for them embeds them\n",
               program, plural(n, "source map").c_str(), folder.dir.c_str(), folder.left_out_by_default[0].c_str());
}

// Why pagestow, or the URL string of the generated source, cannot take a
// file of this name, or the empty text. One rule for every such name: the
// folder is refused, as the CMake function refuses it.
std::string refused_name(const std::string& name) {
  if (name.find(',') != std::string::npos) return "holds a comma, where pagestow would end its name";
  const std::string unescaped = ", which would end up unescaped inside the URL string of the generated source";
  if (name.find_first_of("\"\\") != std::string::npos) return "holds a double quote or a backslash" + unescaped;
  // Compared as unsigned: the bytes of a UTF-8 name from 0x80 up are negative where char is
  // signed, and would otherwise pass for control bytes.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return "holds the control byte " + escaped_for_log(std::string(1, c)) + unescaped;
  if (name[0] == '-') return "begins with '-', which pagestow takes for an option";
  return std::string();
}

}  // namespace

// On a message, arguments may already be partly rewritten and out partly filled, so a caller must
// not go on to run pagestow with them.
std::string expand_folder(std::vector<std::string>& arguments, bool after_dashes, const folder_selection& selection,
                          folder_command& out) {
  const std::string& rules_file = selection.rules_file;
  std::error_code ec;
  // Without a folder the arguments stay as they are and out.used is not set; only a selection that
  // needs a folder is an error.
  if (after_dashes || arguments.empty() || !std::filesystem::is_directory(arguments[0], ec)) {
    if (!rules_file.empty()) return "--rules goes with a folder (DIR), and there is none";
    if (!selection.excludes.empty()) return "--exclude goes with a folder (DIR), and there is none";
    return std::string();
  }
  out.used = true;
  // Copied, since arguments is replaced further down. The trimming below turns "web//" into "web"
  // but leaves "/" and "C:/" whole, as each would name another place without its slash.
  out.dir = arguments[0];
  // "web/" reads as "web": pagestow puts its own '/' between folder and name.
  while (out.dir.size() > 1 && (out.dir.back() == '/' || out.dir.back() == '\\') &&
         out.dir[out.dir.size() - 2] != ':')
    out.dir.pop_back();
  if (arguments.size() > 1 && arguments[1] != "--")
    return "after the folder " + out.dir + ", pagestow's options follow \"--\" (not \"" + arguments[1] + "\")";
  // Skips the folder and the "--" after it, or just the folder when it stands alone.
  std::vector<std::string> options(arguments.begin() + (arguments.size() > 1 ? 2 : 1), arguments.end());
  const std::size_t other_files = trim_options(options);

  folder_rules& rules = out.read;
  if (rules_file.empty()) {
    rules = default_rules();
  } else {
    std::string bytes;
    bool cut = false;
    const std::string unread = read_regular_file(rules_file, bytes, max_rules_bytes, &cut);
    if (!unread.empty()) return "cannot read the rules " + unread;
    // A cut rules file is refused rather than read in part, as the rules lost at its end could
    // change which files are embedded.
    if (cut) return "the rules " + rules_file + " hold more than " + std::to_string(max_rules_bytes) + " bytes";
    std::string error = read_rules(bytes, rules_file, rules);
    if (!error.empty()) return error;
  }

  folder_files files = walk_folder(out.dir);
  // Stored before the error check, so the folders the walk names reach the caller even when the
  // walk fails.
  out.folders = files.folders;
  if (!files.error.empty()) return files.error;
  out.links_left_out = files.links_left_out;
  if (files.names.empty()) return "the folder " + out.dir + " holds no file";
  // URLs from the folder's root ("/css/site.css") unless the options give a root.
  arguments = {"-r", ""};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.insert(arguments.end(), {"-k", "-d", out.dir});
  for (const std::string& name : files.names) {
    // Tested before anything else, so an excluded file needs no matching rule and may have a name
    // that would be refused.
    if (std::any_of(selection.excludes.begin(), selection.excludes.end(),
                    [&](const std::string& glob) { return glob_matches(glob, name); }))
      continue;
    rule_match m = rule_for(rules.rules, name);
    // Comes before the check of the name, so a rule can also leave out a file such as "a,b.txt"
    // that would otherwise stop the run.
    if (m.rule && m.rule->value == left_out_value) {
      if (rules_file.empty()) out.left_out_by_default.push_back(name);
      continue;
    }
    const std::string refused = refused_name(name);
    if (!refused.empty())
      return "the file " + escaped_controls(name) + " of the folder " + escaped_controls(out.dir) + " " + refused;
    if (!m.rule)
      return "the file " + name + " of the folder " + out.dir + " matches no rule of " + rules_file +
             " (end it with a rule for \"*\")";
    std::error_code size_error;
    // The size matters only to a rule with an uncompressed_value; for the others 0 is passed and
    // the file system is not asked. If the size cannot be had, the rule's plain value is used.
    const std::uintmax_t size = m.rule->uncompressed_value.empty()
                                    ? 0
                                    : std::filesystem::file_size(std::filesystem::u8path(out.dir + "/" + name), size_error);
    // The name ends at the comma, hence the refusal of names that hold one. Each argument added
    // here needs its rule text on the next line, or mark_rules would pair files with the wrong
    // rules.
    arguments.push_back(name + "," + (size_error ? m.rule->value : value_for_size(*m.rule, size, name)));
    out.rules.push_back(rule_text(m));
  }
  // Files named after "--" count towards the limit too, though they have no entry in out.rules.
  const std::size_t count = out.rules.size() + other_files;
  if (out.rules.empty()) return "the folder " + out.dir + " holds no file that is not left out";
  if (count > max_files)
    return "the folder " + out.dir + " holds " + std::to_string(out.rules.size()) + " files" +
           (other_files ? ", and " + std::to_string(other_files) + " more follow \"--\"" : std::string()) +
           "; pagestow takes at most " + std::to_string(max_files) + " in one run (--exclude GLOB leaves files out)";
  return std::string();
}

bool expand_folder_for(const char* program, std::vector<std::string>& arguments, bool after_dashes,
                       const folder_selection& selection, folder_command& out) {
  const std::string error = expand_folder(arguments, after_dashes, selection, out);
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    return false;
  }
  // No link is known yet at this point, so each one left out gets its line.
  report_links_left_out(program, out, {});
  report_left_out_by_default(program, out);
  return true;
}

void report_links_left_out(const char* program, const folder_command& folder, const std::vector<left_out_link>& known) {
  for (const left_out_link& link : folder.links_left_out) {
    if (std::find(known.begin(), known.end(), link) != known.end()) continue;
    // Names reach a terminal: escaped as the log escapes them.
    std::fprintf(stderr, "%s: %s left out: a symbolic link to %s, which %s\n", program,
                 escaped_controls(folder.dir + "/" + link.path).c_str(), escaped_controls(link.target).c_str(),
                 escaped_controls(link.why).c_str());
  }
}

void add_rules_lines(const folder_command& folder, std::vector<ignore_rule>& ignores,
                     std::vector<std::string>& device_urls) {
  if (!folder.used) return;
  ignores.insert(ignores.end(), folder.read.ignores.begin(), folder.read.ignores.end());
  device_urls.insert(device_urls.end(), folder.read.device_urls.begin(), folder.read.device_urls.end());
}

void mark_rules(invocation& call, const folder_command& folder) {
  // With fewer entries than rules the subtraction below would wrap around, so nothing is marked.
  if (!folder.used || call.entries.size() < folder.rules.size()) return;
  // The folder's files are the last entries: with 5 entries and 3 rules, first is 2, and entries 2
  // to 4 take rules 0 to 2 while the files given after "--" stay unmarked.
  const std::size_t first = call.entries.size() - folder.rules.size();
  for (std::size_t k = 0; k < folder.rules.size(); ++k) call.entries[first + k].rule = folder.rules[k];
}
