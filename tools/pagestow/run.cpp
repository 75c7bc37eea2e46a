/*
 * Runs the tool from the command line to the finished output. Each entry of file_table is read
 * into content_buffer, gets its servlet and flags from the arguments or from its own metadata, and
 * is handed to the pipeline either for compression or as it is. The pipeline may emit it later, so
 * reading order and emission are separate steps. current_path and content_buffer are shared with
 * the pipeline and hold one resource at a time.
 */
#include "run.h"

#include <cstdio>
#include <string>

#include "command_line.h"
#include "emit.h"
#include "include_expand.h"
#include "metadata.h"
#include "output.h"
#include "pipeline.h"
#include "system.h"

namespace {

output_stream output;

std::string as_string(text t) { return t ? std::string(*t) : std::string(); }

bool contains(text t, std::string_view word) {
  return t && t->find(word) != std::string_view::npos;
}

void print_source_line(const file_entry& e, const char* source) {
  print("%s servlet='%s' flags='(%s)|(%s)' from %s\n", std::string(e.name).c_str(),
        as_string(e.servlet).c_str(), as_string(e.file_flags).c_str(),
        as_string(e.servlet_flags).c_str(), source);
}

}  // namespace

bool is_expandable(std::string_view name) {
  for (std::string_view ext : {".xml", ".xsl", ".html", ".htm", ".txt"})
    if (name.find(ext) != std::string_view::npos) return true;
  return false;
}

// Takes one resource from opening to the pipeline. Every failure on the way ends the run, so a
// return means that the resource was handed over.
void process_entry(std::size_t k) {
  file_entry& entry = file_table[k];
  current_path = input_path(entry.name);
  metadata_removed = false;
  content_compressed = false;
  const std::string name(entry.name);
  // Comes before the first message about this resource, as messages are held from here while
  // earlier resources still wait.
  begin_resource(k);

  // A longer path is refused rather than cut short.
  std::FILE* in = current_path.size() <= max_path_length ? std::fopen(current_path.c_str(), "rb")
                                                         : nullptr;
  in = reopen_after_earlier(in, current_path);
  // Also reached when the path was too long or when opening it a second time failed.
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
  // A full buffer cannot be told from a file that was cut short, so a resource must be at least
  // one byte smaller than content_capacity.
  if (content_length == content_capacity) {
    std::fclose(in);
    print("file %s too large, exit", name.c_str());
    fatal_exit();
  }
  std::fclose(in);
  if (settings.verbose_level) print("read  %s (%i bytes)\n", name.c_str(), static_cast<int>(content_length));

  // A servlet from the arguments wins unless force_metadata is set. Otherwise servlet and file
  // flags are both cleared first, so that no argument value survives beside what the metadata
  // gives; servlet_flags stay.
  if (entry.servlet && !settings.force_metadata) {
    if (settings.verbose_level) print_source_line(entry, "args");
  } else {
    entry.servlet.reset();
    entry.file_flags.reset();
    metadata_removed = parse_metadata(content_buffer, content_length, entry.servlet, entry.file_flags);
    if (settings.verbose_level) print_source_line(entry, "file");
  }

  // Compression and emission come in the resource's turn (see pipeline.h).
  content_compressed = false;
  // Either flags text is enough to choose compression.
  if (contains(entry.file_flags, "GZIP") || contains(entry.servlet_flags, "GZIP"))
    compress_in_turn(entry, content_length, metadata_removed);
  else
    emit_in_turn(entry, content_length, metadata_removed);
}

int run(int argc, const char* const* argv) {
  init_process();
  catch_interrupts(interrupted_exit);
  print("pagestow 1.12\n");
  parse_command_line(argc - 1, argv + 1);
  // Checked before open_output, so that a refused run does not touch the output.
  if (file_table.size() > max_files) {
    print("too many files, exit");
    fatal_exit();
  }
  open_output(output);
  write_header(output, settings.output_path, settings.include_header);
  start_pipeline(output);
  for (std::size_t k = 0; k < file_table.size(); k++) process_entry(k);
  // Resources may still be queued after the last entry is read; they must be emitted before the
  // footer. commit_output follows the footer because it closes the stream.
  finish_pipeline();
  write_footer(output, settings.output_path);
  commit_output(output);
  if (settings.verbose_level) print("write: %s\n", std::string(settings.output_path).c_str());
  std::fflush(stdout);
  return 0;
}
