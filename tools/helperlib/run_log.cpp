/*
 * Scans a run's output once from front to back, taking whichever comes next, a directive or a
 * "read" line. A directive adds its file to the current group and a "read" line opens the next
 * group, so the number of groups also tells timeout_text how far the run came.
 */
#include "helperlib/run_log.h"

std::vector<std::vector<std::string>> includes_by_resource(std::string_view output) {
  static constexpr std::string_view directive = "function '";
  static constexpr std::string_view file_start = "' p1=";
  static constexpr std::string_view file_end = " p2=";
  static constexpr std::string_view read_line = "read  ";

  std::vector<std::vector<std::string>> groups(1);
  std::size_t pos = 0;
  for (;;) {
    std::size_t next_directive = output.find(directive, pos);
    // A "read" line starts after the banner's line feed or a directive's "\n\r".
    std::size_t next_read = pos;
    for (;;) {
      next_read = output.find(read_line, next_read);
      if (next_read == std::string_view::npos || next_read == 0 || output[next_read - 1] == '\n' ||
          output[next_read - 1] == '\r')
        break;
      // This match lies inside a line, such as in a file name; the search goes on one byte
      // further.
      ++next_read;
    }
    if (next_read != std::string_view::npos &&
        (next_directive == std::string_view::npos || next_read < next_directive)) {
      groups.emplace_back();
      pos = next_read + read_line.size();
      continue;
    }
    if (next_directive == std::string_view::npos) break;
    std::size_t at = output.find(file_start, next_directive + directive.size());
    if (at == std::string_view::npos) break;
    at += file_start.size();
    std::size_t end = output.find(file_end, at);
    if (end == std::string_view::npos) break;
    groups.back().emplace_back(output.substr(at, end - at));
    // Going on behind the file name keeps its text from being taken for a directive.
    pos = end + file_end.size();
  }
  return groups;
}

std::string timeout_text(std::string_view output, const invocation& call, int timeout_seconds) {
  std::string text = "it did not finish within " + std::to_string(timeout_seconds) + " s";
  // Two "read" lines make three groups, so read is 2, the index of the third entry.
  const std::size_t read = includes_by_resource(output).size() - 1;
  if (read < call.entries.size()) text += "; it was reading " + call.entries[read].name;
  return text;
}
