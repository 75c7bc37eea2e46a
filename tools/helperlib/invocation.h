// The pagestow command line of a preview: the user's arguments, read as
// pagestow reads them, plus the preview's own output, temporary directory and
// progress lines.
#pragma once
#include <optional>
#include <string>
#include <vector>

struct invocation_entry {
  std::string name;          // the file argument up to its first comma
  std::string path;          // where pagestow opens it: input directory, '/', name
  bool servlet_from_file;    // servlet and flags come from a metadata comment
  std::string rule;          // for a file of a folder: the rule that gave its servlet and flags
};

struct invocation {
  std::vector<std::string> arguments;  // what pagestow is given
  // The same without the added -v: a failed run is repeated with these, to
  // show its output as the user's own command prints it.
  std::vector<std::string> quiet_arguments;
  std::string output_path;             // the -o added to them
  std::string temp_dir;                // the -t added to them
  std::optional<std::string> input_dir;
  bool framed = false;                 // the user's output path holds ".cpp"
  std::optional<std::string> user_output;  // the -o of the user's arguments, when they give one
  std::vector<invocation_entry> entries;
};

// The arguments for a run that writes into work_dir. A value option left
// without a value at the end of the user's arguments is ignored by pagestow,
// and is dropped, so that the added options stay options; the added -o and -t
// come last and so override the user's. The output keeps the ".cpp" in its
// name exactly when the user's output path holds one.
invocation make_invocation(const std::vector<std::string>& user_arguments, const std::string& work_dir);

// The path pagestow opens for an include file named in a directive: the same
// join as for a resource.
std::string include_path(const std::optional<std::string>& input_dir, const std::string& file);
