#include "pagestow/output_file.h"

#include <string>

#include "pagestow/command_line.h"
#include "pagestow/failure.h"
#include "pagestow/run_state.h"
#include "pagestow/system.h"

namespace {

std::string output_path;
// The file at the output path when the run began, if it was a regular file.
bool output_existed = false;
file_id output_id;
// The file written while the run lasts, or the empty text when the output is
// written directly (a device, a pipe, or no room for a file beside it).
std::string temp_path;
std::string target_path;
int output_slot = -1;
int temp_slot = -1;

bool is_input_file(const file_id& id) {
  for (const file_entry& entry : file_table) {
    file_id other;
    if (file_identity(input_path(entry.name), other) && other == id) return true;
  }
  return false;
}

// The stream the emitter writes, which buffers the output itself.
void write_to(output_stream& out, std::FILE* f) {
  std::setvbuf(f, nullptr, _IONBF, 0);
  open_stream(out, f, settings.output_path);
  set_cleanup_stream(f);
}

[[noreturn]] void not_open() {
  print("outfile %s not open, exit", output_path.c_str());
  fatal_exit();
}

[[noreturn]] void refuse_as_input() {
  print("outfile %s is also an input file, exit", output_path.c_str());
  // The file at the output path is an input: a failure must leave it as it is.
  drop_cleanup(output_slot);
  output_slot = -1;
  fatal_exit();
}

}  // namespace

void open_output(output_stream& out) {
  output_path = std::string(settings.output_path);
  file_id id;
  bool existed = file_identity(output_path, id);
  // Creating the output would empty an input listed in the same run.
  if (existed && is_regular_path(output_path) && is_input_file(id)) refuse_as_input();
  // Opened without emptying it, so that an output which turns out to be an
  // include file keeps its bytes; a new path is created empty.
  std::FILE* f = std::fopen(output_path.c_str(), "ab");
  if (!f) not_open();
  if (!is_regular_file(f)) {
    // A device, a pipe or a terminal is written as it is and never removed.
    write_to(out, f);
    return;
  }
  output_existed = existed;
  file_identity(f, output_id);
  output_slot = add_cleanup(output_path, false, true);
  target_path = link_target(output_path);
  std::FILE* temp = create_file_beside(target_path, temp_path);
  if (!temp) {
    // No room for a file beside the output: it is written in place.
    std::fclose(f);
    f = std::fopen(output_path.c_str(), "wb");
    if (!f) not_open();
    temp_path.clear();
    write_to(out, f);
    return;
  }
  temp_slot = add_cleanup(temp_path, false, true);
  std::fclose(f);
  // The new file takes the place of the old one with its permission bits (those
  // of a newly created output when there was none).
  copy_permissions(temp, target_path);
  write_to(out, temp);
}

void commit_output(output_stream& out) {
  // close_stream releases the stream even when it fails.
  set_cleanup_stream(nullptr);
  close_stream(out);
  if (!temp_path.empty() && !replace_file(temp_path, target_path)) {
    print("outfile %s write error, exit", output_path.c_str());
    fatal_exit();
  }
  drop_cleanup(temp_slot);
  drop_cleanup(output_slot);
}

void refuse_output_as_input(std::FILE* input) {
  if (!output_existed) return;
  file_id id;
  if (file_identity(input, id) && id == output_id) {
    std::fclose(input);
    refuse_as_input();
  }
}
