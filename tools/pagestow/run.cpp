#include "pagestow/run.h"

#include <cstdio>
#include <string>

#include "pagestow/compaction.h"
#include "pagestow/emit.h"
#include "pagestow/include_expand.h"
#include "pagestow/metadata.h"
#include "pagestow/rules.h"
#include "pagestow/run_state.h"

namespace {

std::string as_string(text t) { return t ? std::string(*t) : std::string(); }

void print_source_line(run_failure& f, const file_entry& e, const char* source) {
  print(f, "%s servlet='%s' flags='(%s)|(%s)' from %s\n", std::string(e.name).c_str(),
        as_string(e.servlet).c_str(), as_string(e.file_flags).c_str(),
        as_string(e.servlet_flags).c_str(), source);
}

}  // namespace

void process_entry(run_state& run, std::size_t k) {
  file_entry& entry = run.file_table[k];
  const run_settings& settings = run.settings;
  run_failure& failure = run.failure;
  run.current = resource_in_hand{};
  resource_in_hand& r = run.current;
  r.index = k;
  r.entry = &entry;
  r.current_path = input_path(settings, entry.name);
  r.content = run.content.get();
  const std::string name(entry.name);
  begin_resource(run, k);

  // A longer path is refused rather than cut short.
  std::FILE* in =
      r.current_path.size() <= max_path_length ? std::fopen(r.current_path.c_str(), "rb") : nullptr;
  in = reopen_after_earlier(run, in, r.current_path);
  if (!in) {
    print(failure, "file %s not found, exit", r.current_path.c_str());
    fatal_exit(failure);
  }
  // The stream is read in one block: a stdio buffer would only add a copy.
  std::setvbuf(in, nullptr, _IONBF, 0);
  if (is_expandable(entry.name))
    r.content_length = read_expanded(run, r.content, 1, content_capacity, in);
  else
    r.content_length = std::fread(r.content, 1, content_capacity, in);
  // A directory opens on this platform and fails only when read.
  if (std::ferror(in)) {
    std::fclose(in);
    print(failure, "file %s not found, exit", r.current_path.c_str());
    fatal_exit(failure);
  }
  if (r.content_length == content_capacity) {
    std::fclose(in);
    print(failure, "file %s too large, exit", name.c_str());
    fatal_exit(failure);
  }
  std::fclose(in);
  if (settings.verbose_level) print(failure, "read  %s (%i bytes)\n", name.c_str(), static_cast<int>(r.content_length));

  if (entry.servlet && !settings.force_metadata) {
    if (settings.verbose_level) print_source_line(failure, entry, "args");
  } else {
    entry.servlet.reset();
    entry.file_flags.reset();
    r.metadata_removed = parse_metadata(r.content, r.content_length, entry.servlet, entry.file_flags,
                                       run.metadata_texts);
    if (settings.verbose_level) print_source_line(failure, entry, "file");
  }

  // Compressed, or compacted at once; emitted in the resource's turn (see
  // gzip_queue.h).
  if (has_gzip_flag(entry.file_flags, entry.servlet_flags)) {
    compress_in_turn(run, r);
  } else {
    compact_resource(r);
    emit_in_turn(run, r);
  }
}

int run_tool(int argc, const char* const* argv) {
  // The one run of the process, which every stage is handed.
  run_state run;
  run_failure& failure = run.failure;
  init_process();
  remove_on_interrupt(failure);
  print(failure, "pagestow 1.12\n");
  parse_command_line(argc - 1, argv + 1, run.settings, run.file_table);
  if (run.file_table.size() > max_files) {
    print(failure, "too many files, exit");
    fatal_exit(failure);
  }
  open_output(run);
  write_header(run.output, run.settings.output_path, run.settings.include_header);
  start_gzip_queue(run);
  for (std::size_t k = 0; k < run.file_table.size(); k++) process_entry(run, k);
  finish_gzip_queue(run);
  write_footer(run.output, run.settings.output_path);
  commit_output(run);
  if (run.settings.verbose_level) print(failure, "write: %s\n", std::string(run.settings.output_path).c_str());
  std::fflush(stdout);
  return 0;
}
