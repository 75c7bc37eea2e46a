// Where a failed run of pagestow failed, from its last message and the command
// line of the run: the file argument, the page, and for a directive the line
// of the page that holds it.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helperlib/invocation.h"

enum class failure_kind {
  unknown,            // no message of a resource's turn: the output file, too many files, ...
  missing_resource,   // "file <path> not found, exit"
  too_large,          // "file <name> too large, exit", read or compressed
  compression,        // "Failed to open compress file <name>"
  unknown_command,    // "pagestow: <page>: unknown <include> cmd: <command>"
  include_failure,    // "pagestow: <page>: cannot open file for <include>(...)" and the like
};

struct failure_place {
  failure_kind kind = failure_kind::unknown;
  std::size_t entry = 0;  // the file argument's index in the file table, for every kind but unknown
  std::string file;       // where pagestow opened that argument
  std::string message;    // the last message, as printed
  // For a directive: its place in the page (line and column from 1, 0 when
  // the page no longer holds it) and the include file it names.
  int line = 0;
  int column = 0;
  std::string include_file;
};

// What the last message of output says, held against the entries of call:
// the first entry that the message fits (the first of two listings of one
// file fails first). A message stands at the end of the output, after a line
// end or at its start.
failure_place find_failure(std::string_view output, const invocation& call);

// For a directive's failure: finds in the page's bytes, as they are now, the
// first directive that gives exactly the message, and sets line, column and
// include_file.
void place_directive(failure_place& place, std::string_view page, const invocation& call);

struct numbered_line {
  int number = 0;
  std::string text;  // without its line end
};
// The lines of bytes from around lines before line to around lines after it.
std::vector<numbered_line> lines_around(std::string_view bytes, int line, int around);
