// Warnings about what the tool's fixed rules do to a page that its author may
// not expect. Each scan looks at one file's bytes as written by the author.
#pragma once
#include <string>
#include <string_view>
#include <vector>

struct hazard {
  std::string file;
  int line = 0;  // 0: the warning is about the file as a whole
  std::string what;
};

// A UTF-8 character whose last byte is 0x80, directly followed by '(': the
// byte 0x80 is a euro sign to the include expansion, so a directive starts
// there (一( or À( in a page). For resources whose name is expandable.
void scan_directive_hazards(std::string_view bytes, const std::string& file, std::vector<hazard>& out);

// What whitespace compaction breaks in markup: <pre> and <textarea>, an
// attribute value that spans lines, and a "//" comment in an inline script
// whose line ends in blanks (the next line is joined into the comment). At most
// one warning of each kind per file, at its first place. For compacted
// resources and the include files they read.
void scan_markup_hazards(std::string_view bytes, const std::string& file, std::vector<hazard>& out);

// The bytes of an include file with everything outside its comments made
// blank (line ends kept): only comment bodies are ever included.
std::string comment_bodies(std::string_view bytes);

// "file:line: what", or "file: what" for a whole file.
std::string hazard_text(const hazard& h);
