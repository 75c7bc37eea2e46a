#include "helperlib/stowed.h"

#include "helperlib/file_bytes.h"

std::string read_stowed(const invocation& call, const std::string& path, generated_source& source) {
  std::string text;
  // Only the run's own limits bound a generated source (1,000 resources of up
  // to 10,000,000 bytes, each written as several characters): it is read whole.
  const std::string unread = read_regular_file(path, text, std::string::npos);
  if (!unread.empty()) return "cannot read " + unread;
  std::string error = read_generated(text, source);
  if (error.empty() && source.resources.size() != call.entries.size())
    error = "the source holds " + std::to_string(source.resources.size()) + " resources, the command line names " +
            std::to_string(call.entries.size());
  if (error.empty() && source.framed != call.framed)
    error = source.framed ? "the source has include lines, but the output's name holds no .cpp"
                          : "the source has no include lines, but the output's name holds .cpp";
  return error.empty() ? error : path + ", " + error;
}
