// The warnings a user accepts: --ignore KIND[:GLOB] of pagestow-check and
// pagestow-serve, and the "ignore KIND GLOBS" lines of a rules file. An
// ignored warning is counted as ignored, never listed.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "helperlib/folder_rules.h"
#include "helperlib/hazards.h"

// Reads the value of --ignore, "KIND" (every file) or "KIND:GLOB". Returns
// the empty text, or the message of a value that names no kind of warning,
// with the kinds there are.
std::string parse_ignore_option(const std::string& value, ignore_rule& out);

// The empty text when every rule names a kind of warning, else the message
// for the first that does not (after its origin), with the kinds there are.
std::string unknown_ignore_kind(const std::vector<ignore_rule>& rules);

// Marks each hazard that a rule matches as ignored: its kind, and its glob
// (folder_rules' glob_matches) against the file's name as the run names it,
// below input_dir.
void mark_ignored(std::vector<hazard>& hazards, const std::vector<ignore_rule>& rules,
                  const std::optional<std::string>& input_dir);
