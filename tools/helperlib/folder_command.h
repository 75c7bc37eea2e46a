// A whole folder in one command: "pagestow-serve [options] DIR [-- <pagestow's
// options>]" (and pagestow-check's likewise) turned into pagestow's arguments,
// one file argument for every file of the folder, with the servlet and flags
// of the rule it matches.
#pragma once
#include <string>
#include <vector>

#include "helperlib/folder_rules.h"
#include "helperlib/folder_walk.h"
#include "helperlib/invocation.h"

// How the files of a folder are chosen: the program's --rules and --exclude.
struct folder_selection {
  std::string rules_file;             // empty: the default rules
  std::vector<std::string> excludes;  // globs of files left out, whatever the rules say
};

struct folder_command {
  bool used = false;                        // the arguments named a folder
  std::string dir;
  std::vector<std::string> rules;           // the rule each file took, in the order of the files
  folder_rules read;                        // the rules file's (or the default) rules
  std::vector<std::string> left_out_by_default;  // files a default rule left out
  std::vector<left_out_link> links_left_out;  // below dir
  std::vector<std::string> folders;         // read below dir, as the walk names them ("" for dir)
};

// When the first of arguments names a folder and no "--" came before it
// (after_dashes false), replaces arguments with pagestow's for every file in
// it: -r "", the options after a "--" that follows the folder, then -k and -d
// with the folder, then the files. The rules file of selection (or the default
// rules) gives each file its servlet and flags or leaves it out, and so does
// a glob of its excludes. Returns the empty text or the message of what stops
// the run.
std::string expand_folder(std::vector<std::string>& arguments, bool after_dashes, const folder_selection& selection,
                          folder_command& out);

// expand_folder for a program's main: its message, or a line for each link
// left out and one for the files the default rules left out, on standard
// error after the program's name. False when the run stops (exit status 2).
bool expand_folder_for(const char* program, std::vector<std::string>& arguments, bool after_dashes,
                       const folder_selection& selection, folder_command& out);

// A line on standard error, after the program's name, for each link of the
// folder left out that is not among known.
void report_links_left_out(const char* program, const folder_command& folder, const std::vector<left_out_link>& known);

// Adds the rules file's ignore and device lines to the command line's
// --ignore and --device-url, after them (nothing without a folder).
void add_rules_lines(const folder_command& folder, std::vector<ignore_rule>& ignores,
                     std::vector<std::string>& device_urls);

// Marks the entries of the folder's files in call with the rule each took.
void mark_rules(invocation& call, const folder_command& folder);
