// The run's settings and file table, filled from the command line.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A text that may be absent; an absent text and the empty text differ everywhere.
using text = std::optional<std::string_view>;

struct run_settings {
  std::string_view output_path = "out.c";  // -o
  std::string_view temp_dir = ".";         // -t
  bool keep_path = false;                  // -k
  std::string_view symbol_prefix;          // -p
  text url_root;                           // -r
  text input_dir;                          // -d
  int force_metadata = 0;                  // -f, a count
  int verbose_level = 0;                   // -v, a count
  text include_header;                     // -i
};

struct file_entry {
  std::string_view name;
  text servlet;
  text file_flags;
  text servlet_flags;
};

// The table may hold more rows than a run accepts; the driver refuses the run.
constexpr std::size_t max_files = 1000;

// The path under which a resource or include file name is opened (joined_path
// with the run's input_dir).
std::string input_path(const run_settings& settings, std::string_view name);

// Whether the option named by letter (its second character) takes the next
// argument as its value.
bool takes_value(char letter);

// Fills settings and file_table from the arguments after the program name.
// The texts are views into the argument strings, which must outlive the run.
void parse_command_line(int argc, const char* const* argv, run_settings& settings,
                        std::vector<file_entry>& file_table);
