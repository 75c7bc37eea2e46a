#include "compress.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "chars.h"
#include "run.h"

namespace {

bool is_shell_safe(unsigned char c) {
  return is_alnum(c) || c == '.' || c == '_' || c == '-' || c == '/' || c == ',';
}

// Whether path names an existing file that is an input of this run or its output,
// which the stage must neither overwrite nor let gzip delete.
bool is_run_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 &&
         (same_file(st, std::string(settings.output_path)) || is_input_file(st));
}

}  // namespace

std::string shell_word(std::string_view path) {
  // A path that begins with '-' (a temporary directory named so) would be read
  // by gzip as options.
  if (!path.empty() && path[0] == '-') return shell_word("./" + std::string(path));
  bool safe = !path.empty();
  for (unsigned char c : path) safe = safe && is_shell_safe(c);
  if (safe) return std::string(path);
  std::string quoted = "'";
  for (char c : path) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

std::size_t compress_resource(const file_entry& entry, std::size_t length) {
  std::string temp_name(entry.name);
  for (char& c : temp_name)
    if (c == '/' || c == '\\') c = '_';

  std::string dir(settings.temp_dir);
  std::string temp_path = dir + "/" + temp_name;
  // When the temporary file would be the resource itself (a resource in the
  // temporary directory), work in a private directory made inside it instead.
  std::string private_dir;
  if (is_run_file(temp_path) || is_run_file(temp_path + ".gz")) {
    std::string pattern = dir + "/pagestow-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
      print("Failed to create temporary file %s\n", temp_path.c_str());
      fatal_exit();
    }
    private_dir = dir = buf.data();
    temp_path = dir + "/" + temp_name;
  }
  std::string compressed_path = temp_path + ".gz";

  std::FILE* temp = std::fopen(temp_path.c_str(), "wb");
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
  struct utimbuf fixed_time = {1, 1};
  utime(temp_path.c_str(), &fixed_time);

  std::string command = "gzip -f -9 " + shell_word(temp_path);
  std::fflush(stdout);
  int status = std::system(command.c_str());
  (void)status;  // a failed compression shows as a compressed file that cannot be read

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
  if (!private_dir.empty()) rmdir(private_dir.c_str());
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
