/*
 * Loads a generated source from disk and holds it against the command line that should have made
 * it: the number of resources and the presence of include lines must agree.
 */
#include "pagestow-inspect/stowed.h"

#include <fstream>

namespace {

bool read_whole(const std::string& path, std::string& bytes) {
  // Opened at the end, so that tellg gives the size; binary keeps that size equal to the bytes
  // read.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  std::streamoff size = in.tellg();
  if (size < 0) return false;
  bytes.resize(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(&bytes[0], size);
  // A short read counts as failure; an empty file passes with 0 of 0.
  return in.gcount() == size;
}

}  // namespace

// Returns the empty text on success, else the first problem found. source may already be filled
// when a check fails.
std::string read_stowed(const invocation& call, const std::string& path, generated_source& source) {
  std::string text;
  if (!read_whole(path, text)) return "cannot read " + path;
  std::string error = read_generated(text, source);
  if (error.empty() && source.resources.size() != call.entries.size())
    error = "the source holds " + std::to_string(source.resources.size()) + " resources, the command line names " +
            std::to_string(call.entries.size());
  if (error.empty() && source.framed != call.framed)
    error = source.framed ? "the source has include lines, but the output's name holds no .cpp"
                          : "the source has no include lines, but the output's name holds .cpp";
  return error.empty() ? error : path + ", " + error;
}
