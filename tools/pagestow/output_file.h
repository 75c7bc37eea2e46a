// The output file: written beside its path and moved onto it only when
// complete, so that no run leaves a partial source where the build looks.
#pragma once
#include <cstdio>
#include <string>

#include "pagestow/os_files_and_commands.h"
#include "pagestow/output_stream.h"

struct run_state;

// What the run knows of its output file, from open_output on.
struct output_file_state {
  std::string output_path;
  // The file at the output path when the run began, if it was a regular file.
  bool output_existed = false;
  file_id output_id;
  // The file the output replaces: the output path, or the final target of the
  // links it names.
  std::string target_path;
  // The file written while the run lasts, or the empty text when the output is
  // written directly (a device, a pipe or a terminal).
  std::string temp_path;
  // No file could be made beside the output: the temporary output lies in the
  // temporary directory and is copied into the output after the footer.
  bool copied_into_place = false;
  int output_slot = -1;
  int temp_slot = -1;
};

// Refuses an output that is one of the resources, makes sure the output can be
// created, and opens run.output, the stream the emitter writes. Every failure
// ends the run.
void open_output(run_state& run);
// Flushes and closes the stream and puts the file in place at the output path.
void commit_output(run_state& run);

// Whether path names the file that the output replaces, also while the output
// does not exist yet.
bool is_output_path(const output_file_state& o, const std::string& path);

// Ends the run when an input file just opened is the file at the output path.
void refuse_output_as_input(run_state& run, std::FILE* input);
