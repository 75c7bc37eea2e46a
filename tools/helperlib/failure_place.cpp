#include "helperlib/failure_place.h"

#include <algorithm>

#include "pagestow/directive.h"
#include "helperlib/lines.h"

namespace {

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Whether a message can begin at pos: the output's start, or after a line end
// (a progress line ends in "\n", a directive's in "\n\r").
bool at_line_start(std::string_view output, std::size_t pos) {
  return pos == 0 || output[pos - 1] == '\n' || output[pos - 1] == '\r';
}

// Whether the output ends in exactly message, standing on its own.
bool ends_in_message(std::string_view output, std::string_view message) {
  return ends_with(output, message) && at_line_start(output, output.size() - message.size());
}

// The message at the end of output that begins with head and whose rest
// fits, the latest such start first; empty when there is none.
template <typename Fits>
std::string_view message_from(std::string_view output, const std::string& head, Fits fits) {
  for (std::size_t pos = output.rfind(head); pos != std::string_view::npos; pos = output.rfind(head, pos - 1)) {
    std::string_view message = output.substr(pos);
    if (at_line_start(output, pos) && fits(message.substr(head.size()))) return message;
    if (pos == 0) break;
  }
  return {};
}

// The message of an include directive's failure after "pagestow: <page>: ":
// "<what> for <include>(command:file:section)\n".
bool is_include_failure(std::string_view rest) {
  return rest.find(" for <include>(") != std::string_view::npos && ends_with(rest, ")\n");
}

std::string unknown_command_head(const std::string& page) {
  return "pagestow: " + page + ": unknown <include> cmd: ";
}

}  // namespace

failure_place find_failure(std::string_view output, const invocation& call) {
  failure_place place;
  for (std::size_t k = 0; k < call.entries.size(); ++k) {
    const invocation_entry& e = call.entries[k];
    auto found = [&](failure_kind kind, std::string_view message) {
      place.kind = kind;
      place.entry = k;
      place.file = e.path;
      place.message = std::string(message);
    };
    const std::string missing = "file " + e.path + " not found, exit";
    const std::string large = "file " + e.name + " too large, exit";
    const std::string compress = "Failed to open compress file " + e.name + "\n";
    std::string_view message;
    if (ends_in_message(output, missing)) {
      found(failure_kind::missing_resource, missing);
    } else if (ends_in_message(output, large)) {
      found(failure_kind::too_large, large);
    } else if (ends_in_message(output, compress)) {
      found(failure_kind::compression, compress);
    } else if (!(message = message_from(output, unknown_command_head(e.path),
                                        [](std::string_view rest) { return ends_with(rest, "\n"); }))
                    .empty()) {
      found(failure_kind::unknown_command, message);
    } else if (!(message = message_from(output, "pagestow: " + e.path + ": ", is_include_failure)).empty()) {
      found(failure_kind::include_failure, message);
    } else {
      continue;
    }
    return place;
  }
  return place;
}

void place_directive(failure_place& place, std::string_view page, const invocation& call) {
  if (place.kind != failure_kind::unknown_command && place.kind != failure_kind::include_failure) return;
  const std::string page_head = "pagestow: " + place.file + ": ";
  for (const directive_span& d : find_directives(page)) {
    if (!d.closed) continue;
    const std::string file = include_path(call.input_dir, d.file);
    const bool fits = place.kind == failure_kind::unknown_command
                          ? place.message == unknown_command_head(place.file) + d.command + "\n"
                          : ends_with(place.message, " for <include>(" + d.command + ":" + file + ":" + d.section + ")\n") &&
                                place.message.compare(0, page_head.size(), page_head) == 0;
    if (!fits) continue;
    line_index lines(page);
    place.line = lines.line_of(d.start);
    place.column = lines.column_of(d.start);
    if (place.kind == failure_kind::include_failure) place.include_file = file;
    return;
  }
}

std::vector<numbered_line> lines_around(std::string_view bytes, int line, int around) {
  line_index lines(bytes);
  std::vector<numbered_line> out;
  // The empty text after a last line feed is no line of its own.
  const int count = lines.line_count() - (!bytes.empty() && bytes.back() == '\n' ? 1 : 0);
  const int last = std::min(count, line + around);
  for (int n = std::max(1, line - around); n <= last; ++n) out.push_back({n, std::string(lines.line_text(n))});
  return out;
}
