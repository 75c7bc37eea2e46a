#include "compress.h"

#include <cstdio>
#include <string>

#include "output.h"
#include "run_state.h"
#include "system.h"

namespace {

// The files of one compression, registered so that an interrupt (and, in a
// private directory, any failure) leaves none of them behind.
struct stage_files {
  std::string private_dir;
  int dir_slot = -1;
  int temp_slot = -1;
  int compressed_slot = -1;

  void drop() {
    drop_cleanup(temp_slot);
    drop_cleanup(compressed_slot);
    drop_cleanup(dir_slot);
    temp_slot = compressed_slot = dir_slot = -1;
  }
};

}  // namespace

std::size_t compress_resource(const file_entry& entry, std::size_t length) {
  std::string temp_name(entry.name);
  for (char& c : temp_name)
    if (c == '/' || c == '\\') c = '_';

  std::string dir(settings.temp_dir);
  // Runs that share the temporary directory take turns with their files.
  lock_handle lock = lock_directory(dir);
  std::string temp_path = dir + "/" + temp_name;
  stage_files files;
  // A file already at the temporary path or the compressed path (a resource in
  // the temporary directory, or a stranger's file) is neither overwritten nor
  // left to gzip to delete: the stage then works in a private directory. A
  // device there is written as it is: writing cannot destroy it. The output's
  // path is taken too, even before the output is there.
  if (holds_data(temp_path) || holds_data(temp_path + ".gz") || is_output_path(temp_path) ||
      is_output_path(temp_path + ".gz")) {
    if (!make_private_dir(dir, files.private_dir)) {
      print("Failed to create temporary file %s\n", temp_path.c_str());
      fatal_exit();
    }
    files.dir_slot = add_cleanup(files.private_dir, true, true);
    dir = files.private_dir;
    temp_path = dir + "/" + temp_name;
  }
  // Inside a private directory nothing of the stage outlives a failure; in the
  // temporary directory itself a failure leaves what it leaves, and only an
  // interrupt takes everything away.
  bool remove_on_failure = !files.private_dir.empty();
  std::string compressed_path = temp_path + ".gz";
  std::string command_path = command_word(temp_path);

  // gzip shortens a name that has no room for ".gz" and leaves its output under
  // that other name, where the stage would never look: such a name fails
  // before any file is made.
  if (!name_fits(compressed_path)) {
    print("Failed to open compress file %s\n", std::string(entry.name).c_str());
    fatal_exit();
  }
  files.temp_slot = add_cleanup(temp_path, false, remove_on_failure);
  std::FILE* temp = command_path.empty() ? nullptr : std::fopen(temp_path.c_str(), "wb");
  if (!temp) {
    print("Failed to create temporary file %s\n", temp_path.c_str());
    fatal_exit();
  }
  std::size_t start = 0;
  if (metadata_removed) {
    // Only the blanked comment at the very start is left out; gzip gets the rest.
    while (start < length && content_buffer[start] == 0) start++;
    metadata_removed = false;
  }
  std::size_t size = length - start;
  // A short write can show only when the buffered bytes are flushed.
  if (std::fwrite(content_buffer + start, 1, size, temp) != size || std::fflush(temp) != 0) {
    print("Failed to write to temporary file %s\n", temp_path.c_str());
    std::fclose(temp);
    std::remove(temp_path.c_str());
    fatal_exit();
  }
  std::fclose(temp);
  // gzip records the file's time; a fixed one makes every build's output the same.
  set_fixed_time(temp_path);

  files.compressed_slot = add_cleanup(compressed_path, false, remove_on_failure);
  std::fflush(stdout);
  // A failed compression shows as a compressed file that cannot be read.
  if (int signal = run_command("gzip -f -9 " + command_path)) interrupted_exit(signal);

  std::FILE* in = std::fopen(compressed_path.c_str(), "rb");
  if (!in) {
    print("Failed to open compress file %s\n", std::string(entry.name).c_str());
    std::remove(compressed_path.c_str());
    fatal_exit();
  }
  std::setvbuf(in, nullptr, _IONBF, 0);
  std::size_t n = std::fread(content_buffer, 1, content_capacity, in);
  bool read_error = std::ferror(in) != 0;
  std::fclose(in);
  std::remove(compressed_path.c_str());
  if (!files.private_dir.empty()) remove_dir(files.private_dir.c_str());
  files.drop();
  unlock_directory(lock);
  if (read_error) {
    print("Failed to open compress file %s\n", std::string(entry.name).c_str());
    fatal_exit();
  }
  content_compressed = true;
  if (n == content_capacity) {
    print("file %s too large, exit", std::string(entry.name).c_str());
    fatal_exit();
  }
  return n;
}
