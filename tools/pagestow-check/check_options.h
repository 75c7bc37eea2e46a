// The command line of pagestow-check: its own options, then pagestow's arguments.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pagestow-check/review.h"

struct check_options {
  std::string source;            // a source pagestow has written; empty: run pagestow
  bool sort_by_size = false;     // --sort size
  bool report = true;            // --no-report leaves the size report out
  bool warnings_fail = true;     // --warn-only: warnings do not change the exit status
  std::optional<std::uintmax_t> budget;
  std::string manifest;
  std::string pagestow;          // empty: the pagestow beside this program
  int run_timeout = 120;  // seconds a run of pagestow may take
  std::vector<std::string> arguments;  // pagestow's
  std::vector<ignore_rule> ignores;  // --ignore, then a folder's rules file's
  review_options review;         // --compare, --format, --markdown, --treemap, --max-growth
  // A folder in one command: its rules file, and whether "--" came first.
  std::string rules;                   // --rules; empty: the default rules
  std::vector<std::string> excludes;   // --exclude, each a glob
  std::vector<std::string> device_urls;  // --device-url, each a glob of URLs the device serves itself
  bool after_dashes = false;
};

// Reads argv after the program name. The program's options come first; "--"
// or the first argument that is not one of them begins pagestow's arguments.
// Returns the empty text, "help", or a message about a bad argument.
std::string parse_check_options(int argc, const char* const* argv, check_options& out);

// The text of --help, made from the rows of the command line.
std::string check_usage();
