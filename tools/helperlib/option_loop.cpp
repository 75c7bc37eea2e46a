/*
 * Parses a helper program's leading options from a table of rows and builds the help text from the
 * same table. read_options walks the words, lets matches find the row and its value, and hands the
 * value to that row's apply function; the first word that is no option ends the walk, and the
 * remainder goes to rest untouched. The functions further down build the ready-made rows. Their
 * apply functions write straight into variables of the caller, which must therefore outlive the
 * rows.
 */
#include "helperlib/option_loop.h"

#include <cstring>

#include "helperlib/folder_rules.h"
#include "helperlib/ignored_warnings.h"

namespace {

// Whether argv[i] is the option; i then stands on its last word. value_missing
// tells an option whose value is not there.
bool matches(const program_option& option, int argc, const char* const* argv, int& i, std::string& value,
             bool& value_missing) {
  const char* arg = argv[i];
  // An option without a value matches only as a whole word, so "--quiet=x" does not match
  // "--quiet" and ends up as an unknown option.
  if (!option.missing) return std::strcmp(arg, option.name) == 0;
  const std::size_t n = std::strlen(option.name);
  if (std::strcmp(arg, option.name) == 0) {
    value_missing = i + 1 >= argc;
    // The next word is taken whatever it looks like, even "--" or another option's name.
    if (!value_missing) value = argv[++i];
    return true;
  }
  // The '=' test keeps "--rules" from matching a longer name such as "--rules-x". With "--rules="
  // the value is empty but not missing, so apply decides about it.
  if (std::strncmp(arg, option.name, n) == 0 && arg[n] == '=') {
    value = arg + n + 1;
    return true;
  }
  return false;
}

}  // namespace

std::string read_options(int argc, const char* const* argv, const std::vector<program_option>& options,
                         std::vector<std::string>& rest, bool* after_dashes) {
  int i = 0;
  for (; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--") == 0) {
      // Only ever set to true here: the caller has to start it as false.
      if (after_dashes) *after_dashes = true;
      // Steps over the "--" so that it does not land in rest.
      ++i;
      break;
    }
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) return "help";
    const program_option* found = nullptr;
    std::string value;
    bool value_missing = false;
    for (const program_option& option : options)
      if (matches(option, argc, argv, i, value, value_missing)) {
        found = &option;
        break;
      }
    if (found) {
      // Checked before apply, which would otherwise be called with an empty value.
      if (value_missing) return found->missing;
      std::string error = found->apply(value);
      // Stops at the first error; the options before it have already been applied, and rest is
      // still as the caller passed it.
      if (!error.empty()) return error;
    } else if (std::strncmp(arg, "--", 2) == 0) {
      return std::string("unknown option ") + arg + " (pagestow's arguments follow \"--\")";
    } else {
      // A word with a single dash, such as "-f", also ends the options here and goes to rest.
      break;
    }
  }
  for (; i < argc; ++i) rest.emplace_back(argv[i]);
  return std::string();
}

std::string usage_text(const char* program, const std::vector<program_option>& options, const char* about,
                       const char* closing) {
  const std::string name = program;
  std::string text = "usage: " + name + " [options] [--] <the arguments of pagestow>\n" +
                     "       " + name + " [options] [--rules FILE] [--exclude GLOB]... DIR [-- <options of pagestow>]\n" + about;
  // The help starts in one column; a longer option has it on the next line.
  auto line = [&text](std::string option, const char* help) {
    const std::size_t column = 15;
    if (!*help) {
      text += "  " + option + "\n";
      return;
    }
    // Both branches start the help at the same place: "--out FILE" has 10 characters and gets 5
    // spaces, while a name of more than 15 gets a line break and 17 spaces, to which the next line
    // adds 2 more.
    option += option.size() > column ? "\n" + std::string(column + 2, ' ') : std::string(column - option.size(), ' ');
    text += "  " + option + "  " + help + "\n";
  };
  for (const program_option& o : options) {
    std::string option = o.name;
    if (o.missing) option += std::string(" ") + (o.value_name ? o.value_name : "VALUE");
    line(option, o.help ? o.help : "");
  }
  line("-h, --help", "print this text and exit");
  return text + closing;
}

program_option text_option(const char* name, const char* missing, std::string& value, const char* value_name,
                           const char* help) {
  return {name, missing,
          [missing, &value](const std::string& given) {
            // Stored before the check, so a repeated option replaces the earlier value and an
            // empty one clears it.
            value = given;
            return given.empty() ? std::string(missing) : std::string();
          },
          value_name, help};
}

program_option pagestow_option(std::string& path) {
  return text_option("--pagestow", "--pagestow needs a path", path, "PATH",
                     "the pagestow program to run (default: the one beside this program)");
}

program_option rules_option(std::string& path) {
  return text_option("--rules", "--rules needs a file", path, "FILE",
                     "the servlet and flags of a folder's files: one \"globs servlet[,flags]\" a line");
}

namespace {

// A repeatable option whose value is a glob of at most max_glob_length
// characters, added to globs; missing is "NAME needs a glob".
program_option glob_list_option(const char* name, const char* missing, std::vector<std::string>& globs,
                                const char* help) {
  return {name, missing, [name, missing, &globs](const std::string& value) {
            if (value.empty()) return std::string(missing);
            if (value.size() > max_glob_length)
              return "a glob of " + std::string(name) + " of more than " + std::to_string(max_glob_length) +
                     " characters";
            // Reached only by a glob that passed both checks, so a rejected one never enters the
            // list.
            globs.push_back(value);
            return std::string();
          },
          "GLOB", help};
}

}  // namespace

program_option exclude_option(std::vector<std::string>& globs) {
  return glob_list_option("--exclude", "--exclude needs a glob", globs,
                          "leave the folder's files that GLOB matches out (repeatable)");
}

program_option device_url_option(std::vector<std::string>& globs) {
  return glob_list_option("--device-url", "--device-url needs a glob", globs,
                          "a URL the device answers itself, which pages may load (\"/api/**\"; repeatable)");
}

program_option ignore_option(std::vector<ignore_rule>& rules) {
  return {"--ignore", "--ignore needs a kind of warning", [&rules](const std::string& value) {
            ignore_rule rule;
            std::string error = parse_ignore_option(value, rule);
            // The length is looked at only once the parse has succeeded, so a parse error keeps
            // its own message.
            if (error.empty() && rule.glob.size() > max_glob_length)
              error = "a glob of --ignore of more than " + std::to_string(max_glob_length) + " characters";
            if (error.empty()) rules.push_back(std::move(rule));
            return error;
          },
          "KIND[:GLOB]", "count the warnings of KIND (in the files GLOB matches) as ignored (repeatable)"};
}

program_option run_timeout_option(int& seconds) {
  return {"--run-timeout", "--run-timeout needs a number of seconds", [&seconds](const std::string& value) {
            // The order matters: std::stoi runs only on one to five digits, so it can neither
            // throw nor overflow. "00060" gives 60, "86401" fails the range, and "-5" fails the
            // digit test.
            if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(value) < 1 || std::stoi(value) > 86400)
              return "bad run timeout '" + value + "' (1 to 86400 seconds)";
            seconds = std::stoi(value);
            return std::string();
          },
          "SECONDS", "a run of pagestow still going after SECONDS fails (default 120)"};
}
