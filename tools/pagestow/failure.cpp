#include "pagestow/failure.h"

#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "pagestow/os_files_and_commands.h"

void (*fatal_hook)() = nullptr;
void (*before_failure)() = nullptr;

namespace {

// Fixed slots that a signal handler can walk: the path stays put while its
// slot is active.
struct cleanup_slot {
  char* path = nullptr;
  bool directory = false;
  bool on_failure = false;
  bool only_if_same = false;  // the previous output: removed only while it is the file id
  file_id id;
  volatile std::sig_atomic_t active = 0;
};

constexpr int cleanup_slots = 4 * max_commands + 16;
cleanup_slot cleanup[cleanup_slots];
std::FILE* cleanup_stream = nullptr;
// Whether standard output stands at the start of a line, for a message that
// follows one printed without a line end.
bool at_line_start = true;
std::string* held_log = nullptr;

// Removes what is registered; returns the previous output when it is still
// there because it could not be removed, else null.
const char* remove_registered(bool interrupted) {
  const char* kept = nullptr;
  for (bool directories : {false, true}) {
    for (int i = cleanup_slots - 1; i >= 0; i--) {
      cleanup_slot& s = cleanup[i];
      if (!s.active || s.directory != directories || !(interrupted || s.on_failure)) continue;
      if (directories)
        remove_dir(s.path);
      else if (!s.only_if_same)
        remove_file_now(s.path);
      else if (!remove_file_if(s.path, s.id))
        kept = s.path;
    }
  }
  return kept;
}

int add_slot(const std::string& path, bool directory, bool on_failure, const file_id* id) {
  for (int i = 0; i < cleanup_slots; i++) {
    cleanup_slot& s = cleanup[i];
    if (s.active) continue;
    std::free(s.path);
    s.path = static_cast<char*>(std::malloc(path.size() + 1));
    std::memcpy(s.path, path.c_str(), path.size() + 1);
    s.directory = directory;
    s.on_failure = on_failure;
    s.only_if_same = id != nullptr;
    if (id) s.id = *id;
    s.active = 1;
    return i;
  }
  return -1;  // more than the run ever holds at once
}

}  // namespace

void print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (held_log) {
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    if (n > 0) {
      std::size_t at = held_log->size();
      held_log->resize(at + static_cast<std::size_t>(n) + 1);
      std::vsnprintf(&(*held_log)[at], static_cast<std::size_t>(n) + 1, format, again);
      held_log->resize(at + static_cast<std::size_t>(n));
    }
    va_end(again);
    va_end(args);
    return;
  }
  int n = std::vfprintf(stdout, format, args);
  va_end(args);
  // Only a message that ends in a line feed can end with one.
  if (n > 0) at_line_start = format[std::strlen(format) - 1] == '\n';
}

void hold_messages(std::string* log) { held_log = log; }

void release_messages(std::string& log) {
  if (log.empty()) return;
  std::fwrite(log.data(), 1, log.size(), stdout);
  at_line_start = log.back() == '\n';
  log.clear();
}

int add_cleanup(const std::string& path, bool directory, bool on_failure) {
  return add_slot(path, directory, on_failure, nullptr);
}

int add_output_cleanup(const std::string& path, const file_id& id) {
  return add_slot(path, false, true, &id);
}

void drop_cleanup(int slot) {
  if (slot >= 0) cleanup[slot].active = 0;
}

void set_cleanup_stream(std::FILE* stream) { cleanup_stream = stream; }

void fatal_exit() {
  if (fatal_hook) fatal_hook();
  if (before_failure) before_failure();
  if (cleanup_stream) std::fclose(cleanup_stream);
  cleanup_stream = nullptr;
  if (const char* kept = remove_registered(false))
    print("%soutfile %s not removed", at_line_start ? "" : "\n", kept);
  std::fflush(stdout);
  std::_Exit(1);
}

void interrupted_exit(int signal) {
  remove_registered(true);
  end_by_signal(signal);
}
