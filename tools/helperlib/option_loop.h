// The command line of pagestow-serve and pagestow-check: the program's own
// long options first, then pagestow's arguments.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "helperlib/folder_rules.h"

// One long option of a helper program.
struct program_option {
  const char* name;     // "--port"
  // nullptr for an option without a value; else the message when its value is
  // missing. A value is given as "--name VALUE" or "--name=VALUE".
  const char* missing;
  // Takes the value (empty for an option without one); returns the empty text
  // or a message about a bad value.
  std::function<std::string(const std::string& value)> apply;
  // What --help shows of it: the name of its value ("N", "PATH"; nullptr
  // without a value) and one line saying what it does. They come last, with
  // defaults, so that a row of the first three fields still reads its option.
  const char* value_name = nullptr;
  const char* help = nullptr;
};

// Reads argv after the program name. The options come first; "--" or the first
// argument that is not one of them begins pagestow's arguments, which go to
// rest. Returns the empty text, "help" (for --help or -h), or a message about a
// bad argument. after_dashes, when given, tells whether a "--" began them.
std::string read_options(int argc, const char* const* argv, const std::vector<program_option>& options,
                         std::vector<std::string>& rest, bool* after_dashes = nullptr);

// The text of --help made from the rows: the two forms of the command line,
// about (what the program does, whole lines), one line per row ("--name VALUE"
// and its help, which a long option has on the next line; a value without a
// name shows as VALUE), -h/--help, then closing (whole lines, may be empty).
std::string usage_text(const char* program, const std::vector<program_option>& options, const char* about,
                       const char* closing);

// An option whose value is a text that may not be empty, such as a path: it
// sets value, and an empty one gets the missing message.
program_option text_option(const char* name, const char* missing, std::string& value,
                           const char* value_name = nullptr, const char* help = nullptr);

// --pagestow PATH and --rules FILE, which both programs take: the pagestow
// program to run, and the rules of a folder's files.
program_option pagestow_option(std::string& path);
program_option rules_option(std::string& path);

// --exclude GLOB, repeatable, which both programs take: a glob of a folder's
// files to leave out, added to globs.
program_option exclude_option(std::vector<std::string>& globs);
// --ignore KIND[:GLOB], repeatable: the warnings accepted (ignored_warnings.h).
program_option ignore_option(std::vector<ignore_rule>& rules);

// --device-url GLOB, repeatable, which both programs take: a glob of URLs that
// the device answers itself (a page may load them), added to globs.
program_option device_url_option(std::vector<std::string>& globs);

// --run-timeout SECONDS, which both programs take: how long one run of pagestow
// may take before it is ended (1 to 86400).
program_option run_timeout_option(int& seconds);
