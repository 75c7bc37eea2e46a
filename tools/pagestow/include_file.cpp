#include "pagestow/include_file.h"

#include <cstdio>
#include <string>

#include "pagestow/run_state.h"
#include "pagestow/section.h"
#include "pagestow/text_stream.h"

namespace {

[[noreturn]] void include_failure(run_state& run, const char* what, std::string_view command,
                                  const std::string& include_path, std::string_view section) {
  print(run.failure, "pagestow: %s: %s for <include>(%s:%s:%s)\n", run.current.current_path.c_str(), what,
        std::string(command).c_str(), include_path.c_str(), std::string(section).c_str());
  fatal_exit(run.failure);
}

}  // namespace

void extract_section(run_state& run, unsigned char*& cursor, unsigned char* bound, std::string_view command,
                     std::string_view file, std::string_view section) {
  std::string include_path = input_path(run.settings, file);
  // A longer path is not cut short: it fails like any path that cannot be opened.
  std::FILE* f = include_path.size() <= max_path_length ? std::fopen(include_path.c_str(), "rb") : nullptr;
  if (!f) include_failure(run, "cannot open file", command, include_path, section);
  refuse_output_as_input(run, f);
  f = reopen_after_earlier(run, f, include_path);
  if (!f) include_failure(run, "cannot open file", command, include_path, section);
  std::setvbuf(f, nullptr, _IONBF, 0);  // read in large blocks of our own
  bool too_large = false;
  unsigned char* bytes = run.include_text.get();
  std::size_t n = read_text_stream(f, bytes, include_capacity, too_large);
  bool read_error = std::ferror(f) != 0;
  std::fclose(f);
  if (read_error) include_failure(run, "cannot open file", command, include_path, section);
  if (too_large) include_failure(run, "include file too large", command, include_path, section);
  scan_sections(bytes, n, section, cursor, bound);
}
