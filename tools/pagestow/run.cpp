#include "pagestow/run.h"

#include <cstdio>
#include <string>

#include "pagestow/command_line.h"
#include "pagestow/emit.h"
#include "pagestow/failure.h"
#include "pagestow/include_expand.h"
#include "pagestow/metadata.h"
#include "pagestow/output_file.h"
#include "pagestow/pipeline.h"
#include "pagestow/rules.h"
#include "pagestow/run_state.h"
#include "pagestow/os_files_and_commands.h"

namespace {

output_stream output;

std::string as_string(text t) { return t ? std::string(*t) : std::string(); }

void print_source_line(const file_entry& e, const char* source) {
  print("%s servlet='%s' flags='(%s)|(%s)' from %s\n", std::string(e.name).c_str(),
        as_string(e.servlet).c_str(), as_string(e.file_flags).c_str(),
        as_string(e.servlet_flags).c_str(), source);
}

}  // namespace

void process_entry(std::size_t k) {
  file_entry& entry = file_table[k];
  current = resource_in_hand{};
  resource_in_hand& r = current;
  r.index = k;
  r.entry = &entry;
  r.current_path = input_path(entry.name);
  const std::string name(entry.name);
  begin_resource(k);

  // A longer path is refused rather than cut short.
  std::FILE* in =
      r.current_path.size() <= max_path_length ? std::fopen(r.current_path.c_str(), "rb") : nullptr;
  in = reopen_after_earlier(in, r.current_path);
  if (!in) {
    print("file %s not found, exit", r.current_path.c_str());
    fatal_exit();
  }
  // The stream is read in one block: a stdio buffer would only add a copy.
  std::setvbuf(in, nullptr, _IONBF, 0);
  if (is_expandable(entry.name))
    r.content_length = read_expanded(r.content, 1, content_capacity, in);
  else
    r.content_length = std::fread(r.content, 1, content_capacity, in);
  // A directory opens on this platform and fails only when read.
  if (std::ferror(in)) {
    std::fclose(in);
    print("file %s not found, exit", r.current_path.c_str());
    fatal_exit();
  }
  if (r.content_length == content_capacity) {
    std::fclose(in);
    print("file %s too large, exit", name.c_str());
    fatal_exit();
  }
  std::fclose(in);
  if (settings.verbose_level) print("read  %s (%i bytes)\n", name.c_str(), static_cast<int>(r.content_length));

  if (entry.servlet && !settings.force_metadata) {
    if (settings.verbose_level) print_source_line(entry, "args");
  } else {
    entry.servlet.reset();
    entry.file_flags.reset();
    r.metadata_removed = parse_metadata(r.content, r.content_length, entry.servlet, entry.file_flags);
    if (settings.verbose_level) print_source_line(entry, "file");
  }

  // Compression and emission come in the resource's turn (see pipeline.h).
  if (has_gzip_flag(entry.file_flags, entry.servlet_flags))
    compress_in_turn(r);
  else
    emit_in_turn(r);
}

int run(int argc, const char* const* argv) {
  init_process();
  catch_interrupts(interrupted_exit);
  print("pagestow 1.12\n");
  parse_command_line(argc - 1, argv + 1);
  if (file_table.size() > max_files) {
    print("too many files, exit");
    fatal_exit();
  }
  open_output(output);
  write_header(output, settings.output_path, settings.include_header);
  start_pipeline(output);
  for (std::size_t k = 0; k < file_table.size(); k++) process_entry(k);
  finish_pipeline();
  write_footer(output, settings.output_path);
  commit_output(output);
  if (settings.verbose_level) print("write: %s\n", std::string(settings.output_path).c_str());
  std::fflush(stdout);
  return 0;
}
