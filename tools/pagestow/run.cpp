#include "run.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "compress.h"
#include "include_expand.h"
#include "metadata.h"

unsigned char content_buffer[content_capacity];
std::size_t content_length = 0;
std::string current_path;
bool metadata_removed = false;
bool content_compressed = false;
void (*fatal_hook)() = nullptr;

namespace {

output_stream output;
// Set once the output is open and known to be a regular file, which fatal_exit
// may then delete; a device or a pipe named with -o is never unlinked.
bool output_deletable = false;

std::string as_string(text t) { return t ? std::string(*t) : std::string(); }

bool contains(text t, std::string_view word) {
  return t && t->find(word) != std::string_view::npos;
}

void open_output() {
  std::string path(settings.output_path);
  // Creating the output would empty an input listed in the same run.
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && is_input_file(st)) {
    print("outfile %s is also an input file, exit", path.c_str());
    fatal_exit();
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    print("outfile %s not open, exit", path.c_str());
    fatal_exit();
  }
  output_deletable = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
  std::setvbuf(f, nullptr, _IONBF, 0);  // the emitter buffers the output itself
  open_stream(output, f, settings.output_path);
}

void print_source_line(const file_entry& e, const char* source) {
  print("%s servlet='%s' flags='(%s)|(%s)' from %s\n", std::string(e.name).c_str(),
        as_string(e.servlet).c_str(), as_string(e.file_flags).c_str(),
        as_string(e.servlet_flags).c_str(), source);
}

}  // namespace

void print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
}

void fatal_exit() {
  if (fatal_hook) fatal_hook();
  if (output_deletable) {
    std::string path(settings.output_path);
    std::remove(path.c_str());  // a failed deletion is passed over
  }
  std::fflush(stdout);
  std::_Exit(1);
}

bool same_file(const struct stat& a, const std::string& path) {
  struct stat b;
  return stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool is_input_file(const struct stat& st) {
  for (const file_entry& entry : file_table)
    if (same_file(st, entry_path(entry))) return true;
  return false;
}

std::string entry_path(const file_entry& entry) {
  if (!settings.input_dir) return std::string(entry.name);
  return std::string(*settings.input_dir) + "/" + std::string(entry.name);
}

bool is_expandable(std::string_view name) {
  for (std::string_view ext : {".xml", ".xsl", ".html", ".htm", ".txt"})
    if (name.find(ext) != std::string_view::npos) return true;
  return false;
}

void process_entry(std::size_t k) {
  file_entry& entry = file_table[k];
  current_path = entry_path(entry);
  metadata_removed = false;
  content_compressed = false;
  const std::string name(entry.name);

  // A longer path is refused rather than cut short.
  std::FILE* in = current_path.size() <= max_path_length ? std::fopen(current_path.c_str(), "rb")
                                                         : nullptr;
  if (!in) {
    print("file %s not found, exit", current_path.c_str());
    fatal_exit();
  }
  // The stream is read in one block: a stdio buffer would only add a copy.
  std::setvbuf(in, nullptr, _IONBF, 0);
  if (is_expandable(entry.name))
    content_length = read_expanded(content_buffer, 1, content_capacity, in);
  else
    content_length = std::fread(content_buffer, 1, content_capacity, in);
  // A directory opens on this platform and fails only when read.
  if (std::ferror(in)) {
    std::fclose(in);
    print("file %s not found, exit", current_path.c_str());
    fatal_exit();
  }
  if (content_length == content_capacity) {
    std::fclose(in);
    print("file %s too large, exit", name.c_str());
    fatal_exit();
  }
  std::fclose(in);
  if (settings.verbose_level) print("read  %s (%i bytes)\n", name.c_str(), static_cast<int>(content_length));

  if (entry.servlet && !settings.force_metadata) {
    if (settings.verbose_level) print_source_line(entry, "args");
  } else {
    entry.servlet.reset();
    entry.file_flags.reset();
    metadata_removed = parse_metadata(content_buffer, content_length, entry.servlet, entry.file_flags);
    if (settings.verbose_level) print_source_line(entry, "file");
  }

  content_compressed = false;
  if (contains(entry.file_flags, "GZIP") || contains(entry.servlet_flags, "GZIP"))
    content_length = compress_resource(entry, content_length);

  emit_resource(output, k, entry, content_buffer, content_length, metadata_removed,
                content_compressed, current_path, settings);
}

int run(int argc, const char* const* argv) {
  print("pagestow 1.12\n");
  parse_command_line(argc - 1, argv + 1);
  if (file_table.size() > max_files) {
    print("too many files, exit");
    fatal_exit();
  }
  open_output();
  write_header(output, settings.output_path, settings.include_header);
  for (std::size_t k = 0; k < file_table.size(); k++) process_entry(k);
  write_footer(output, settings.output_path);
  flush_output(output);
  if (settings.verbose_level) print("write: %s\n", std::string(settings.output_path).c_str());
  close_stream(output);
  std::fflush(stdout);
  return 0;
}
