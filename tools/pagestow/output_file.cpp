#include "pagestow/output_file.h"

#include <string>

#include "pagestow/paths.h"
#include "pagestow/run_state.h"

namespace {

bool is_input_file(const run_state& run, const file_id& id) {
  for (const file_entry& entry : run.file_table) {
    file_id other;
    if (file_identity(input_path(run.settings, entry.name), other) && other == id) return true;
  }
  return false;
}

// The stream the emitter writes, which buffers the output itself.
void write_to(run_state& run, std::FILE* f) {
  std::setvbuf(f, nullptr, _IONBF, 0);
  open_stream(run.output, f, run.settings.output_path, run.failure);
  set_cleanup_stream(run.failure, f);
}

[[noreturn]] void not_open(run_state& run) {
  print(run.failure, "outfile %s not open, exit", run.output_file.output_path.c_str());
  fatal_exit(run.failure);
}

[[noreturn]] void write_error(run_state& run) {
  print(run.failure, "outfile %s write error, exit", run.output_file.output_path.c_str());
  fatal_exit(run.failure);
}

[[noreturn]] void refuse_as_input(run_state& run) {
  output_file_state& o = run.output_file;
  print(run.failure, "outfile %s is also an input file, exit", o.output_path.c_str());
  // The file at the output path is an input: a failure must leave it as it is.
  drop_cleanup(run.failure, o.output_slot);
  o.output_slot = -1;
  fatal_exit(run.failure);
}

// Copies the complete temporary output over the file at the output path, in
// blocks through the content buffer, which no resource needs any more.
bool copy_into_place(run_state& run) {
  const output_file_state& o = run.output_file;
  std::FILE* from = std::fopen(o.temp_path.c_str(), "rb");
  if (!from) return false;
  std::FILE* to = std::fopen(o.target_path.c_str(), "wb");
  bool ok = to != nullptr;
  unsigned char* block = run.content.get();
  while (ok) {
    std::size_t n = std::fread(block, 1, content_capacity, from);
    if (n == 0) break;
    ok = std::fwrite(block, 1, n, to) == n;
  }
  ok = ok && !std::ferror(from);
  std::fclose(from);
  if (to && std::fclose(to) != 0) ok = false;
  return ok;
}

}  // namespace

void open_output(run_state& run) {
  output_file_state& o = run.output_file;
  o.output_path = std::string(run.settings.output_path);
  // No file is named by it, though a file could be made beside it.
  if (o.output_path.empty()) not_open(run);
  file_id id;
  bool existed = file_identity(o.output_path, id);
  // Writing the output would replace an input listed in the same run.
  if (existed && is_regular_path(o.output_path) && is_input_file(run, id)) refuse_as_input(run);
  // Nothing is created or emptied at the output path before the footer: an
  // existing output is only opened, and a new one is tried by making the
  // temporary output beside it.
  bool absent = false;
  std::FILE* f = open_existing(o.output_path, absent);
  if (!f && !absent) not_open(run);
  if (f && !is_regular_file(f)) {
    // A device, a pipe or a terminal is written as it is and never removed.
    write_to(run, f);
    return;
  }
  o.target_path = link_target(o.output_path);
  if (f) {
    o.output_existed = true;
    file_identity(f, o.output_id);
    // A failure may remove the file of that identity until the run ends.
    hold_identity(f);
  }
  // The temporary file's name is known only once it exists: an interrupt waits
  // until it is registered for removal, so that none is left behind.
  hold_interrupts(true);
  std::FILE* temp = create_file_beside(o.target_path, o.temp_path);
  if (!temp && o.output_existed) {
    // A writable output in a directory where no file can be made: written
    // elsewhere first, so that a failure never leaves it emptied or partial.
    temp = create_file_in(std::string(run.settings.temp_dir), o.temp_path);
    o.copied_into_place = temp != nullptr;
  }
  if (!temp) {
    hold_interrupts(false);
    not_open(run);
  }
  // From here on the output counts as opened: a failure removes the previous one.
  if (o.output_existed) o.output_slot = add_output_cleanup(run.failure, o.target_path, o.output_id);
  o.temp_slot = add_cleanup(run.failure, o.temp_path, false, true);
  hold_interrupts(false);
  write_to(run, temp);
}

void commit_output(run_state& run) {
  output_file_state& o = run.output_file;
  output_stream& out = run.output;
  if (!o.temp_path.empty()) {
    flush_output(out);
    // After the last write: a write by a user other than root clears the
    // set-user-ID and set-group-ID bits.
    if (!o.copied_into_place) copy_permissions(out.file, o.target_path);
  }
  // close_stream releases the stream even when it fails.
  set_cleanup_stream(run.failure, nullptr);
  close_stream(out);
  if (o.temp_path.empty()) return;
  // A copy stopped halfway would leave a partial output that cannot be removed:
  // an interrupt waits until the output is complete.
  if (o.copied_into_place) hold_interrupts(true);
  bool placed = o.copied_into_place ? copy_into_place(run) : replace_file(o.temp_path, o.target_path);
  if (!placed) write_error(run);
  if (o.copied_into_place) std::remove(o.temp_path.c_str());
  drop_cleanup(run.failure, o.temp_slot);
  drop_cleanup(run.failure, o.output_slot);
  if (o.copied_into_place) hold_interrupts(false);
}

bool is_output_path(const output_file_state& o, const std::string& path) {
  return !o.temp_path.empty() && same_place(path, o.target_path);
}

void refuse_output_as_input(run_state& run, std::FILE* input) {
  if (!run.output_file.output_existed) return;
  file_id id;
  if (file_identity(input, id) && id == run.output_file.output_id) {
    std::fclose(input);
    refuse_as_input(run);
  }
}
