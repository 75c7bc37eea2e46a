#include "pagestow/compress.h"

#include <cstdio>
#include <string>

#include "pagestow/chars.h"
#include "pagestow/metadata.h"
#include "pagestow/paths.h"
#include "pagestow/run_state.h"

namespace {

bool beyond_ascii(std::string_view name) {
  for (unsigned char c : name)
    if (c >= 0x80) return true;
  return false;
}

void drop_files(run_failure& failure, compression& c) {
  drop_cleanup(failure, c.temp_slot);
  drop_cleanup(failure, c.compressed_slot);
  drop_cleanup(failure, c.dir_slot);
  c.temp_slot = c.compressed_slot = c.dir_slot = -1;
}

}  // namespace

std::string temporary_name(std::string_view name) {
  std::string temp_name(name);
  for (char& c : temp_name)
    if (c == '/' || c == '\\') c = '_';
  return temp_name;
}

bool may_share_files(std::string_view temp_a, std::string_view temp_b) {
  if (beyond_ascii(temp_a) && beyond_ascii(temp_b)) return true;
  // The names as a file system that ignores case compares them.
  std::string a = lower_cased(temp_a), b = lower_cased(temp_b);
  return a == b || a == b + ".gz" || b == a + ".gz";
}

void prepare_compression(run_state& run, compression& c, const resource_in_hand& r) {
  run_failure& failure = run.failure;
  const file_entry& entry = *r.entry;
  const unsigned char* content = r.content;
  const std::size_t length = r.content_length;
  c.name = std::string(entry.name);
  c.temp_name = temporary_name(entry.name);
  std::string dir(run.settings.temp_dir);
  c.temp_path = dir + "/" + c.temp_name;
  // A file already at the temporary path or the compressed path (a resource in
  // the temporary directory, or a stranger's file) is neither overwritten nor
  // left to gzip to delete: the stage then works in a private directory. A
  // device there is written as it is: writing cannot destroy it. The output's
  // path is taken too, even before the output is there.
  if (holds_data(c.temp_path) || holds_data(c.temp_path + ".gz") || is_output_path(run.output_file, c.temp_path) ||
      is_output_path(run.output_file, c.temp_path + ".gz")) {
    if (!make_private_dir(dir, c.private_dir)) {
      print(failure, "Failed to create temporary file %s\n", c.temp_path.c_str());
      fatal_exit(failure);
    }
    c.dir_slot = add_cleanup(failure, c.private_dir, true, true);
    c.temp_path = c.private_dir + "/" + c.temp_name;
  }
  // Inside a private directory nothing of the stage outlives a failure; in the
  // temporary directory itself a failure leaves what it leaves, and only an
  // interrupt takes everything away.
  bool remove_on_failure = !c.private_dir.empty();
  c.compressed_path = c.temp_path + ".gz";
  std::string command_path = command_word(c.temp_path);
  c.command = "gzip -f -9 " + command_path;

  // gzip shortens a name that has no room for ".gz" and leaves its output under
  // that other name, where the stage would never look: such a name fails
  // before any file is made.
  if (!name_fits(c.compressed_path)) {
    print(failure, "Failed to open compress file %s\n", c.name.c_str());
    fatal_exit(failure);
  }
  file_id there;
  c.devices_there = file_identity(c.temp_path, there) || file_identity(c.compressed_path, there);
  c.temp_slot = add_cleanup(failure, c.temp_path, false, remove_on_failure);
  std::FILE* temp = command_path.empty() ? nullptr : std::fopen(c.temp_path.c_str(), "wb");
  if (!temp) {
    print(failure, "Failed to create temporary file %s\n", c.temp_path.c_str());
    fatal_exit(failure);
  }
  const std::size_t start = r.metadata_removed ? unblanked_start(content, length) : 0;
  c.size = length - start;
  // A short write can show only when the buffered bytes are flushed.
  if (std::fwrite(content + start, 1, c.size, temp) != c.size || std::fflush(temp) != 0) {
    print(failure, "Failed to write to temporary file %s\n", c.temp_path.c_str());
    std::fclose(temp);
    std::remove(c.temp_path.c_str());
    fatal_exit(failure);
  }
  file_identity(temp, c.temp_id);
  std::fclose(temp);
  // gzip records the file's time; a fixed one makes every build's output the same.
  set_fixed_time(c.temp_path);
  c.compressed_slot = add_cleanup(failure, c.compressed_path, false, remove_on_failure);
}

void start_compression(compression& c) {
  // What is printed so far comes before anything the command prints.
  std::fflush(stdout);
  // A command that cannot start shows as a compressed file that cannot be read.
  c.running = start_command(c.command);
}

std::size_t finish_compression(run_failure& failure, compression& c, unsigned char* buffer) {
  c.running = no_command;
  std::FILE* in = std::fopen(c.compressed_path.c_str(), "rb");
  if (!in) {
    print(failure, "Failed to open compress file %s\n", c.name.c_str());
    std::remove(c.compressed_path.c_str());
    fatal_exit(failure);
  }
  std::setvbuf(in, nullptr, _IONBF, 0);
  std::size_t n = std::fread(buffer, 1, content_capacity, in);
  bool read_error = std::ferror(in) != 0;
  std::fclose(in);
  std::remove(c.compressed_path.c_str());
  if (!c.private_dir.empty()) remove_dir(c.private_dir.c_str());
  drop_files(failure, c);
  if (read_error) {
    print(failure, "Failed to open compress file %s\n", c.name.c_str());
    fatal_exit(failure);
  }
  if (n == content_capacity) {
    print(failure, "file %s too large, exit", c.name.c_str());
    fatal_exit(failure);
  }
  return n;
}

void abandon_compression(run_failure& failure, compression& c) {
  end_command(c.running);
  c.running = no_command;
  if (!c.devices_there) {
    std::remove(c.temp_path.c_str());
    std::remove(c.compressed_path.c_str());
  }
  if (!c.private_dir.empty()) remove_dir(c.private_dir.c_str());
  drop_files(failure, c);
}
