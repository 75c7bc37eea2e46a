// The rules that give each file of a folder its servlet and flags: globs
// matched against the file's name below the folder, the first rule that
// matches wins. The text of a rules file is the RULES of the CMake function,
// one rule a line, and two more kinds of line: warnings silenced for some
// files, and URLs the device answers itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The longest glob a rules file may hold, and the largest rules file.
constexpr std::size_t max_glob_length = 1000;
constexpr std::size_t max_rules_bytes = 1 << 20;

// The value of a rule whose files are left out ("*.map;drafts/** -"), and the
// value of a line that names URLs the device serves itself ("/api/** device").
constexpr std::string_view left_out_value = "-";
constexpr std::string_view device_value = "device";

struct folder_rule {
  std::vector<std::string> globs;
  std::string value;   // "servlet[,flags]", the part of a file argument after its name; "-": left out
  std::string origin;  // where the rule was read: "rules.txt:3", or "default"
  // The default rule of compressed text assets: the value of a file too small
  // for gzip to make it smaller (its value without GZIP); empty for any other.
  std::string uncompressed_value;
};

// The default rules compress a text asset only when its file holds this many
// bytes more than its name is long. gzip adds a header, the file's name and a
// trailer (19 bytes and the name) to what it saves: of 1835 text assets
// (scripts, styles, SVG, JSON, texts) none that size came out larger, with
// names as they were or 20 or 40 characters longer, and those below it would
// have saved 1.7 to 3.4 KB together (16 KB below a flat 512 bytes). The CMake
// function applies the same size.
constexpr std::uintmax_t compressed_beyond_name = 256;

// The value that a file of size bytes named name (below the folder) takes
// from rule.
const std::string& value_for_size(const folder_rule& rule, std::uintmax_t size, std::string_view name);

// "ignore <kind> <glob>": the warnings of one kind are not given for the files
// the glob matches (a line with a ';'-list of globs gives one for each).
struct ignore_rule {
  std::string kind;
  std::string glob;
  std::string origin;
  bool operator==(const ignore_rule& other) const {
    return kind == other.kind && glob == other.glob && origin == other.origin;
  }
};

// What a rules file says.
struct folder_rules {
  std::vector<folder_rule> rules;          // in their order: the first match wins
  std::vector<ignore_rule> ignores;
  std::vector<std::string> device_urls;    // globs of the "<globs> device" lines, in their order
};

// Reads a rules file: one line each, "<globs> <servlet>[,<flags>]" (the globs
// a ';'-list; servlet "-" leaves the files out), "<globs> device", or
// "ignore <kind> <globs>"; blank lines and lines that begin with '#' say
// nothing. origin_name names the file in each rule's origin. Returns the empty
// text or a message that names the line.
std::string read_rules(std::string_view text, const std::string& origin_name, folder_rules& out);

// The rules without a rules file: pages, text assets (compressed where gzip
// makes them smaller), source maps left out, the rest.
folder_rules default_rules();

// The text of the default rules, in the syntax of a rules file, made from the
// table of resource kinds.
std::string default_rules_text();

// Whether a glob matches a file's name below the folder ('/' between folders):
// '*' matches anything but '/', "**" anything ("**/" also nothing), '?' one
// character but '/', every other character itself. A glob without '/' is held
// against the name after the last '/' alone, one with '/' against the whole name.
bool glob_matches(std::string_view glob, std::string_view name);

struct rule_match {
  const folder_rule* rule = nullptr;  // none matched
  std::string glob;                   // the glob that matched
};

// The first rule one of whose globs matches name.
rule_match rule_for(const std::vector<folder_rule>& rules, std::string_view name);

// How the overview names the rule a file took: "*.css (default)", "img/** (rules.txt:4)".
std::string rule_text(const rule_match& m);
