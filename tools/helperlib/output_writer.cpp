#include "helperlib/output_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "helperlib/file_bytes.h"
#include "pagestow/os_files_and_commands.h"
#include "pagestow/paths.h"

namespace {

// Writes every byte and closes the stream, giving a temporary file the
// permission bits of like after the last write (a write by a user other than
// root clears the set-user-ID and set-group-ID bits); false when any step failed.
bool write_and_close(std::FILE* f, std::string_view text, int& error, const std::string* like = nullptr) {
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fflush(f) == 0 && ok;
  error = errno;
  if (like) copy_permissions(f, *like);
  ok = std::fclose(f) == 0 && ok;
  if (!ok && error == 0) error = errno;
  return ok;
}

// The system's reason for the last failure; where the file layer has none
// (a call that sets no errno), the text given stands for it.
std::string system_reason(const char* otherwise) { return errno ? std::strerror(errno) : otherwise; }

// Forgets a temporary file that is moved into place or removed; true when a
// stop has come meanwhile.
bool forget(writes_in_flight& writes, const std::string& temporary) {
  std::lock_guard<std::mutex> lock(writes.mutex);
  auto& t = writes.temporaries;
  auto at = std::find(t.begin(), t.end(), temporary);
  if (at != t.end()) t.erase(at);
  return writes.stopped;
}

}  // namespace

void writes_in_flight::stop() {
  std::lock_guard<std::mutex> lock(mutex);
  stopped = true;
  for (const std::string& t : temporaries) std::remove(t.c_str());
  temporaries.clear();
}

std::string write_output(writes_in_flight& writes, const std::string& path, std::string_view text, bool keep_same) {
  int error = 0;
  if (path == "-") {
    bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) == 0 && ok) return std::string();
    return std::string("standard output: ") + std::strerror(errno);
  }
  bool absent = false;
  errno = 0;
  std::FILE* f = open_existing(path, absent);
  if (!f && !absent) return path + ": " + system_reason("it cannot be opened for writing");
  if (f && !is_regular_file(f)) {
    // It may be standard output itself (a link to /proc/self/fd/1): what was
    // printed so far comes first.
    std::fflush(stdout);
    if (write_and_close(f, text, error)) return std::string();
    return path + ": " + std::strerror(error);
  }
  if (f) std::fclose(f);
  std::string old;
  if (f && keep_same && read_file(path, old, text.size() + 1) && old == text) return std::string();
  const std::string target = link_target(path);
  std::string temporary;
  std::FILE* temp = nullptr;
  std::string not_made;
  {
    std::lock_guard<std::mutex> lock(writes.mutex);
    if (writes.stopped) return path + ": the program is stopping";
    errno = 0;
    temp = create_file_beside(target, temporary);
    if (temp)
      writes.temporaries.push_back(temporary);
    else
      not_made = system_reason("no file can be made beside it");
  }
  if (!temp) return path + ": " + not_made;
  // From here a stop removes the file: the move below then fails or has
  // happened, and the output is the old file or the whole new one.
  bool ok = write_and_close(temp, text, error, &target);
  std::string why;
  errno = 0;
  if (!ok)
    why = std::strerror(error);
  else if (!replace_file(temporary, target))
    why = system_reason("the written file cannot be moved onto it");
  if (!why.empty()) std::remove(temporary.c_str());
  // A stop that removed the file is the reason its move failed.
  if (forget(writes, temporary) && !why.empty()) why = "the program is stopping";
  return why.empty() ? std::string() : path + ": " + why;
}
