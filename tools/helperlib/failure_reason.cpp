#include "helperlib/failure_reason.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "helperlib/file_bytes.h"
#include "helperlib/os_processes.h"
#include "helperlib/wording.h"
#include "pagestow/chars.h"
#include "pagestow/os_files_and_commands.h"
#include "pagestow/resource.h"

namespace fs = std::filesystem;

namespace {

// The entry of dir whose name is name with other case, or the empty text.
std::string other_case(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().u8string();
    if (entry != name && equal_ignoring_case(entry, name)) return entry;
  }
  return std::string();
}

// For a path that is not there: the first part of it that is missing, held
// against the names beside it.
std::string missing_reason(const fs::path& path) {
  fs::path so_far;
  std::error_code ec;
  for (auto part = path.begin(); part != path.end(); ++part) {
    fs::path next = so_far / *part;
    const bool last = std::next(part) == path.end();
    const bool there = fs::exists(next, ec);
    // A link that leads to itself, or through more links than the system
    // follows, is there, but it cannot be followed.
    if (ec == std::errc::too_many_symbolic_link_levels)
      return next.generic_u8string() + " is a symbolic link that cannot be followed: it leads through a loop of "
                                       "links, or more links than the system follows";
    if (!there) {
      const std::string near = other_case(so_far, part->u8string());
      if (!near.empty())
        return next.generic_u8string() + " is not there, but " + (so_far / near).generic_u8string() +
               " is: the names differ only in case, and names are compared with their case";
      // A file simply not there: pagestow's message says all.
      return last ? std::string() : "the folder " + next.generic_u8string() + " does not exist";
    }
    if (!last && !fs::is_directory(next, ec)) return next.generic_u8string() + " is a file, not a folder";
    so_far = next;
  }
  return std::string();
}

// A resource over the most pagestow takes of one: the limit, and how to leave
// the file out.
std::string too_large_reason(const std::string& path) {
  const std::uintmax_t most = content_capacity - 1;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(fs::u8path(path), ec);
  const std::string what =
      !ec && size > most ? path + " holds " + grouped(size) + " bytes"
                         : path + " comes to more than that once its include directives are expanded or it is compressed";
  return "pagestow takes at most " + grouped(most) + " bytes of one resource, and " + what +
         ": leave it out with --exclude GLOB or a rules line \"GLOB -\" (EXCLUDE in CMake)";
}

// A file argument that names the folder of -d again ("-d web web/a.html"),
// which the run reads under it ("web/web/a.html"): the reason, or the empty
// text.
std::string named_twice(const failure_place& place, const invocation& call) {
  if (!call.input_dir || place.entry >= call.entries.size()) return std::string();
  const fs::path dir = fs::u8path(*call.input_dir).lexically_normal();
  const fs::path name = fs::u8path(call.entries[place.entry].name).lexically_normal();
  auto d = dir.begin(), n = name.begin();
  for (; d != dir.end() && !d->empty(); ++d, ++n)
    if (n == name.end() || *d != *n) return std::string();
  if (n == name.end()) return std::string();
  fs::path rest;
  for (; n != name.end(); ++n) rest /= *n;
  std::error_code ec;
  if (!fs::exists(dir / rest, ec)) return std::string();
  return "the file names are read under -d " + *call.input_dir + ", so " + call.entries[place.entry].name +
         " names that folder twice (" + place.file + "): give it as " + rest.generic_u8string();
}

// gzip's copy of a GZIP resource is named for its whole file name, '/' as
// '_', with ".gz" added: a name with no room for that fails.
std::string compression_reason(const failure_place& place, const invocation& call) {
  if (place.entry >= call.entries.size()) return std::string();
  std::string temp_name = call.entries[place.entry].name;
  for (char& c : temp_name)
    if (c == '/' || c == '\\') c = '_';
  temp_name += ".gz";
  if (name_fits(call.temp_dir + "/" + temp_name)) return std::string();
  return "gzip writes the compressed copy as " + temp_name + " (the file's name with '/' as '_' and \".gz\" added, " +
         std::to_string(temp_name.size()) + " bytes), longer than the file system of the temporary directory allows: a shorter name, a shallower "
         "folder or no GZIP embeds it";
}

}  // namespace

std::string path_reason(const std::string& path, bool output) {
  std::error_code ec;
  if (path.empty()) return std::string();
  if (fs::is_directory(path, ec))
    return path + " is a folder, and pagestow embeds files: give the folder as DIR (pagestow-serve DIR, "
                  "pagestow-check DIR) or as DIRECTORY of the CMake function to embed every file in it";
  if (!fs::exists(path, ec)) return missing_reason(fs::u8path(path));
  if (output) return std::string();
  // Looked at without being read: a FIFO there must not hang the reason.
  path_kind kind = path_kind::regular;
  int error = 0;
  std::FILE* f = open_regular_file(path, kind, error);
  if (f) std::fclose(f);
  switch (kind) {
    case path_kind::regular:
    case path_kind::missing:
      return f || error == 0 ? std::string() : path + " cannot be read: " + std::strerror(error);
    case path_kind::fifo:
      return path + " is a FIFO (a named pipe), not a file: pagestow embeds files";
    case path_kind::device:
      return path + " is a device, not a file: pagestow embeds files";
    case path_kind::folder:
    case path_kind::other:
      break;
  }
  return path + " is not a regular file: pagestow embeds files";
}

std::string run_failure_reason(std::string_view output, const invocation& call) {
  failure_place place = find_failure(output, call);
  std::string page;
  if (place.kind == failure_kind::include_failure && read_file(place.file, page)) place_directive(place, page, call);
  return failure_reason(place, call, output);
}

std::string failure_reason(const failure_place& place, const invocation& call, std::string_view output) {
  switch (place.kind) {
    case failure_kind::missing_resource:
      return named_twice(place, call).empty() ? path_reason(place.file, false) : named_twice(place, call);
    case failure_kind::include_failure:
      return place.include_file.empty() ? std::string() : path_reason(include_path(call.input_dir, place.include_file), false);
    case failure_kind::unknown: {
      // "outfile <path> not open, exit"
      static constexpr std::string_view before = "outfile ", after = " not open, exit";
      while (!output.empty() && output.back() == '\n') output.remove_suffix(1);
      const std::size_t line = output.rfind('\n');
      const std::string_view m = line == std::string_view::npos ? output : output.substr(line + 1);
      if (m.size() > before.size() + after.size() && m.compare(0, before.size(), before) == 0 &&
          m.compare(m.size() - after.size(), after.size(), after) == 0)
        return path_reason(std::string(m.substr(before.size(), m.size() - before.size() - after.size())), true);
      return std::string();
    }
    case failure_kind::too_large:
      return too_large_reason(place.file);
    case failure_kind::compression:
      return compression_reason(place, call);
    case failure_kind::unknown_command:
      break;
  }
  return std::string();
}
