#include "pagestow/output_file.h"

#include <string>

#include "pagestow/command_line.h"
#include "pagestow/failure.h"
#include "pagestow/paths.h"
#include "pagestow/run_state.h"
#include "pagestow/os_files_and_commands.h"

namespace {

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

[[noreturn]] void write_error() {
  print("outfile %s write error, exit", output_path.c_str());
  fatal_exit();
}

[[noreturn]] void refuse_as_input() {
  print("outfile %s is also an input file, exit", output_path.c_str());
  // The file at the output path is an input: a failure must leave it as it is.
  drop_cleanup(output_slot);
  output_slot = -1;
  fatal_exit();
}

// Copies the complete temporary output over the file at the output path, in
// blocks through the content buffer, which no resource needs any more.
bool copy_into_place() {
  std::FILE* from = std::fopen(temp_path.c_str(), "rb");
  if (!from) return false;
  std::FILE* to = std::fopen(target_path.c_str(), "wb");
  bool ok = to != nullptr;
  while (ok) {
    std::size_t n = std::fread(content_buffer, 1, content_capacity, from);
    if (n == 0) break;
    ok = std::fwrite(content_buffer, 1, n, to) == n;
  }
  ok = ok && !std::ferror(from);
  std::fclose(from);
  if (to && std::fclose(to) != 0) ok = false;
  return ok;
}

}  // namespace

void open_output(output_stream& out) {
  output_path = std::string(settings.output_path);
  // No file is named by it, though a file could be made beside it.
  if (output_path.empty()) not_open();
  file_id id;
  bool existed = file_identity(output_path, id);
  // Writing the output would replace an input listed in the same run.
  if (existed && is_regular_path(output_path) && is_input_file(id)) refuse_as_input();
  // Nothing is created or emptied at the output path before the footer: an
  // existing output is only opened, and a new one is tried by making the
  // temporary output beside it.
  bool absent = false;
  std::FILE* f = open_existing(output_path, absent);
  if (!f && !absent) not_open();
  if (f && !is_regular_file(f)) {
    // A device, a pipe or a terminal is written as it is and never removed.
    write_to(out, f);
    return;
  }
  target_path = link_target(output_path);
  if (f) {
    output_existed = true;
    file_identity(f, output_id);
    // A failure may remove the file of that identity until the run ends.
    hold_identity(f);
  }
  std::FILE* temp = create_file_beside(target_path, temp_path);
  if (!temp && output_existed) {
    // A writable output in a directory where no file can be made: written
    // elsewhere first, so that a failure never leaves it emptied or partial.
    temp = create_file_in(std::string(settings.temp_dir), temp_path);
    copied_into_place = temp != nullptr;
  }
  if (!temp) not_open();
  // From here on the output counts as opened: a failure removes the previous one.
  if (output_existed) output_slot = add_output_cleanup(target_path, output_id);
  temp_slot = add_cleanup(temp_path, false, true);
  write_to(out, temp);
}

void commit_output(output_stream& out) {
  if (!temp_path.empty()) {
    flush_output(out);
    // After the last write: a write by a user other than root clears the
    // set-user-ID and set-group-ID bits.
    if (!copied_into_place) copy_permissions(out.file, target_path);
  }
  // close_stream releases the stream even when it fails.
  set_cleanup_stream(nullptr);
  close_stream(out);
  if (temp_path.empty()) return;
  // A copy stopped halfway would leave a partial output that cannot be removed:
  // an interrupt waits until the output is complete.
  if (copied_into_place) hold_interrupts(true);
  bool placed = copied_into_place ? copy_into_place() : replace_file(temp_path, target_path);
  if (!placed) write_error();
  if (copied_into_place) std::remove(temp_path.c_str());
  drop_cleanup(temp_slot);
  drop_cleanup(output_slot);
  if (copied_into_place) hold_interrupts(false);
}

bool is_output_path(const std::string& path) {
  return !temp_path.empty() && same_place(path, target_path);
}

void refuse_output_as_input(std::FILE* input) {
  if (!output_existed) return;
  file_id id;
  if (file_identity(input, id) && id == output_id) {
    std::fclose(input);
    refuse_as_input();
  }
}
