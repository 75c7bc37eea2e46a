#include "pagestow/failure.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// The signal handler's view of the run: the one run whose registered paths an
// interrupt removes. A handler gets no argument but the signal, so the driver
// sets this pointer once, through remove_on_interrupt, and only the handler
// reads it.
run_failure* interrupted_run = nullptr;

// Removes what is registered; returns the previous output when it is still
// there because it could not be removed, else null.
const char* remove_registered(run_failure& f, bool interrupted) {
  const char* kept = nullptr;
  for (bool directories : {false, true}) {
    for (int i = cleanup_slots - 1; i >= 0; i--) {
      cleanup_slot& s = f.cleanup[i];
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

int add_slot(run_failure& f, const std::string& path, bool directory, bool on_failure, const file_id* id) {
  for (int i = 0; i < cleanup_slots; i++) {
    cleanup_slot& s = f.cleanup[i];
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

[[noreturn]] void interrupted_exit(int signal) {
  if (interrupted_run) remove_registered(*interrupted_run, true);
  end_by_signal(signal);
}

}  // namespace

run_failure::~run_failure() {
  if (interrupted_run == this) interrupted_run = nullptr;
  for (cleanup_slot& s : cleanup) std::free(s.path);
}

void print(run_failure& f, const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (f.held_log) {
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    if (n > 0) {
      std::string& log = *f.held_log;
      std::size_t at = log.size();
      log.resize(at + static_cast<std::size_t>(n) + 1);
      std::vsnprintf(&log[at], static_cast<std::size_t>(n) + 1, format, again);
      log.resize(at + static_cast<std::size_t>(n));
    }
    va_end(again);
    va_end(args);
    return;
  }
  int n = std::vfprintf(stdout, format, args);
  va_end(args);
  // Only a message that ends in a line feed can end with one.
  if (n > 0) f.at_line_start = format[std::strlen(format) - 1] == '\n';
}

void hold_messages(run_failure& f, std::string* log) { f.held_log = log; }

void release_messages(run_failure& f, std::string& log) {
  if (log.empty()) return;
  std::fwrite(log.data(), 1, log.size(), stdout);
  f.at_line_start = log.back() == '\n';
  log.clear();
}

int add_cleanup(run_failure& f, const std::string& path, bool directory, bool on_failure) {
  return add_slot(f, path, directory, on_failure, nullptr);
}

int add_output_cleanup(run_failure& f, const std::string& path, const file_id& id) {
  return add_slot(f, path, false, true, &id);
}

void drop_cleanup(run_failure& f, int slot) {
  if (slot >= 0) f.cleanup[slot].active = 0;
}

void set_cleanup_stream(run_failure& f, std::FILE* stream) { f.cleanup_stream = stream; }

void fatal_exit(run_failure& f) {
  if (f.fatal_hook) f.fatal_hook();
  if (f.before_failure) f.before_failure();
  if (f.cleanup_stream) std::fclose(f.cleanup_stream);
  f.cleanup_stream = nullptr;
  if (const char* kept = remove_registered(f, false))
    print(f, "%soutfile %s not removed", f.at_line_start ? "" : "\n", kept);
  std::fflush(stdout);
  std::_Exit(1);
}

void remove_on_interrupt(run_failure& f) {
  interrupted_run = &f;
  catch_interrupts(interrupted_exit);
}
